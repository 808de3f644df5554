/*
 * Turns replay frames into a text recording: a JSON header line, then one JSON array per event.
 * write_cast picks the first frame to keep and has write_from rebuild the screen from the nearest
 * keyframe and pass each screen to cast_frame. The CastWriter carries what the player already
 * shows (rows, size, cursor visibility), so cast_frame can write differences only. cast_header
 * must come first, because it sets the start time that event times are measured from.
 */
#include "core/cast.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace marlinth::core {
namespace {

constexpr uint16_t kAnyUnderline = attr::kUnderline | attr::kDoubleUnderline |
                                   attr::kCurlyUnderline | attr::kDottedUnderline |
                                   attr::kDashedUnderline;

struct Style {
  CellColor fg = CellColor::foreground();
  CellColor bg = CellColor::background();
  std::optional<CellColor> underline_color;
  uint16_t attrs = 0;
  friend bool operator==(const Style&, const Style&) = default;
};

Style style_of(const Cell& cell) {
  return {cell.fg, cell.bg, cell.underline_color, cell.attrs};
}

// Tells whether erase-to-end-of-line can stand in for the cell. The erase paints plain default
// background, so a coloured background, inverse, underline or extra data would be lost and keeps
// the cell from being blank.
bool is_blank(const Cell& cell) {
  return (cell.ch == 0 || cell.ch == U' ') && cell.bg == CellColor::background() &&
         (cell.attrs & (attr::kInverse | kAnyUnderline)) == 0 && !cell.extra;
}

// Starts from a reset, so the sequence gives the full style whatever came before: bold with
// indexed foreground 1 gives "0;1;31". Curly, dotted and dashed underlines are written as the
// plain one.
void append_sgr(std::string& out, const Style& style) {
  std::string params = "0";
  const std::pair<uint16_t, const char*> flags[] = {
      {attr::kBold, "1"},    {attr::kDim, "2"},    {attr::kItalic, "3"},
      {attr::kInverse, "7"}, {attr::kHidden, "8"}, {attr::kStrikeout, "9"},
  };
  for (auto [bit, param] : flags) {
    if (style.attrs & bit) {
      params += ';';
      params += param;
    }
  }
  if (style.attrs & attr::kDoubleUnderline) {
    params += ";21";
  } else if (style.attrs & kAnyUnderline) {
    params += ";4";
  }
  if (auto fg = sgr_color(style.fg, ColorRole::Foreground)) params += ";" + *fg;
  if (auto bg = sgr_color(style.bg, ColorRole::Background)) params += ";" + *bg;
  out += fmt::format("\x1b[{}m", params);
}

void append_row(std::string& d, size_t k, const Row& row) {
  d += fmt::format("\x1b[{};1H\x1b[0m", k + 1);
  size_t end = row.cells.size();
  while (end > 0 && is_blank(row.cells[end - 1])) --end;
  // The default Style matches the reset just written, so leading cells in default style need no
  // sequence.
  Style current;
  for (size_t c = 0; c < end; ++c) {
    const Cell& cell = row.cells[c];
    // The wide character before it has already moved the cursor over this column; writing here
    // would shift the rest of the row.
    if (cell.width == CellWidth::Spacer) continue;
    const Style style = style_of(cell);
    if (style != current) {
      append_sgr(d, style);
      current = style;
    }
    // A tab would jump to the next tab stop instead of filling one cell, so it becomes a space.
    if (cell.width == CellWidth::LeadingSpacer || cell.ch == 0 || cell.ch == U'\t') {
      d.push_back(' ');
    } else {
      base::append_utf8(d, cell.ch);
    }
    if (cell.extra) {
      for (char32_t cp : cell.extra->zero_width) base::append_utf8(d, cp);
    }
  }
  // The reset comes before the erase so that the last cell's background does not fill the rest of
  // the line.
  d += "\x1b[0m\x1b[K";
}

void append_event(std::string& text, uint64_t time_ms, uint64_t start, std::string_view code,
                  std::string_view data) {
  // The times are unsigned, so a frame earlier than the start would wrap to a huge value; it is
  // placed at 0 instead.
  const double seconds = time_ms < start ? 0.0 : static_cast<double>(time_ms - start) / 1000.0;
  text += fmt::format("[{:.3f}, \"{}\", {}]\n", seconds, code, json_string(data));
}

// The nearest keyframe at or before i.
std::optional<size_t> segment_start(std::span<const ReplayFrame> frames, size_t i) {
  // Visits i down to 0 inclusive; testing before the decrement ends the loop without using a
  // wrapped index.
  for (size_t k = i + 1; k-- > 0;) {
    if (frames[k].keyframe) return k;
  }
  return std::nullopt;
}

// With a keyframe at 4 and s = 6, frames 4 and 5 are only applied to build the screen, and 6 is
// the first one written. Without a keyframe at or before s, the result is the header alone.
std::string write_from(std::span<const ReplayFrame> frames, size_t s, std::string_view title) {
  CastWriter writer = cast_header(frames[s].time, frames[s].size, title);
  const auto k = segment_start(frames, s);
  if (!k) return std::move(writer.text);
  std::optional<Screen> screen;
  for (size_t i = *k; i < frames.size(); ++i) {
    screen = replay_apply(screen, frames[i]);
    if (i >= s) cast_frame(writer, frames[i].time, *screen);
  }
  return std::move(writer.text);
}

// The text up to the end of the last whole line within `limit` bytes.
std::optional<std::string> cut_to_limit(std::string text, uint64_t limit) {
  const size_t header_end = text.find('\n') + 1;
  if (header_end > limit) return std::nullopt;
  // The header check above rules out a limit of 0, so the subtraction cannot wrap. With newlines
  // at 99 and 250 and a limit of 200, the search starts at 199, finds 99 and keeps 100 bytes.
  const size_t last_newline = text.rfind('\n', static_cast<size_t>(limit) - 1);
  text.resize(last_newline + 1);
  return text;
}

}  // namespace

