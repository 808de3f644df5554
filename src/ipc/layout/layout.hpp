#pragma once
// The graphical application's saved layout: windows, their tabs, each tab's
// tree of split panes, and the panes it shows from other computers. Pure
// data: the coordinator stores, compares and returns it and interprets no
// field; nothing relates fields to each other (an `active` index may point
// past the tabs, a ratio may be NaN).
//
// Field order is the order of the binary form (and of the TOML keys). Session
// IDs inside these records travel as their 16-hex-digit text, unlike the rest
// of the coordinator protocol. A split tree nests at most kMaxDepth levels on
// the wire; decoding refuses deeper trees, and encoding and equality stop at
// the same bound so no walk of a tree can exhaust the stack.
//
// Equality is field by field with IEEE float comparison: NaN equals nothing
// (so a layout holding one is always saved again), 0.0 equals -0.0.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "ipc/codec/box.hpp"
#include "ipc/codec/codec.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::ipc::layout {

// A pane within the saved layout, chosen by the application; unrelated to
// session IDs.
struct PaneId {
  uint64_t value = 0;
  friend auto operator<=>(const PaneId&, const PaneId&) = default;
};

enum class Axis { Horizontal, Vertical };
constexpr uint32_t wire_variant_count(Axis) {
  return 2;
}

struct Node {
  struct Pane {
    PaneId id;
    static constexpr auto fields = std::tuple{&Pane::id};
  };
  struct Split {
    Axis axis = Axis::Horizontal;
    float ratio = 0.0f;
    codec::Box<Node> first;
    codec::Box<Node> second;
    static constexpr auto fields =
        std::tuple{&Split::axis, &Split::ratio, &Split::first, &Split::second};
  };

  std::variant<Pane, Split> value;
  static constexpr auto fields = std::tuple{&Node::value};

  friend bool operator==(const Node& a, const Node& b);
};

struct Frame {
  int32_t x = 0;
  int32_t y = 0;
  double width = 0.0;
  double height = 0.0;
  bool maximized = false;
  static constexpr auto fields =
      std::tuple{&Frame::x, &Frame::y, &Frame::width, &Frame::height, &Frame::maximized};
  friend bool operator==(const Frame&, const Frame&) = default;
};

struct PaneLayout {
  PaneId id;
  std::optional<SessionId> session;
  std::optional<std::string> cwd;
  static constexpr auto fields = std::tuple{
      &PaneLayout::id, codec::via<codec::SessionIdText>(&PaneLayout::session), &PaneLayout::cwd};
  friend bool operator==(const PaneLayout&, const PaneLayout&) = default;
};

struct TabLayout {
  Node root;
  PaneId focused;
  bool zoomed = false;
  std::vector<PaneLayout> panes;
  static constexpr auto fields =
      std::tuple{&TabLayout::root, &TabLayout::focused, &TabLayout::zoomed, &TabLayout::panes};
  friend bool operator==(const TabLayout&, const TabLayout&) = default;
};

struct WindowLayout {
  std::vector<TabLayout> tabs;
  uint64_t active = 0;
  std::optional<Frame> frame;
  bool quick = false;
  std::string workspace;
  static constexpr auto fields =
      std::tuple{&WindowLayout::tabs, &WindowLayout::active, &WindowLayout::frame,
                 &WindowLayout::quick, &WindowLayout::workspace};
  friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};

struct Workspace {
  std::vector<WindowLayout> windows;
  std::string active;
  static constexpr auto fields = std::tuple{&Workspace::windows, &Workspace::active};
  friend bool operator==(const Workspace&, const Workspace&) = default;
};

struct RemotePane {
  PaneId pane;
  std::string host;
  std::optional<SessionId> session;
  std::optional<std::string> folder;
  static constexpr auto fields =
      std::tuple{&RemotePane::pane, &RemotePane::host,
                 codec::via<codec::SessionIdText>(&RemotePane::session), &RemotePane::folder};
  friend bool operator==(const RemotePane&, const RemotePane&) = default;
};

// Equal trees; a tree nested deeper than kMaxDepth equals nothing. Descends
// into `first` by recursion and follows `second` in a loop.
bool node_equal(const Node& a, const Node& b);
// Lists of the same length (the caller compares lengths first).
bool windows_equal(std::span<const WindowLayout> a, std::span<const WindowLayout> b);
bool remote_panes_equal(std::span<const RemotePane> a, std::span<const RemotePane> b);

void encode_workspace(codec::BodyEncoder& out, const Workspace& workspace);
[[nodiscard]] codec::Decoded<Workspace> decode_workspace(codec::BodyDecoder& in);
void encode_remote_pane(codec::BodyEncoder& out, const RemotePane& pane);
// Reads `count` records; the caller has read the count.
[[nodiscard]] codec::Decoded<std::vector<RemotePane>> decode_remote_panes(codec::BodyDecoder& in,
                                                                          uint64_t count);

}  // namespace marlinth::ipc::layout

namespace marlinth::ipc::codec {

template <>
struct Wire<layout::PaneId> {
  static void encode(BodyEncoder& out, layout::PaneId id) { out.encode_u64(id.value); }
  [[nodiscard]] static Decoded<layout::PaneId> decode(BodyDecoder& in) {
    return map_value(in.decode_u64(), [](uint64_t v) { return layout::PaneId{v}; });
  }
};

// Compiled once, in layout.cpp.
MARLINTH_IPC_DECLARE_WIRE(layout::Workspace);

}  // namespace marlinth::ipc::codec
