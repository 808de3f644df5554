#pragma once
// The lossless TOML 1.1 parser.
//
// Every byte of the input ends up in some part's text or decoration, so
// `to_string(parse(text).value()) == text` for every accepted text, CRLF
// line breaks included. Keys, values and headers carry byte spans into
// `text`. The input must be UTF-8; a leading byte-order mark is allowed
// and kept.
//
// Bounds: arrays and inline tables nest at most kMaxDepth deep, so a
// hostile document cannot exhaust the stack.

#include <expected>
#include <string_view>

#include "toml/error.hpp"
#include "toml/table.hpp"

namespace marlinth::toml {

// Deepest nesting of arrays and inline tables the parser accepts: far beyond
// any real document, far below what the recursion can take.
inline constexpr size_t kMaxDepth = 256;

std::expected<Document, ParseError> parse(std::string_view text);

// Parses one value written alone ("14", "true", "[\"Menlo\"]", "{ a = 1 }"),
// whitespace around it allowed and kept as its decoration.
std::expected<Value, ParseError> parse_value(std::string_view text);

}  // namespace marlinth::toml
