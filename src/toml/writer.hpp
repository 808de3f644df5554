#pragma once
// Writing documents and values as TOML text.
//
// Parts that keep their written form are written as they were. Parts built
// in code get the forms below; their unset decoration takes the default for
// their place: "key = value" lines, ", " between array elements and inline
// entries, "{ a = 1 }" braces with one blank inside, an empty line before an
// added header unless nothing comes before it. Emission order: the root's
// lines, then every table with its header, depth first in insertion order (a
// table's own lines before its sub-tables), unless written positions say
// otherwise (table.hpp). An implicit table gets a header once it holds lines
// of its own.

#include <cstdint>
#include <string>
#include <string_view>

#include "toml/table.hpp"
#include "toml/value.hpp"

namespace marlinth::toml {

std::string to_string(const Document& document);
// A value's own text with the decoration of its parts but not its own
// ("14", "[1, 2]", "{ a = 1 }").
std::string to_string(const Value& value);

// A key: bare when non-empty and only ASCII letters, digits, "-" and "_";
// else a basic string when it holds a control character or a line feed;
// else a literal string when it holds a double quote or a backslash and no
// single quote; else a basic string.
std::string format_key(std::string_view name);
// A string in the form its text calls for: basic when nothing needs
// escaping, else literal, else multi-line basic, else basic with escapes,
// else multi-line literal; a line feed never appears raw in a single-line
// form.
std::string format_string(std::string_view text);
// The same on one line: a text with a line feed is a basic string with
// escapes, for places where a value must not add lines (a line that a
// reader takes as one record).
std::string format_one_line_string(std::string_view text);
// "0.0", "-0.0", "nan", "inf", "-inf", a whole number as "13.0", anything
// else as the shortest decimal that reads back to the same double, never
// with an exponent.
std::string format_float(double number);
std::string format_integer(int64_t number);

// Checks that every string and key below `table` is representable as TOML
// (valid UTF-8); the first that is not fails with NotRepresentable.
[[nodiscard]] base::Status check_representable(const Table& table);

}  // namespace marlinth::toml
