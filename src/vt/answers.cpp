/*
 * Turns the arguments of a terminal query and the engine's current state into one complete reply
 * string, introducer and terminator included. Nothing is kept between calls, so the functions can
 * run in any order. Capability names go through hex decoding before the table lookup, and a found
 * value is hex-encoded on its way out. The status reply for text attributes gets its two colour
 * parameters from the same helper that callers can use directly. An unknown capability or setting
 * gets an explicit negative reply, not silence.
 */
#include "vt/answers.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/hex_digit.hpp"
#include "base/utf8.hpp"

namespace marlinth::vt {

namespace {

struct Capability {
  std::string_view name;
  std::optional<std::string_view> value;  // none: a boolean capability
};

// The doubled backslashes keep \E and \007 as plain characters, so a program receives the notation
// of a terminfo source entry, not a raw escape byte.
constexpr std::array<Capability, 7> kCapabilities{{
    {"Tc", std::nullopt},
    {"RGB", std::nullopt},
    {"Co", "256"},
    {"colors", "256"},
    {"Ms", "\\E]52;%p1%s;%p2%s\\007"},
    {"setrgbf", "\\E[38;2;%p1%d;%p2%d;%p3%dm"},
    {"setrgbb", "\\E[48;2;%p1%d;%p2%d;%p3%dm"},
}};

std::optional<std::string> hex_decode(std::string_view hex) {
  // The digits are checked before any is converted, so the loop below can take pairs without
  // bounds or value tests. Empty input passes and decodes to an empty string.
  if (hex.size() % 2 != 0 || !std::ranges::all_of(hex, base::is_hex_digit)) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    out.push_back(
        static_cast<char>(base::hex_digit_value(hex[i]) * 16 + base::hex_digit_value(hex[i + 1])));
  }
  return out;
}

std::string hex_encode(std::string_view text) {
  std::string out;
  // The loop variable is unsigned so that a byte formats as 0 to 255, two digits each: "256"
  // becomes 323536.
  for (unsigned char c : text) out += fmt::format("{:02X}", c);
  return out;
}

}  // namespace

std::string capability_reply(std::string_view payload) {
  std::string out;
  std::size_t start = 0;
  // For "436F;524742" (11 bytes) start goes 0, 5, 12 and the loop ends. With a trailing semicolon
  // start equals the size, which substr still accepts, and the empty name is skipped.
  while (start <= payload.size()) {
    std::size_t semi = payload.find(';', start);
    if (semi == std::string_view::npos) semi = payload.size();
    const std::string_view name = payload.substr(start, semi - start);
    start = semi + 1;
    if (name.empty()) continue;
    // Only hex digits are echoed: the answer lands in the program's input,
    // and echoing other bytes (CR among them) would let output type commands.
    std::string echoed;
    for (char c : name) {
      if (base::is_hex_digit(c))
        echoed.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c);
    }
    // The lookup uses the raw name, not the echoed digits. A name with a stray character therefore
    // fails to decode and gets the negative reply, even if its remaining digits would spell a
    // known capability.
    const auto decoded = hex_decode(name);
    const Capability* found = nullptr;
    if (decoded && base::is_valid_utf8(*decoded)) {
      const auto it =
          std::ranges::find(kCapabilities, std::string_view(*decoded), &Capability::name);
      if (it != kCapabilities.end()) found = &*it;
    }
    if (!found) {
      out += fmt::format("\x1bP0+r{}\x1b\\", echoed);
    } else if (found->value) {
      // The name has decoded by now, so the echo is the whole request with its letters in upper
      // case.
      out += fmt::format("\x1bP1+r{}={}\x1b\\", echoed, hex_encode(*found->value));
    } else {
      out += fmt::format("\x1bP1+r{}\x1b\\", echoed);
    }
  }
  return out;
}

