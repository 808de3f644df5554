#include "base/base64.hpp"

#include <array>
#include <cstdint>

namespace marlinth::base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_decode_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kDecode = make_decode_table();

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_line_space(char c) {
  return c == ' ' || c == '\n' || c == '\r';
}

}  // namespace

void base64_append(std::string& out, std::string_view bytes) {
  // Written through a pointer into the grown text, not zero-filled first:
  // images of tens of megabytes are encoded at the speed of the table lookups.
  const std::size_t start = out.size();
  const std::size_t end = start + base64_encoded_size(bytes.size());
  // The text's own end is returned, not the size handed in: some standard
  // libraries hand in the grown capacity instead.
  out.resize_and_overwrite(end, [&](char* text, std::size_t) {
    char* to = text + start;
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, to += 4) {
      const uint32_t v = static_cast<uint32_t>(from[i]) << 16 |
                         static_cast<uint32_t>(from[i + 1]) << 8 | from[i + 2];
      to[0] = kAlphabet[v >> 18];
      to[1] = kAlphabet[(v >> 12) & 63];
      to[2] = kAlphabet[(v >> 6) & 63];
      to[3] = kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
      uint32_t v = static_cast<uint32_t>(from[i]) << 16;
      if (rest == 2) v |= static_cast<uint32_t>(from[i + 1]) << 8;
      to[0] = kAlphabet[v >> 18];
      to[1] = kAlphabet[(v >> 12) & 63];
      to[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
      to[3] = '=';
    }
    return end;
  });
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_append(out, bytes);
  return out;
}

bool is_base64_char(char c) {
  return kDecode[static_cast<unsigned char>(c)] >= 0;
}

bool Base64Stream::append(std::string_view piece, std::string& out) {
  if (!valid_ || ended_) return valid_;
  // Written through a pointer into the grown text, four characters at a time
  // where they are all of the alphabet: an image of megabytes streams in at
  // the speed of the table lookups, not of a byte appended at a time. Every
  // 4 characters give at most 3 bytes, and the bits held over at most one.
  const std::size_t start = out.size();
  const std::size_t most = start + piece.size() / 4 * 3 + 3;
  out.resize_and_overwrite(most, [&](char* text, std::size_t) {
    char* to = text + start;
    const char* from = piece.data();
    const char* const end = from + piece.size();
    while (from < end) {
      if (bits_ == 0 && end - from >= 4) {
        const int32_t a = kDecode[static_cast<unsigned char>(from[0])];
        const int32_t b = kDecode[static_cast<unsigned char>(from[1])];
        const int32_t c = kDecode[static_cast<unsigned char>(from[2])];
        const int32_t d = kDecode[static_cast<unsigned char>(from[3])];
        if ((a | b | c | d) >= 0) {
          const uint32_t v = static_cast<uint32_t>(a << 18 | b << 12 | c << 6 | d);
          to[0] = static_cast<char>(v >> 16);
          to[1] = static_cast<char>((v >> 8) & 0xFF);
          to[2] = static_cast<char>(v & 0xFF);
          to += 3;
          from += 4;
          characters_ += 4;
          continue;
        }
      }
      const char ch = *from++;
      if (is_line_space(ch)) continue;
      if (ch == '=') {
        ended_ = true;
        break;
      }
      const int8_t v = kDecode[static_cast<unsigned char>(ch)];
      if (v < 0) {
        valid_ = false;
        break;
      }
      ++characters_;
      acc_ = (acc_ << 6) | static_cast<uint32_t>(v);
      bits_ += 6;
      if (bits_ >= 8) {
        bits_ -= 8;
        *to++ = static_cast<char>((acc_ >> bits_) & 0xFF);
      }
    }
    return static_cast<std::size_t>(to - text);
  });
  return valid_;
}

std::optional<std::string> base64_decode(std::string_view text, Base64Rules rules) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  if (rules == Base64Rules::Lenient) {
    Base64Stream stream;
    if (!stream.append(text, out)) return std::nullopt;
    return out;
  }
  uint32_t acc = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (char c : text) {
    if (is_space(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0) return std::nullopt;  // data after padding
    const int8_t v = kDecode[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  if (padding > 2 || bits >= 6) return std::nullopt;  // a lone sixth of a byte
  return out;
}

}  // namespace marlinth::base
