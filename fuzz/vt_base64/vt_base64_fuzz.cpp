// Base64 payloads from a program (image data of OSC 1337 files). Checks: no
// crash or sanitizer report; valid text gives 3 bytes per 4 characters of
// the alphabet before the first '=', leftover bits dropped; invalid text has
// a byte outside the alphabet, '=', line feed, carriage return and space
// before its first '='; what decodes re-encodes and decodes the same; and
// the text streamed in two pieces, cut where its length says, decodes alike.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "vt/images/image_file.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view before_end = text.substr(0, text.find('='));
  std::size_t characters = 0;
  bool foreign = false;
  for (char c : before_end) {
    if (base::is_base64_char(c)) {
      ++characters;
    } else if (c != '\n' && c != '\r' && c != ' ') {
      foreign = true;
    }
  }
  const auto bytes = vt::images::decode_base64(text);
  if (bytes.has_value() == foreign) std::abort();
  if (!bytes) return 0;
  if (bytes->size() != characters * 6 / 8) std::abort();
  if (vt::images::decode_base64(base::base64_encode(*bytes)) != bytes) std::abort();
  base::Base64Stream stream;
  std::string streamed;
  const std::size_t cut = size == 0 ? 0 : bytes->size() % (size + 1);
  stream.append(text.substr(0, cut), streamed);
  if (!stream.append(text.substr(cut), streamed) || streamed != *bytes) std::abort();
  return 0;
}
