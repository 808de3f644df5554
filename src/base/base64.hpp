#pragma once
// Standard Base64 (RFC 4648, alphabet "A-Z a-z 0-9 + /", '=' padding).
//
// Decoding follows one of two rules. `Checked` (the default) accepts input
// with or without padding and skips ASCII white space (line-broken payloads);
// data after the padding, more than two '=' or a lone sixth of a byte at the
// end fail. `Lenient` is what programs send inside escape sequences and status
// reports: line feed, carriage return and space are skipped, the first '='
// ends the data (whatever follows is ignored) and bits left over at the end
// are dropped. Under both, any other byte outside the alphabet fails.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlinth::base {

enum class Base64Rules : uint8_t { Checked, Lenient };

std::string base64_encode(std::string_view bytes);
// The length of the Base64 text of `byte_count` bytes, padding included.
constexpr std::size_t base64_encoded_size(std::size_t byte_count) {
  return (byte_count + 2) / 3 * 4;
}
// Appends the Base64 text of `bytes` to `out`. Slices whose lengths are
// multiples of 3 encode to pieces of the whole text, so large data can be
// encoded a slice at a time into one reused buffer.
void base64_append(std::string& out, std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text,
                                         Base64Rules rules = Base64Rules::Checked);

// Decodes Lenient Base64 text that arrives in pieces cut anywhere, appending
// the bytes to `out` as they are complete, so a large payload is held once,
// decoded, and never whole as text. Pieces after the first '=' are ignored;
// a byte outside the alphabet fails this piece and every later one.
class Base64Stream {
 public:
  // False once the text is invalid.
  bool append(std::string_view piece, std::string& out);
  bool valid() const { return valid_; }
  // Alphabet characters taken so far (white space and what follows '='
  // not counted).
  std::size_t characters() const { return characters_; }

 private:
  uint32_t acc_ = 0;
  int bits_ = 0;
  std::size_t characters_ = 0;
  bool ended_ = false;
  bool valid_ = true;
};

// One of the 64 characters of the alphabet ('=' is not).
bool is_base64_char(char c);

}  // namespace marlinth::base
