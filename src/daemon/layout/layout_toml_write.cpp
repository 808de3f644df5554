// Building the layout documents as TOML tables and handing them to the TOML
// writer, which lays them out: plain keys first, then each sub-table and
// array of tables depth first, a blank line before every header.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "daemon/layout/layout_toml.hpp"
#include "toml/table.hpp"
#include "toml/writer.hpp"

namespace marlinth::daemon {
namespace {

using namespace ipc::layout;

constexpr uint64_t kLargestTomlInteger = std::numeric_limits<int64_t>::max();

class DocumentBuilder {
 public:
  // The first value the document cannot hold, as the writer's message.
  const std::optional<std::string>& failure() const { return failure_; }

  void workspace(toml::Table& root, const Workspace& workspace) {
    list(root, "windows", std::span(workspace.windows), &DocumentBuilder::window);
    put(root, "active", toml::Value::string(workspace.active));
  }

  void remote_file(toml::Table& root, std::span<const RemotePane> panes) {
    list(root, "panes", panes, &DocumentBuilder::remote_pane);
  }

 private:
  static void put(toml::Table& table, std::string_view name, toml::Value value) {
    table.insert(toml::Key(std::string(name)), toml::Item(std::move(value)));
  }

  static toml::Table& sub_table(toml::Table& table, std::string_view name, toml::TableKind kind) {
    return *table.insert(toml::Key(std::string(name)), toml::Item(toml::Table(kind))).as_table();
  }

  // A float as the layout files spell it: a NaN has no sign.
  static toml::Value floating(double number) {
    return toml::Value::floating(std::isnan(number) ? std::fabs(number) : number);
  }

  void id(toml::Table& table, std::string_view name, uint64_t value) {
    if (value > kLargestTomlInteger && !failure_) {
      failure_ = base::Error(toml::TomlError::NotRepresentable)
                     .because(fmt::format("{} is {}, above the largest TOML integer {}", name,
                                          value, kLargestTomlInteger))
                     .chain();
    }
    put(table, name, toml::Value::integer(static_cast<int64_t>(value)));
  }

  // A list of records is an array of tables; an empty one stays `[]` among
  // the plain keys, since an array of tables cannot be empty.
  template <typename Record>
  void list(toml::Table& table, std::string_view name, std::span<const Record> records,
            void (DocumentBuilder::*record)(toml::Table&, const Record&)) {
    if (records.empty()) {
      put(table, name, toml::Value::array());
      return;
    }
    toml::ArrayOfTables tables;
    tables.tables.reserve(records.size());
    for (const Record& each : records) (this->*record)(tables.tables.emplace_back(), each);
    table.insert(toml::Key(std::string(name)), toml::Item(std::move(tables)));
  }

  void window(toml::Table& table, const WindowLayout& window) {
    list(table, "tabs", std::span(window.tabs), &DocumentBuilder::tab);
    id(table, "active", window.active);
    if (window.frame) frame(sub_table(table, "frame", toml::TableKind::Header), *window.frame);
    put(table, "quick", toml::Value::boolean(window.quick));
    put(table, "workspace", toml::Value::string(window.workspace));
  }

  static void frame(toml::Table& table, const Frame& frame) {
    put(table, "x", toml::Value::integer(frame.x));
    put(table, "y", toml::Value::integer(frame.y));
    put(table, "width", floating(frame.width));
    put(table, "height", floating(frame.height));
    put(table, "maximized", toml::Value::boolean(frame.maximized));
  }

  void tab(toml::Table& table, const TabLayout& tab) {
    node(table, "root", tab.root, 0);
    id(table, "focused", tab.focused.value);
    put(table, "zoomed", toml::Value::boolean(tab.zoomed));
    list(table, "panes", std::span(tab.panes), &DocumentBuilder::pane);
  }

  void pane(toml::Table& table, const PaneLayout& pane) {
    id(table, "id", pane.id.value);
    if (pane.session)
      put(table, "session", toml::Value::string(ipc::format_session_id(*pane.session)));
    if (pane.cwd) put(table, "cwd", toml::Value::string(*pane.cwd));
  }

  void remote_pane(toml::Table& table, const RemotePane& pane) {
    id(table, "pane", pane.pane.value);
    put(table, "host", toml::Value::string(pane.host));
    if (pane.session)
      put(table, "session", toml::Value::string(ipc::format_session_id(*pane.session)));
    if (pane.folder) put(table, "folder", toml::Value::string(*pane.folder));
  }

  // A leaf is a table holding `Pane`; a split's own table holds only the
  // `Split` table, so it gets no header line.
  void node(toml::Table& parent, std::string_view name, const Node& node, unsigned depth) {
    if (depth > ipc::codec::kMaxDepth) {
      if (!failure_)
        failure_ = fmt::format("splits nest deeper than {} levels", ipc::codec::kMaxDepth);
      return;
    }
    if (const auto* pane = std::get_if<Node::Pane>(&node.value)) {
      id(sub_table(parent, name, toml::TableKind::Header), "Pane", pane->id.value);
      return;
    }
    const auto& split = std::get<Node::Split>(node.value);
    toml::Table& holder = sub_table(parent, name, toml::TableKind::Implicit);
    toml::Table& table = sub_table(holder, "Split", toml::TableKind::Header);
    put(table, "axis",
        toml::Value::string(split.axis == Axis::Horizontal ? "Horizontal" : "Vertical"));
    // The exact double of the single-precision ratio: 0.3f is 0.30000001192092896.
    put(table, "ratio", floating(static_cast<double>(split.ratio)));
    this->node(table, "first", *split.first, depth + 1);
    this->node(table, "second", *split.second, depth + 1);
  }

  std::optional<std::string> failure_;
};

std::expected<std::string, std::string> written(const toml::Document& document,
                                                const DocumentBuilder& builder) {
  if (builder.failure()) return std::unexpected(*builder.failure());
  // Texts from the wire are checked UTF-8; records built otherwise may not be.
  if (auto representable = toml::check_representable(document.root); !representable)
    return std::unexpected(representable.error().chain());
  return toml::to_string(document);
}

}  // namespace

std::expected<std::string, std::string> layout_to_toml(const Workspace& workspace) {
  toml::Document document;
  DocumentBuilder builder;
  builder.workspace(document.root, workspace);
  return written(document, builder);
}

std::expected<std::string, std::string> remote_panes_to_toml(std::span<const RemotePane> panes) {
  toml::Document document;
  DocumentBuilder builder;
  builder.remote_file(document.root, panes);
  return written(document, builder);
}

}  // namespace marlinth::daemon
