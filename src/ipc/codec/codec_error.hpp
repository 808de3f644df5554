#pragma once
// Failures of decoding a message body in the compact binary encoding.
//
// A decoder stops at the first failure and returns nothing partial; the kind
// alone says what was wrong (the frame layer adds where).

#include <string_view>

namespace marlinth::ipc::codec {

enum class CodecErrorKind {
  EndOfInput,
  VarintOverflow,
  InvalidBool,
  InvalidChar,
  InvalidUtf8,
  InvalidOptionTag,
  UnknownVariant,
  // A recursive record nested deeper than kMaxDepth: refused so that a hostile
  // body cannot exhaust the stack of the decoder (or of whoever walks the value).
  TooDeep,
};

std::string_view describe(CodecErrorKind kind);

struct CodecError {
  CodecErrorKind kind;

  std::string_view text() const { return describe(kind); }
  friend bool operator==(const CodecError&, const CodecError&) = default;
};

}  // namespace marlinth::ipc::codec
