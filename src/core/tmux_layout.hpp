#pragma once
// The layout tree of one tmux window and its text form. A node is one pane or
// a split of child layouts (side by side or stacked) in the order they stand
// in the layout text; sizes are in cells. The text parser bounds the depth at
// `kMaxTmuxLayoutDepth`, so every tree it returns can be walked recursively.
//
// Layout text, as tmux prints a window's layout: a checksum, ",", then one
// cell: WIDTHxHEIGHT,X,Y followed by ",PANE" for a pane, or by "{" (side by
// side) or "[" (stacked), child cells separated by ",", and the matching
// closing bracket. The position X,Y is read and dropped; the checksum is
// never verified.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlinth::core {

struct TmuxLayout {
  struct Pane {
    uint32_t pane = 0;  // the pane number, without its '%' sigil
    uint16_t width = 0;
    uint16_t height = 0;
    // Filled in by the session host when it reports windows to its clients:
    // the session id serving the pane once its contents are live, and the
    // pane's current command. The parser leaves both empty.
    std::optional<uint64_t> session;
    std::string command;
    friend bool operator==(const Pane&, const Pane&) = default;
  };
  struct Split {
    std::vector<TmuxLayout> children;
    uint16_t width = 0;
    uint16_t height = 0;
    bool horizontal = false;  // true: children side by side ("{"); false: stacked ("[")
    friend bool operator==(const Split&, const Split&) = default;
  };

  std::variant<Pane, Split> node;

  friend bool operator==(const TmuxLayout&, const TmuxLayout&) = default;
};

// The pane numbers in layout-text order (depth first), neither sorted nor
// made unique.
std::vector<uint32_t> tmux_layout_panes(const TmuxLayout& layout);

// A tree has at most this many levels, the top cell being the first (so at
// most 255 splits nest): the session protocol's own depth bound, which tmux
// never comes close to. It keeps a hostile layout from exhausting the stack
// of the parser or of any walk over its result.
inline constexpr int kMaxTmuxLayoutDepth = 256;

// A whole window layout value: everything up to and including the first ","
// is the checksum and is dropped; the rest must be exactly one cell. None
// without a ",", for text left over, or for any malformed cell.
std::optional<TmuxLayout> parse_window_layout(std::string_view text);

// One cell starting at `position`, which is moved past it on success. None
// for a malformed cell, a width or height above 65535, or nesting deeper
// than `kMaxTmuxLayoutDepth`.
std::optional<TmuxLayout> parse_tmux_layout(std::string_view text, size_t& position);

}  // namespace marlinth::core