std::optional<std::string> sgr_color_code(engine::Color color, int base) {
  switch (color.kind()) {
    case engine::ColorKind::Named: {
      const uint16_t n = color.slot_number();
      if (n < 8) return fmt::format("{}", base + n);
      // Slots 8 to 15 are the bright colours, 90 to 97 or 100 to 107: slot 9 with base 30 gives 30
      // + 52 + 9 = 91.
      if (n < 16) return fmt::format("{}", base + 52 + n);
      return std::nullopt;
    }
    case engine::ColorKind::Indexed:
      return fmt::format("{};5;{}", base + 8, color.index());
    case engine::ColorKind::Rgb: {
      const auto c = color.rgb_value();
      return fmt::format("{};2;{};{};{}", base + 8, c.r, c.g, c.b);
    }
    case engine::ColorKind::None:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string status_string_reply(std::string_view setting, const engine::Terminal& terminal) {
  std::string body;
  if (setting == " q") {
    const auto style = terminal.cursor_style();
    // Blinking shapes have the odd numbers and the steady form is one higher, so a steady beam
    // gives 5 + 1 = 6. A shape other than underline or beam is reported as 1 or 2.
    int ps = 1;
    if (style.shape == engine::CursorShape::Underline) ps = 3;
    if (style.shape == engine::CursorShape::Beam) ps = 5;
    if (!style.blinking) ps += 1;
    body = fmt::format("{} q", ps);
  } else if (setting == "r") {
    const auto region = terminal.scroll_region();
    // The region's bottom is exclusive, so it already equals the 1-based last row: top 0 and
    // bottom 24 give "1;24r". The right margin below is inclusive and needs the + 1.
    body = fmt::format("{};{}r", region.top.value + 1, region.bottom.value);
  } else if (setting == "s") {
    const auto region = terminal.scroll_region();
    body = fmt::format("{};{}s", region.left.value + 1, region.right.value + 1);
  } else if (setting == "\"q") {
    body = fmt::format("{}\"q", terminal.character_protection() ? 1 : 0);
  } else if (setting == "m") {
    namespace f = engine::cell_flag;
    static constexpr std::array<std::pair<uint16_t, std::string_view>, 11> kCodes{{
        {f::kBold, "1"},
        {f::kDim, "2"},
        {f::kItalic, "3"},
        {f::kUnderline, "4"},
        {f::kDoubleUnderline, "21"},
        {f::kCurlyUnderline, "4:3"},
        {f::kDottedUnderline, "4:4"},
        {f::kDashedUnderline, "4:5"},
        {f::kInverse, "7"},
        {f::kHidden, "8"},
        {f::kStrike, "9"},
    }};
    const auto& pen = terminal.pen();
    // The leading 0 resets first, so replaying the answer gives exactly this pen whatever was set
    // before. Bold with foreground slot 1 gives "0;1;31m".
    std::vector<std::string_view> codes{"0"};
    for (const auto& [bit, code] : kCodes) {
      if (pen.flags & bit) codes.push_back(code);
    }
    const auto fg = sgr_color_code(pen.fg, 30);
    const auto bg = sgr_color_code(pen.bg, 40);
    // The list holds views into fg and bg, so both must outlive the join below.
    if (fg) codes.push_back(*fg);
    if (bg) codes.push_back(*bg);
    body = fmt::format("{}m", fmt::join(codes, ";"));
  } else {
    return "\x1bP0$r\x1b\\";
  }
  return fmt::format("\x1bP1$r{}\x1b\\", body);
}

std::string color_scheme_reply(core::Rgb background) {
  // The weights add up to 1000, so the limit is a brightness of 127.5 in integers: grey 127 gives
  // 127000 and is dark, grey 128 gives 128000 and is light.
  const bool dark = 299 * background.r + 587 * background.g + 114 * background.b < 127500;
  return dark ? "\x1b[?997;1n" : "\x1b[?997;2n";
}

std::string graphics_attributes_reply(std::span<const uint16_t> values, base::TermSize size) {
  // Missing values count as 0. A missing action thus falls to the bad-action reply (status 2) for
  // items 1 and 2, while other items get status 1 whatever the action.
  const uint16_t pi = values.empty() ? 0 : values[0];
  const uint16_t pa = values.size() < 2 ? 0 : values[1];
  const auto bad_pa = [&] { return fmt::format("\x1b[?{};2;0S", pi); };
  switch (pi) {
    case 1:
      return pa >= 1 && pa <= 4 ? std::string("\x1b[?1;0;1024S") : bad_pa();
    case 2: {
      if (pa == 1 || pa == 2) {
        // Without a cell size from the client a cell counts as 10 × 20 pixels.
        const bool known = size.cell_width != 0 && size.cell_height != 0;
        // With no known cell size, 80 columns by 24 rows give 800 by 480. If either dimension is
        // zero, both fall back.
        const uint32_t w = uint32_t{size.cols} * (known ? size.cell_width : 10u);
        const uint32_t h = uint32_t{size.rows} * (known ? size.cell_height : 20u);
        return fmt::format("\x1b[?2;0;{};{}S", w, h);
      }
      if (pa == 3) return "\x1b[?2;3;0S";
      if (pa == 4) return "\x1b[?2;0;10000;10000S";
      return bad_pa();
    }
    default:
      return fmt::format("\x1b[?{};1;0S", pi);
  }
}

std::string checksum_reply(const ChecksumArea& area, const engine::Terminal& terminal) {
  const bool origin = terminal.modes() & engine::mode::kOrigin;
  const auto region = terminal.scroll_region();
  // In origin mode the requested rows count from the region's top, so they are clamped to the
  // region's height first and shifted afterwards. With a region of top 5 and bottom 15, rows 2 to
  // 4 become screen rows 7 to 9.
  const int height = (origin ? region.bottom - region.top : terminal.rows()).value;
  const int offset = origin ? region.top.value : 0;
  const int cols = terminal.cols().value;
  int top = area.top == 0 ? 1 : std::min<int>(area.top, height);
  int bottom = area.bottom == 0 || area.bottom > height ? height : area.bottom;
  top += offset;
  bottom += offset;
  const int left = area.left == 0 ? 1 : std::min<int>(area.left, cols);
  const int right = area.right == 0 || area.right > cols ? cols : area.right;
  uint16_t sum = 0;
  // An area whose bottom lies above its top adds nothing, but the reply is still sent, with sum
  // 0000.
  if (bottom >= top) {
    const auto& grid = terminal.grid();
    for (int r = top - 1; r < bottom && r < grid.rows().value; ++r) {
      const auto& row = grid.row(r);
      for (int c = left - 1; c < right && c < static_cast<int>(row.size()); ++c) {
        const auto& cell = row[static_cast<std::size_t>(c)];
        if (cell.width() == engine::CellWidth::Spacer ||
            cell.width() == engine::CellWidth::LeadingSpacer) {
          continue;
        }
        // An empty cell counts as a space and the sum wraps at 16 bits. Cells holding A, B and
        // nothing give 65 + 66 + 32 = 163, sent as 00A3.
        sum = static_cast<uint16_t>(sum + (cell.ch == 0 ? 32u : static_cast<uint32_t>(cell.ch)));
      }
    }
  }
  return fmt::format("\x1bP{}!~{:04X}\x1b\\", area.id, sum);
}

std::string cursor_report_reply(const engine::Terminal& terminal) {
  // Both numbers are printed unchanged, so reported_cursor must already have made them 1-based.
  const auto cursor = terminal.reported_cursor();
  // Without the page field that xterm adds: a screen has one page.
  return fmt::format("\x1b[?{};{}R", cursor.row.value, cursor.col.value);
}

}  // namespace marlinth::vt
