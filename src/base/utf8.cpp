#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace marlinth::base {

char32_t next_char(std::string_view bytes, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  size_t need = 0;
  char32_t cp = 0;
  // The accepted range of the second byte narrows for E0, ED, F0 and F4 so that
  // overlong forms, surrogates and values above U+10FFFF are rejected at the
  // first byte that proves them wrong.
  uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++pos;
    return kReplacementChar;
  }
  size_t i = pos + 1;
  for (size_t k = 0; k < need; ++k, ++i) {
    if (i >= bytes.size()) {
      pos = i;
      return kReplacementChar;
    }
    const uint8_t b = byte(i);
    if (b < low || b > high) {
      pos = i;
      return kReplacementChar;
    }
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  pos = i;
  return cp;
}

size_t encode_utf8(char32_t cp, char* out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t cp) {
  // Most text is ASCII: one byte, without the string's out-of-line append.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
    return;
  }
  char bytes[4];
  out.append(bytes, encode_utf8(cp, bytes));
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (size_t pos = 0; pos < bytes.size();) append_utf8(out, next_char(bytes, pos));
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  // Every text a peer sends is checked here, and most of it is ASCII: runs of
  // it are passed eight bytes at a time, a word with no high bit set.
  constexpr uint64_t kHighBits = 0x8080808080808080;
  for (size_t pos = 0; pos < bytes.size();) {
    uint64_t word = 0;
    while (bytes.size() - pos >= sizeof word) {
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if (word & kHighBits) break;
      pos += sizeof word;
    }
    if (pos == bytes.size()) break;
    if (static_cast<uint8_t>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const size_t start = pos;
    const char32_t cp = next_char(bytes, pos);
    // A U+FFFD that was in the input is its own three bytes; a replacement is not.
    if (cp == kReplacementChar && bytes.substr(start, pos - start) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

size_t utf8_length(std::string_view bytes) {
  size_t count = 0;
  for (size_t pos = 0; pos < bytes.size(); ++count) next_char(bytes, pos);
  return count;
}

}  // namespace marlinth::base
