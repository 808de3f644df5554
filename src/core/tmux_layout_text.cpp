// Reading tmux's layout text into a `TmuxLayout` tree: a small recursive
// descent over the cell grammar, with the depth bounded so that outside
// text cannot exhaust the stack.

#include <limits>

#include "core/tmux_layout.hpp"

namespace marlinth::core {
namespace {

class LayoutReader {
 public:
  LayoutReader(std::string_view text, size_t& position) : text_(text), at_(position) {}

  std::optional<TmuxLayout> cell(int depth) {
    if (depth > kMaxTmuxLayoutDepth) return std::nullopt;
    const auto width = number();
    if (!width || !take('x')) return std::nullopt;
    const auto height = number();
    if (!height || !take(',') || !number() || !take(',') || !number()) return std::nullopt;
    if (take(',')) {
      const auto pane = number();
      if (!pane || !fits_cells(*width) || !fits_cells(*height)) return std::nullopt;
      TmuxLayout::Pane leaf;
      leaf.pane = *pane;
      leaf.width = static_cast<uint16_t>(*width);
      leaf.height = static_cast<uint16_t>(*height);
      return TmuxLayout{std::move(leaf)};
    }
    const bool horizontal = peek('{');
    if (!take('{') && !take('[')) return std::nullopt;
    TmuxLayout::Split split;
    split.horizontal = horizontal;
    do {
      auto child = cell(depth + 1);
      if (!child) return std::nullopt;
      split.children.push_back(std::move(*child));
    } while (take(','));
    // Sizes are tested only now, as the closing bracket is reached.
    if (!take(horizontal ? '}' : ']') || !fits_cells(*width) || !fits_cells(*height))
      return std::nullopt;
    split.width = static_cast<uint16_t>(*width);
    split.height = static_cast<uint16_t>(*height);
    return TmuxLayout{std::move(split)};
  }

 private:
  static bool fits_cells(uint32_t value) { return value <= std::numeric_limits<uint16_t>::max(); }

  bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++at_;
    return true;
  }

  // One or more ASCII digits as a u32; none for no digits or an overflow.
  std::optional<uint32_t> number() {
    const size_t start = at_;
    uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      value = value * 10 + static_cast<uint64_t>(text_[at_] - '0');
      if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
      ++at_;
    }
    if (at_ == start) return std::nullopt;
    return static_cast<uint32_t>(value);
  }

  std::string_view text_;
  size_t& at_;
};

}  // namespace

std::optional<TmuxLayout> parse_tmux_layout(std::string_view text, size_t& position) {
  size_t at = position;
  auto layout = LayoutReader(text, at).cell(1);
  if (layout) position = at;
  return layout;
}

std::optional<TmuxLayout> parse_window_layout(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(comma + 1);
  size_t position = 0;
  auto layout = parse_tmux_layout(rest, position);
  if (!layout || position != rest.size()) return std::nullopt;
  return layout;
}

}  // namespace marlinth::core
