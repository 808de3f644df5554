// Operating system commands: titles, colour slots (set, query, reset),
// hyperlinks and the clipboard.

#include <charconv>
#include <optional>

#include "base/base64.hpp"
#include "base/hex_digit.hpp"
#include "base/utf8.hpp"
#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {
namespace {

// Replies end the way their request did, BEL or ESC backslash. The view points at a literal, so it
// stays valid.
std::string_view terminator(StringEnd end) {
  return end == StringEnd::Bell ? "\x07" : "\x1b\\";
}

// Splits off the text up to the next ';' (or the whole rest).
std::string_view next_field(std::string_view& rest) {
  const auto semi = rest.find(';');
  // Without a ';' the count is npos, which substr takes as the whole rest. A trailing ';' leaves
  // an empty rest, just as having no further field does.
  std::string_view field = rest.substr(0, semi);
  rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
  return field;
}

std::optional<uint32_t> number(std::string_view text) {
  uint32_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it can't use, so the end pointer must be checked too:
  // "12x" is refused rather than read as 12. A value too large for uint32_t sets ec.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<uint32_t> hex_value(std::string_view text) {
  uint32_t v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// One channel of 1-4 hex digits scaled to 8 bits.
std::optional<uint8_t> channel(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  const auto v = hex_value(digits);
  if (!v) return std::nullopt;
  const uint32_t max = (1u << (4 * digits.size())) - 1;
  // Adding max / 2 rounds to nearest. The digit "8" has max 15 and gives (2040 + 7) / 15 = 136, or
  // 0x88; "f" gives 255, as does "ffff".
  return static_cast<uint8_t>((*v * 255 + max / 2) / max);
}

// "rgb:r/g/b" or "#rgb", "#rrggbb", "#rrrgggbbb", "#rrrrggggbbbb".
std::optional<Rgb> parse_color(std::string_view color_text) {
  if (color_text.starts_with("rgb:")) {
    std::string_view rest = color_text.substr(4);
    const auto s1 = rest.find('/');
    if (s1 == std::string_view::npos) return std::nullopt;
    const auto s2 = rest.find('/', s1 + 1);
    if (s2 == std::string_view::npos) return std::nullopt;
    const auto r = channel(rest.substr(0, s1));
    const auto g = channel(rest.substr(s1 + 1, s2 - s1 - 1));
    // Takes everything after the second slash, so a third slash lands in this text and fails as a
    // hex digit.
    const auto b = channel(rest.substr(s2 + 1));
    if (!r || !g || !b) return std::nullopt;
    return Rgb{*r, *g, *b};
  }
  // The size must be 1 plus a multiple of 3 and at most 13, which leaves 1 to 4 digits per
  // channel.
  if (color_text.starts_with('#') && (color_text.size() - 1) % 3 == 0 && color_text.size() > 1 &&
      color_text.size() <= 13) {
    const std::size_t n = (color_text.size() - 1) / 3;
    // "#rgb" means the top bits of each channel, as in X11.
    auto part = [&](std::size_t k) -> std::optional<uint8_t> {
      const auto v = hex_value(color_text.substr(1 + k * n, n));
      if (!v) return std::nullopt;
      // Keeps the top 8 bits instead of scaling: "f" becomes 0xf0 here but 0xff in the rgb: form.
      // Three digits shift right by 4 and four by 8, so "abcd" gives 0xab. One digit needs its own
      // case, since n - 2 would wrap around.
      return static_cast<uint8_t>(n == 1 ? *v << 4 : *v >> (4 * (n - 2)));
    };
    const auto r = part(0);
    const auto g = part(1);
    const auto b = part(2);
    if (!r || !g || !b) return std::nullopt;
    return Rgb{*r, *g, *b};
  }
  return std::nullopt;
}

// An 8-bit channel as the four digits of its 16-bit scaling (0xab: abab).
std::string hex4(uint8_t v) {
  std::string s;
  base::append_hex_byte(s, v, base::HexCase::Lower);
  base::append_hex_byte(s, v, base::HexCase::Lower);
  return s;
}

// Asks the owner for a slot's colour; the answer echoes `prefix`.
void request_color(State& s, uint16_t slot_number, std::string prefix, StringEnd end) {
  // The reply is built when the owner calls back, so the closure holds its own strings and does
  // not rely on the request's buffer.
  const std::string term(terminator(end));
  s.emit(ColorRequest{slot_number, [prefix = std::move(prefix), term](Rgb c) {
                        return "\x1b]" + prefix + ";rgb:" + hex4(c.r) + "/" + hex4(c.g) + "/" +
                               hex4(c.b) + term;
                      }});
}

void indexed_colors(State& s, std::string_view rest, StringEnd end) {
  while (!rest.empty()) {
    const auto index = number(next_field(rest));
    const std::string_view color_text = next_field(rest);
    // Both fields of the pair are consumed before this check, so a bad index skips its colour too
    // and the next pair stays aligned.
    if (!index || *index > 255) continue;
    const auto slot_number = static_cast<uint16_t>(*index);
    if (color_text == "?") {
      request_color(s, slot_number, "4;" + std::to_string(*index), end);
    } else if (const auto c = parse_color(color_text)) {
      s.color_overrides[slot_number] = *c;
    }
  }
}

// OSC 10/11/12 with one or more colours: each further colour moves to the next slot.
void dynamic_colors(State& s, uint32_t first, std::string_view rest, StringEnd end) {
  // The slots for codes 10 to 12 must be consecutive. "11;#000;#fff" sets the slots of codes 11
  // and 12; an empty or unreadable colour changes nothing but still uses up its slot, and colours
  // past code 12 are ignored.
  for (uint32_t code = first; code <= 12 && !rest.empty(); ++code) {
    const std::string_view color_text = next_field(rest);
    const auto slot_number = static_cast<uint16_t>(slot::kForeground + (code - 10));
    if (color_text == "?") {
      request_color(s, slot_number, std::to_string(code), end);
    } else if (const auto c = parse_color(color_text)) {
      s.color_overrides[slot_number] = *c;
    }
  }
}

void reset_indexed_colors(State& s, std::string_view rest) {
  // With no indexes listed, the whole palette is reset; the slots from 256 up are left alone.
  if (rest.empty()) {
    for (std::size_t i = 0; i < 256; ++i) s.color_overrides[i].reset();
    return;
  }
  while (!rest.empty()) {
    const auto index = number(next_field(rest));
    if (index && *index < 256) s.color_overrides[*index].reset();
  }
}

void hyperlink(State& s, std::string_view rest) {
  const std::string_view params = next_field(rest);
  // Only the parameters are split off, so a ';' inside the target is kept. An empty target closes
  // the current link.
  const std::string_view uri = rest;
  if (uri.empty()) {
    s.cursor.pen.link = 0;
    return;
  }
  std::string id;
  // Walks the key=value pairs separated by ':'; keys other than id are skipped, and the last id
  // wins.
  for (std::string_view p = params; !p.empty();) {
    const auto colon = p.find(':');
    const std::string_view kv = p.substr(0, colon);
    if (kv.starts_with("id=")) id = std::string(kv.substr(3));
    p = colon == std::string_view::npos ? std::string_view{} : p.substr(colon + 1);
  }
  // The NUL keeps id and target apart: id "a" with target "bc" must not match id "ab" with target
  // "c". Links without an id share one entry per target.
  std::string key = id;
  key.push_back('\0');
  key.append(uri);
  // Looked up before the limits are checked, so a link already in the table still works once the
  // table is full.
  if (const auto it = s.hyperlink_index.find(key); it != s.hyperlink_index.end()) {
    s.cursor.pen.link = it->second;
    return;
  }
  // The target and id are held twice: in the table and in its index's key.
  const std::size_t bytes = 2 * key.size();
  // At a limit nothing is evicted; the text is simply written without a link.
  if (s.hyperlinks.size() >= kMaxHyperlinks || s.hyperlink_bytes + bytes > kMaxHyperlinkBytes) {
    s.cursor.pen.link = 0;
    return;
  }
  s.hyperlink_bytes += bytes;
  s.hyperlinks.push_back(Hyperlink{std::move(id), std::string(uri)});
  // Taken after the push, so numbers start at 1 and the first link is 1; 0 stays free to mean no
  // link.
  const auto n = static_cast<uint16_t>(s.hyperlinks.size());
  s.hyperlink_index.emplace(std::move(key), n);
  s.cursor.pen.link = n;
}

void clipboard(State& s, std::string_view rest, StringEnd end) {
  const std::string_view selection = next_field(rest);
  ClipboardTarget target = ClipboardTarget::Clipboard;
  char letter = 'c';
  // The first known letter decides, and others are passed over. "s" is treated as "p", and its
  // reply says "p" as well; an empty selection means the clipboard.
  for (char c : selection) {
    if (c == 'c') break;
    if (c == 'p' || c == 's') {
      target = ClipboardTarget::Primary;
      letter = 'p';
      break;
    }
  }
  if (rest == "?") {
    const std::string term(terminator(end));
    s.emit(ClipboardLoad{target, [letter, term](std::string_view text) {
                           return std::string("\x1b]52;") + letter + ";" +
                                  base::base64_encode(text) + term;
                         }});
    return;
  }
  auto text = base::base64_decode(rest);
  if (!text) return;  // not Base64: dropped
  // Decoded bytes may be invalid UTF-8, so they are converted before the owner gets them.
  s.emit(ClipboardStore{target, base::utf8_lossy(*text)});
}

void title(State& s, std::string_view text) {
  // The stored title is updated before the event goes out. An empty text is reported as a reset
  // rather than as an empty title.
  s.title = base::utf8_lossy(text);
  if (s.title.empty()) {
    s.emit(TitleReset{});
  } else {
    s.emit(TitleSet{s.title});
  }
}

}  // namespace

// Splits off the numeric code and passes the remainder on unsplit, since each command divides its
// fields differently: a title keeps its semicolons, while colours are read as lists. A payload
// without a valid number, or with a code not listed, is ignored.
void handle_osc(State& s, std::string_view payload, StringEnd end) {
  std::string_view rest = payload;
  const auto code = number(next_field(rest));
  if (!code) return;
  switch (*code) {
    case 0:
    case 2:
      title(s, rest);
      break;
    case 4:
      indexed_colors(s, rest, end);
      break;
    case 8:
      hyperlink(s, rest);
      break;
    case 10:
    case 11:
    case 12:
      dynamic_colors(s, *code, rest, end);
      break;
    case 52:
      clipboard(s, rest, end);
      break;
    case 104:
      reset_indexed_colors(s, rest);
      break;
    case 110:
      // Drops only the program's override for this slot; no event is emitted.
      s.color_overrides[slot::kForeground].reset();
      break;
    case 111:
      s.color_overrides[slot::kBackground].reset();
      break;
    case 112:
      s.color_overrides[slot::kCursor].reset();
      break;
    default:
      break;
  }
}

}  // namespace marlinth::vt::engine::detail
