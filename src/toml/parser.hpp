#pragma once
// The lossless TOML 1.1 parser.
//
// Every byte of the input ends up in some part's text or decoration, so
// `to_string(parse(text).value()) == text` for every accepted text, CRLF
// line breaks included. Keys, values and headers carry byte spans into
// `text`. The input must be UTF-8; a leading byte-order mark is allowed
// and kept.
//
// Bounds: no part lies more than kMaxDepth levels deep, so a hostile
// document cannot exhaust the stack while it is parsed, written or freed.
// Every table a header or dotted key names is a level ("[a.b.c]" is three
// deep, "a.b.c = 1" two), and so is every array and inline table.

#include <expected>
#include <string_view>

#include "toml/error.hpp"
#include "toml/table.hpp"

namespace marlinth::toml {

// Deepest nesting the parser accepts: far beyond any real document (the
// deepest split layout the binary form allows takes about 520 levels), far
// below what the recursion over a document can take.
inline constexpr size_t kMaxDepth = 1024;

[[nodiscard]] std::expected<Document, ParseError> parse(std::string_view text);

// Parses one value written alone ("14", "true", "[\"Menlo\"]", "{ a = 1 }"),
// whitespace around it allowed and kept as its decoration.
[[nodiscard]] std::expected<Value, ParseError> parse_value(std::string_view text);

}  // namespace marlinth::toml
