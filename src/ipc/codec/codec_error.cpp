/*
 * Turns a codec failure's kind into a fixed English sentence, which CodecError::text() hands on.
 * The views point at string literals, so they never dangle.
 */
#include "ipc/codec/codec_error.hpp"

namespace marlinth::ipc::codec {

std::string_view describe(CodecErrorKind kind) {
  switch (kind) {
    case CodecErrorKind::EndOfInput:
      return "Hit the end of buffer, expected more data";
    case CodecErrorKind::VarintOverflow:
      return "Found a varint longer than its type allows";
    case CodecErrorKind::InvalidBool:
      return "Found a bool that wasn't 0 or 1";
    case CodecErrorKind::InvalidChar:
      return "Found an invalid unicode char";
    case CodecErrorKind::InvalidUtf8:
      return "Tried to parse invalid utf-8";
    case CodecErrorKind::InvalidOptionTag:
      return "Found an Option discriminant that wasn't 0 or 1";
    case CodecErrorKind::UnknownVariant:
      return "Found a value that no variant of its type describes";
    case CodecErrorKind::TooDeep:
      return "Found a value nested more than 256 levels deep";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // checks enum switches can report a kind added without a text.
  return "unknown codec error";
}

}  // namespace marlinth::ipc::codec