std::optional<std::string> write_cast(std::span<const ReplayFrame> frames, std::string_view title,
                                      uint64_t limit) {
  const size_t n = frames.size();
  if (n == 0) return std::nullopt;
  size_t s = 0;
  while (true) {
    std::string text = write_from(frames, s, title);
    if (text.size() <= limit) return text;
    if (n - s < 2) return cut_to_limit(std::move(text), limit);
    // At least two frames remain here, so s grows by one or more and the loop ends. Ten frames
    // that never fit are tried from 0, 5, 7, 8 and 9, then cut.
    s += (n - s) / 2;
  }
}

CastWriter cast_header(uint64_t time_ms, base::TermSize size, std::string_view title) {
  CastWriter writer;
  writer.start_time = time_ms;
  writer.text = fmt::format(
      "{{\"version\": 2, \"width\": {}, \"height\": {}, \"timestamp\": {}, "
      "\"idle_time_limit\": 3.0, \"title\": {}, \"env\": {{\"TERM\": \"xterm-256color\"}}}}\n",
      size.cols, size.rows, time_ms / 1000, json_string(title));
  return writer;
}

void cast_frame(CastWriter& writer, uint64_t time_ms, const Screen& screen) {
  std::string d;
  const auto& size = screen.size;
  const bool resized = writer.written_size && (writer.written_size->rows != size.rows ||
                                               writer.written_size->cols != size.cols);
  // The first frame needs no resize event, since the header carries its size, but it does need the
  // clear. Emptying last_rows makes the loop below redraw every row.
  if (!writer.written_size || resized) {
    if (resized) {
      append_event(writer.text, time_ms, writer.start_time, "r",
                   fmt::format("{}x{}", size.cols, size.rows));
    }
    writer.written_size = size;
    writer.last_rows.clear();
    d += "\x1b[0m\x1b[H\x1b[2J";
  }
  for (size_t k = 0; k < screen.rows.size(); ++k) {
    if (k >= writer.last_rows.size() || screen.rows[k] != writer.last_rows[k]) {
      append_row(d, k, screen.rows[k]);
    }
  }
  writer.last_rows = screen.rows;
  const auto visibility =
      screen.cursor.visible ? CursorVisibility::Shown : CursorVisibility::Hidden;
  if (writer.cursor != visibility) {
    d += visibility == CursorVisibility::Shown ? "\x1b[?25h" : "\x1b[?25l";
    writer.cursor = visibility;
  }
  // Drawing rows moves the cursor, so its place is written last, and for every frame. Screen
  // positions count from 0, the sequence from 1.
  d += fmt::format("\x1b[{};{}H", screen.cursor.row + 1, screen.cursor.col + 1);
  append_event(writer.text, time_ms, writer.start_time, "o", d);
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = base::next_char(text, pos);
    switch (cp) {
      case U'\t':
        out += "\\t";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          out += fmt::format("\\u{:04x}", static_cast<uint32_t>(cp));
        } else {
          base::append_utf8(out, cp);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::optional<std::string> sgr_color(const CellColor& color, ColorRole role) {
  const bool background = role == ColorRole::Background;
  switch (color.kind) {
    case ColorKind::Foreground:
    case ColorKind::Background:
    case ColorKind::CursorColor:
    case ColorKind::BrightForeground:
    case ColorKind::DimForeground:
      return std::nullopt;
    case ColorKind::Indexed: {
      const int i = color.p0;
      if (i < 8) return fmt::format("{}", (background ? 40 : 30) + i);
      // Indexes 8 to 15 use the bright range: 9 gives 91 as foreground and 101 as background.
      if (i < 16) return fmt::format("{}", (background ? 100 : 90) + i - 8);
      return fmt::format("{};5;{}", background ? 48 : 38, i);
    }
    case ColorKind::DimIndexed:
      return fmt::format("{}", (background ? 40 : 30) + std::min<int>(color.p0, 7));
    case ColorKind::Rgb:
      return fmt::format("{};2;{};{};{}", background ? 48 : 38, color.p0, color.p1, color.p2);
  }
  return std::nullopt;
}

}  // namespace marlinth::core
