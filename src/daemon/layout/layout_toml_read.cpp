// Reading the layout documents: each record is a table matched against a
// table of its fields; keys it does not know are passed over unread, so a
// hostile value under one of them is never walked.
#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "config/read/node.hpp"
#include "config/read/value_readers.hpp"
#include "daemon/layout/layout_toml.hpp"
#include "toml/parser.hpp"

namespace marlinth::daemon {
namespace {

using ipc::layout::Axis;
using ipc::layout::Frame;
using ipc::layout::PaneId;
using ipc::layout::PaneLayout;
using ipc::layout::RemotePane;
using ipc::layout::TabLayout;
using ipc::layout::WindowLayout;
using ipc::layout::Workspace;
// The split tree's node; `Node` is the TOML item being read.
using Tree = ipc::layout::Node;
using config::Node;
using config::ReadResult;

using Done = ReadResult<void>;

// An absent Optional field is no error: the record keeps the value it was created with.
enum class Presence : uint8_t { Required, Optional };

// One field of a record: its key, whether a table must hold it, and how its
// value is read into the record. `depth` is the split tree's depth at the
// record, which only the tree's own fields use.
template <typename Record>
struct Field {
  // Compared byte for byte with the table's key, so case matters.
  std::string_view key;
  Presence presence;
  // A plain function pointer, which lets the tables below be constexpr arrays of lambdas that
  // capture nothing.
  Done (*read)(const Node& value, Record& record, unsigned depth);
};

// Joins a value reader to a record's field: a failure passes through and leaves `into` untouched.
template <typename T>
[[nodiscard]] Done store(ReadResult<T> value, T& into) {
  if (!value) return std::unexpected(std::move(value.error()));
  into = std::move(*value);
  return {};
}

// As `store`, for a field that may be absent. It runs only when the key is present, so an empty
// optional after reading means that the document had no such key.
template <typename T>
[[nodiscard]] Done store_some(ReadResult<T> value, std::optional<T>& into) {
  if (!value) return std::unexpected(std::move(value.error()));
  into = std::move(*value);
  return {};
}

// A failure below `key`: the key goes in front of its path, and it is placed
// at the value (else the key) unless it knows a better place.
config::ReadError below(config::ReadError error, const config::NodeEntry& entry) {
  // Runs once per level as a failure travels outwards, so the path is built from the inside: a bad
  // pane `id` starts as `id`, then becomes `panes`, `id`, then `tabs`, `panes`, `id`, and ends
  // with `windows` in front.
  config::place_at(error, entry.value.span() ? entry.value.span() : entry.key_span);
  error.key_path.insert(error.key_path.begin(), std::string(entry.key));
  return error;
}

// Walks the table's own entries and looks each key up in `fields`, so values are read in document
// order and the first bad one ends the read. Missing fields are looked for only afterwards, which
// means a bad value is reported ahead of a missing field. `name` appears only in the message for
// an item that isn't a table.
template <typename Record, size_t N>
[[nodiscard]] ReadResult<Record> read_record(const Node& item,
                                             const std::array<Field<Record>, N>& fields,
                                             std::string_view name, unsigned depth) {
  // `seen` has one bit per field, and shifting a 32-bit value by 32 or more is undefined.
  static_assert(N <= 32);
  if (!item.is_table_like()) return config::invalid_type(item, fmt::format("struct {}", name));
  // Value-initialised, so fields the document leaves out hold their defaults and not leftover
  // memory.
  Record record{};
  uint32_t seen = 0;
  for (const config::NodeEntry& entry : item.entries()) {
    for (size_t i = 0; i < N; ++i) {
      if (fields[i].key != entry.key) continue;
      if (auto read = fields[i].read(entry.value, record, depth); !read)
        return std::unexpected(below(std::move(read.error()), entry));
      // Bit i stands for `fields[i]`. A pane table with `id` and `cwd` but no `session` ends with
      // binary 101; the clear middle bit belongs to an Optional field, so the record is accepted.
      seen |= 1U << i;
      break;
    }
  }
  // Goes by the order of `fields`, not of the document: an empty `Split` table is reported as
  // missing `axis`, though `ratio`, `first` and `second` are missing too.
  for (size_t i = 0; i < N; ++i) {
    if (fields[i].presence == Presence::Required && (seen & (1U << i)) == 0)
      return config::read_failure(fmt::format("missing field `{}`", fields[i].key), item.span());
  }
  return record;
}

// The shape shared by the record readers that serve as list elements; they take `depth` even where
// their fields ignore it.
template <typename T>
using ElementReader = ReadResult<T> (*)(const Node& item, unsigned depth);

// Reads elements in order and stops at the first failure, so a caller gets the whole list or none
// of it. An empty sequence gives an empty list.
template <typename T>
[[nodiscard]] ReadResult<std::vector<T>> read_list(const Node& item, ElementReader<T> read_element,
                                                   unsigned depth) {
  if (!item.is_array_like()) return config::invalid_type(item, "a sequence");
  const std::vector<Node> elements = item.elements();
  std::vector<T> list;
  list.reserve(elements.size());
  for (const Node& element : elements) {
    auto value = read_element(element, depth);
    if (!value) {
      // Only the place is added here, no index: the key path names the list, and the span tells
      // which element failed.
      config::place_at(value.error(), element.span());
      return std::unexpected(std::move(value.error()));
    }
    list.push_back(std::move(*value));
  }
  return list;
}

// TOML integers are signed 64-bit, so IDs and indexes stop at 2^63 - 1.
[[nodiscard]] ReadResult<uint64_t> read_u64(const Node& item) {
  return config::read_whole_number(item, std::numeric_limits<int64_t>::max(), "u64");
}

[[nodiscard]] ReadResult<PaneId> read_pane_id(const Node& item) {
  auto number = read_u64(item);
  if (!number) return std::unexpected(std::move(number.error()));
  return PaneId{*number};
}

// The range is checked on the 64-bit value before narrowing: 3000000000 is refused, where a bare
// cast would turn it into -1294967296. A float is refused as the wrong type even when it is whole,
// such as 3.0.
[[nodiscard]] ReadResult<int32_t> read_i32(const Node& item) {
  if (item.kind() != toml::ItemKind::Integer) return config::invalid_type(item, "i32");
  const int64_t number = item.integer();
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
    return config::invalid_value(item, "i32");
  return static_cast<int32_t>(number);
}

// Accepts an integer because TOML gives `800` and `800.0` different types, and a size typed by
// hand may be either. Integers beyond 2^53 may be rounded. TOML's `nan` and `inf` are floats and
// pass through unchanged.
[[nodiscard]] ReadResult<double> read_f64(const Node& item) {
  if (item.kind() == toml::ItemKind::Float) return item.floating();
  if (item.kind() == toml::ItemKind::Integer) return static_cast<double>(item.integer());
  return config::invalid_type(item, "f64");
}

// Two failures are kept apart: an item that isn't a string gives the string reader's error, while
// a string that doesn't parse as an ID gives an invalid value naming the wanted form.
[[nodiscard]] ReadResult<ipc::SessionId> read_session(const Node& item) {
  auto text = config::read_string(item);
  if (!text) return std::unexpected(std::move(text.error()));
  auto id = ipc::parse_session_id(*text);
  if (!id) return config::invalid_value(item, "a session ID in hexadecimal digits");
  return *id;
}

// The order of `kWords` fixes the result: index 0 is Horizontal and anything else Vertical, so a
// reordered or longer list needs the last line changed with it.
[[nodiscard]] ReadResult<Axis> read_axis(const Node& item) {
  constexpr std::array<std::string_view, 2> kWords{"Horizontal", "Vertical"};
  if (item.kind() != toml::ItemKind::String) return config::invalid_type(item, "enum Axis");
  auto index = config::match_word(item.string(), kWords);
  if (!index) {
    config::place_at(index.error(), item.span());
    return std::unexpected(std::move(index.error()));
  }
  return *index == 0 ? Axis::Horizontal : Axis::Vertical;
}

// Declared early because the tree's readers call each other in a ring: `read_node`, `read_split`,
// `read_record` through `kSplitFields`, `read_child`, and `read_node` again.
[[nodiscard]] ReadResult<Tree::Split> read_split(const Node& item, unsigned depth);

// A tree node is a table of exactly one key naming its variant. `depth`
// counts the splits above it.
[[nodiscard]] ReadResult<Tree> read_node(const Node& item, unsigned depth) {
  // Checked before the item is looked at, which bounds the recursion whatever the document holds.
  // The root has depth 0, and a node at exactly `kMaxDepth` is still read.
  if (depth > ipc::codec::kMaxDepth)
    return config::read_failure(
        fmt::format("splits nest deeper than {} levels", ipc::codec::kMaxDepth), item.span());
  if (!item.is_table_like()) return config::invalid_type(item, "enum Node");
  const std::vector<config::NodeEntry> entries = item.entries();
  // Stricter than the records: an unknown key counts here, so a node with `Pane` and one other key
  // is refused, not read with the extra passed over.
  if (entries.size() != 1) {
    return config::read_failure(entries.empty() ? "wanted exactly 1 element, found 0 elements"
                                                : "wanted exactly 1 element, more than 1 element",
                                item.span());
  }
  const config::NodeEntry& entry = entries.front();
  // Both branches leave their failure in `node`, so the one check after them can add the variant's
  // key to the path.
  ReadResult<Tree> node;
  if (entry.key == "Pane") {
    auto id = read_pane_id(entry.value);
    if (id)
      node = Tree{Tree::Pane{*id}};
    else
      node = std::unexpected(std::move(id.error()));
  } else if (entry.key == "Split") {
    auto split = read_split(entry.value, depth);
    if (split)
      node = Tree{std::move(*split)};
    else
      node = std::unexpected(std::move(split.error()));
  } else {
    // Called for its error alone: both words have been ruled out above, so the match must fail.
    // Keep the list equal to the branches, since a word added here without a branch could match,
    // and `error()` on a result holding a value is undefined.
    constexpr std::array<std::string_view, 2> kVariants{"Pane", "Split"};
    auto unknown = config::match_word(entry.key, kVariants);
    config::place_at(unknown.error(), entry.key_span);
    return std::unexpected(std::move(unknown.error()));
  }
  // Puts `Pane` or `Split` in the path, so a bad ratio in a tab's top split reads `root`, `Split`,
  // `ratio`.
  if (!node) return std::unexpected(below(std::move(node.error()), entry));
  return node;
}

// The one place where the depth grows: a split at depth 0 reads its two children at depth 1, and
// their children at depth 2. The records and lists hand `depth` on as they got it.
[[nodiscard]] Done read_child(const Node& value, ipc::codec::Box<Tree>& into, unsigned depth) {
  auto child = read_node(value, depth + 1);
  if (!child) return std::unexpected(std::move(child.error()));
  *into = std::move(*child);
  return {};
}

// All four are required, so a split with a single child is refused. `first` and `second` are the
// only fields in these tables whose readers pass the depth on to a tree node.
constexpr std::array<Field<Tree::Split>, 4> kSplitFields{{
    {"axis", Presence::Required,
     [](const Node& v, Tree::Split& s, unsigned) { return store(read_axis(v), s.axis); }},
    {"ratio", Presence::Required,
     [](const Node& v, Tree::Split& s, unsigned) { return store(config::read_f32(v), s.ratio); }},
    {"first", Presence::Required,
     [](const Node& v, Tree::Split& s, unsigned d) { return read_child(v, s.first, d); }},
    {"second", Presence::Required,
     [](const Node& v, Tree::Split& s, unsigned d) { return read_child(v, s.second, d); }},
}};

// `depth` is that of the node holding this split, not of its children; adding one here as well
// would count each level twice.
[[nodiscard]] ReadResult<Tree::Split> read_split(const Node& item, unsigned depth) {
  return read_record(item, kSplitFields, "Split", depth);
}

// A table holding just `id` is a complete pane; `session` and `cwd` then stay empty.
constexpr std::array<Field<PaneLayout>, 3> kPaneFields{{
    {"id", Presence::Required,
     [](const Node& v, PaneLayout& p, unsigned) { return store(read_pane_id(v), p.id); }},
    {"session", Presence::Optional,
     [](const Node& v, PaneLayout& p, unsigned) { return store_some(read_session(v), p.session); }},
    {"cwd", Presence::Optional,
     [](const Node& v, PaneLayout& p, unsigned) {
       return store_some(config::read_string(v), p.cwd);
     }},
}};

[[nodiscard]] ReadResult<PaneLayout> read_pane(const Node& item, unsigned depth) {
  return read_record(item, kPaneFields, "PaneLayout", depth);
}

// `root` starts its count at 0 whatever depth the tab was given, so each tab's tree has the full
// allowance of levels. `panes` must be present even when there are none, as an empty list.
constexpr std::array<Field<TabLayout>, 4> kTabFields{{
    {"root", Presence::Required,
     [](const Node& v, TabLayout& t, unsigned) { return store(read_node(v, 0), t.root); }},
    {"focused", Presence::Required,
     [](const Node& v, TabLayout& t, unsigned) { return store(read_pane_id(v), t.focused); }},
    {"zoomed", Presence::Optional,
     [](const Node& v, TabLayout& t, unsigned) { return store(config::read_bool(v), t.zoomed); }},
    {"panes", Presence::Required,
     [](const Node& v, TabLayout& t, unsigned d) {
       return store(read_list<PaneLayout>(v, read_pane, d), t.panes);
     }},
}};

[[nodiscard]] ReadResult<TabLayout> read_tab(const Node& item, unsigned depth) {
  return read_record(item, kTabFields, "TabLayout", depth);
}

// The position takes integers only, while the size takes integers or floats: `x = 1.5` is refused
// and `width = 800` is read as 800.0.
constexpr std::array<Field<Frame>, 5> kFrameFields{{
    {"x", Presence::Optional,
     [](const Node& v, Frame& f, unsigned) { return store(read_i32(v), f.x); }},
    {"y", Presence::Optional,
     [](const Node& v, Frame& f, unsigned) { return store(read_i32(v), f.y); }},
    {"width", Presence::Optional,
     [](const Node& v, Frame& f, unsigned) { return store(read_f64(v), f.width); }},
    {"height", Presence::Optional,
     [](const Node& v, Frame& f, unsigned) { return store(read_f64(v), f.height); }},
    {"maximized", Presence::Optional,
     [](const Node& v, Frame& f, unsigned) { return store(config::read_bool(v), f.maximized); }},
}};

// With every field optional, a bare `[[windows]]` header is a valid window with no tabs.
constexpr std::array<Field<WindowLayout>, 5> kWindowFields{{
    {"tabs", Presence::Optional,
     [](const Node& v, WindowLayout& w, unsigned d) {
       return store(read_list<TabLayout>(v, read_tab, d), w.tabs);
     }},
    {"active", Presence::Optional,
     [](const Node& v, WindowLayout& w, unsigned) { return store(read_u64(v), w.active); }},
    {"frame", Presence::Optional,
     [](const Node& v, WindowLayout& w, unsigned d) {
       // A missing `frame` leaves the optional empty, whereas an empty `frame` table gives a Frame
       // with its default values.
       return store_some(read_record(v, kFrameFields, "Frame", d), w.frame);
     }},
    {"quick", Presence::Optional,
     [](const Node& v, WindowLayout& w, unsigned) { return store(config::read_bool(v), w.quick); }},
    {"workspace", Presence::Optional,
     [](const Node& v, WindowLayout& w, unsigned) {
       return store(config::read_string(v), w.workspace);
     }},
}};

[[nodiscard]] ReadResult<WindowLayout> read_window(const Node& item, unsigned depth) {
  return read_record(item, kWindowFields, "WindowLayout", depth);
}

// Both fields are optional, so an empty document reads as a default Workspace and not as an error.
constexpr std::array<Field<Workspace>, 2> kWorkspaceFields{{
    {"windows", Presence::Optional,
     [](const Node& v, Workspace& w, unsigned d) {
       return store(read_list<WindowLayout>(v, read_window, d), w.windows);
     }},
    {"active", Presence::Optional,
     [](const Node& v, Workspace& w, unsigned) { return store(config::read_string(v), w.active); }},
}};

// Only `pane` and `host` are needed; a record without `session` or `folder` leaves those optionals
// empty.
constexpr std::array<Field<RemotePane>, 4> kRemotePaneFields{{
    {"pane", Presence::Required,
     [](const Node& v, RemotePane& p, unsigned) { return store(read_pane_id(v), p.pane); }},
    {"host", Presence::Required,
     [](const Node& v, RemotePane& p, unsigned) { return store(config::read_string(v), p.host); }},
    {"session", Presence::Optional,
     [](const Node& v, RemotePane& p, unsigned) { return store_some(read_session(v), p.session); }},
    {"folder", Presence::Optional,
     [](const Node& v, RemotePane& p, unsigned) {
       return store_some(config::read_string(v), p.folder);
     }},
}};

[[nodiscard]] ReadResult<RemotePane> read_remote_pane(const Node& item, unsigned depth) {
  return read_record(item, kRemotePaneFields, "RemotePane", depth);
}

// Stands for the document's root table, so that the list can go through `read_record` like the
// other records; `remote_panes_from_toml` moves the list out and drops the wrapper.
struct RemoteFile {
  std::vector<RemotePane> panes;
};

// A document without `panes` gives an empty list, the same as `panes = []`.
constexpr std::array<Field<RemoteFile>, 1> kRemoteFileFields{{
    {"panes", Presence::Optional,
     [](const Node& v, RemoteFile& f, unsigned d) {
       return store(read_list<RemotePane>(v, read_remote_pane, d), f.panes);
     }},
}};

// Parses `text` and reads its root table as `Record`; a failure keeps the
// text for its display.
template <typename Record, size_t N>
[[nodiscard]] ReadResult<Record> read_document(std::string_view text,
                                               const std::array<Field<Record>, N>& fields,
                                               std::string_view name) {
  // A syntax error has no key path, as no record has been entered yet; its place is the parser's
  // span.
  auto document = toml::parse(text);
  if (!document) {
    return std::unexpected(config::ReadError{
        document.error().message(), {}, document.error().span, std::string(text)});
  }
  auto record = read_record(Node::of(document->root), fields, name, 0);
  // Only a failure copies the text. It is set at this outermost level because the readers below
  // see nodes, not the text their spans point into.
  if (!record) record.error().document = std::string(text);
  return record;
}

}  // namespace

ReadResult<Workspace> layout_from_toml(std::string_view text) {
  return read_document(text, kWorkspaceFields, "Workspace");
}

// Unwraps the root record; a failure is moved on whole, with its path, place and text.
ReadResult<std::vector<RemotePane>> remote_panes_from_toml(std::string_view text) {
  auto file = read_document(text, kRemoteFileFields, "RemoteFile");
  if (!file) return std::unexpected(std::move(file.error()));
  return std::move(file->panes);
}

}  // namespace marlinth::daemon
