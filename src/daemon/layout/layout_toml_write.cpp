// Writing the layout documents straight to text in the TOML writer's layout:
// "key = value" lines, plain keys of a table before its sub-tables, a blank
// line before every header, values in the TOML layer's forms. Every key is a
// fixed bare field name, so no key needs quoting. A save writes a few
// thousand tables; building them as an editable document first would cost
// more than the write to disk.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "daemon/daemon_error.hpp"
#include "daemon/layout/layout_toml.hpp"
#include "toml/error.hpp"
#include "toml/writer.hpp"

namespace marlinth::daemon {
namespace {

using namespace ipc::layout;

constexpr uint64_t kLargestTomlInteger = std::numeric_limits<int64_t>::max();

class TextWriter {
 public:
  [[nodiscard]] base::Result<std::string> finish() && {
    if (failure_) return std::unexpected(std::move(*failure_));
    return std::move(out_);
  }

  void workspace(const Workspace& workspace) {
    reserve_for(workspace);
    if (workspace.windows.empty()) plain("windows", "[]");
    plain("active", text(workspace.active));
    for (const WindowLayout& each : workspace.windows) window(each);
  }

  void remote_file(std::span<const RemotePane> panes) {
    if (panes.empty()) plain("panes", "[]");
    for (const RemotePane& each : panes) remote_pane(each);
  }

 private:
  // Room for the whole text up front: a thousand panes make a quarter of a
  // megabyte, and growing to that by doubling copies it and touches fresh
  // pages at each step.
  void reserve_for(const Workspace& workspace) {
    size_t estimate = 64 + workspace.active.size();
    for (const WindowLayout& window : workspace.windows) {
      estimate += 160 + window.workspace.size();
      for (const TabLayout& tab : window.tabs) {
        // A pane's record and its leaf, and about one split per pane.
        estimate += 96 + tab.panes.size() * 224;
        for (const PaneLayout& pane : tab.panes) estimate += pane.cwd ? pane.cwd->size() : 0;
      }
    }
    out_.reserve(estimate);
  }

  void header(std::string_view path, bool element) {
    if (!out_.empty()) out_ += '\n';
    out_ += element ? "[[" : "[";
    out_ += path;
    out_ += element ? "]]\n" : "]\n";
  }

  void plain(std::string_view key, std::string_view value) {
    out_ += key;
    out_ += " = ";
    out_ += value;
    out_ += '\n';
  }

  void fail(base::Error error) {
    if (!failure_) failure_ = std::move(error);
  }

  std::string text(std::string_view value) {
    if (!base::is_valid_utf8(value)) {
      fail(base::Error(toml::TomlError::NotRepresentable).because("string is not UTF-8"));
    }
    return toml::format_string(value);
  }

  std::string id(std::string_view key, uint64_t value) {
    if (value > kLargestTomlInteger) {
      fail(base::Error(toml::TomlError::NotRepresentable)
               .because(fmt::format("{} is {}, above the largest TOML integer {}", key, value,
                                    kLargestTomlInteger)));
    }
    return toml::format_integer(static_cast<int64_t>(value));
  }

  // A NaN is written without its sign.
  static std::string floating(double number) {
    return toml::format_float(std::isnan(number) ? std::fabs(number) : number);
  }

  static std::string_view boolean(bool flag) { return flag ? "true" : "false"; }

  void window(const WindowLayout& window) {
    header("windows", true);
    if (window.tabs.empty()) plain("tabs", "[]");
    plain("active", id("active", window.active));
    plain("quick", boolean(window.quick));
    plain("workspace", text(window.workspace));
    for (const TabLayout& each : window.tabs) tab(each);
    if (window.frame) frame(*window.frame);
  }

  void frame(const Frame& frame) {
    header("windows.frame", false);
    plain("x", toml::format_integer(frame.x));
    plain("y", toml::format_integer(frame.y));
    plain("width", floating(frame.width));
    plain("height", floating(frame.height));
    plain("maximized", boolean(frame.maximized));
  }

  void tab(const TabLayout& tab) {
    header("windows.tabs", true);
    plain("focused", id("focused", tab.focused.value));
    plain("zoomed", boolean(tab.zoomed));
    if (tab.panes.empty()) plain("panes", "[]");
    std::string path = "windows.tabs.root";
    node(tab.root, path, 0);
    for (const PaneLayout& each : tab.panes) pane(each);
  }

  void pane(const PaneLayout& pane) {
    header("windows.tabs.panes", true);
    plain("id", id("id", pane.id.value));
    if (pane.session) plain("session", text(ipc::format_session_id(*pane.session)));
    if (pane.cwd) plain("cwd", text(*pane.cwd));
  }

  void remote_pane(const RemotePane& pane) {
    header("panes", true);
    plain("pane", id("pane", pane.pane.value));
    plain("host", text(pane.host));
    if (pane.session) plain("session", text(ipc::format_session_id(*pane.session)));
    if (pane.folder) plain("folder", text(*pane.folder));
  }

  // A leaf is the table at `path` holding `Pane`; a split is the table
  // `path`.Split, while the table at `path` holds nothing of its own and
  // gets no header. `path` is restored before returning.
  void node(const ipc::layout::Node& node, std::string& path, unsigned depth) {
    if (depth > ipc::codec::kMaxDepth) {
      fail(daemon_error(DaemonError::SplitsTooDeep, ipc::codec::kMaxDepth));
      return;
    }
    if (const auto* leaf = std::get_if<ipc::layout::Node::Pane>(&node.value)) {
      header(path, false);
      plain("Pane", id("Pane", leaf->id.value));
      return;
    }
    const auto& split = std::get<ipc::layout::Node::Split>(node.value);
    const size_t length = path.size();
    path += ".Split";
    header(path, false);
    plain("axis", split.axis == Axis::Horizontal ? "\"Horizontal\"" : "\"Vertical\"");
    // The exact double of the single-precision ratio: 0.3f is 0.30000001192092896.
    plain("ratio", floating(static_cast<double>(split.ratio)));
    const size_t split_length = path.size();
    path += ".first";
    this->node(*split.first, path, depth + 1);
    path.resize(split_length);
    path += ".second";
    this->node(*split.second, path, depth + 1);
    path.resize(length);
  }

  std::string out_;
  std::optional<base::Error> failure_;
};

}  // namespace

base::Result<std::string> layout_to_toml(const Workspace& workspace) {
  TextWriter writer;
  writer.workspace(workspace);
  return std::move(writer).finish();
}

base::Result<std::string> remote_panes_to_toml(std::span<const RemotePane> panes) {
  TextWriter writer;
  writer.remote_file(panes);
  return std::move(writer).finish();
}

}  // namespace marlinth::daemon
