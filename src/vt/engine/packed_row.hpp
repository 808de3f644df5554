#pragma once
// The compact form of a row kept in the scrollback: its text and runs of
// attributes in one byte string, expanded again when the row is read.
//
// Layout: a flag byte (wrapped, has zero-width characters), the used length n
// (cells up to the last non-blank one; the rest are default blanks), attribute
// runs covering n cells (length, then only the non-default fields), the n
// characters as UTF-8, then the zero-width lists. A plain 80-column line of
// text costs about its text plus a few bytes; short rows fit the string's
// inline buffer and cost no allocation at all.

#include <string>

#include "vt/engine/row.hpp"

namespace marlinth::vt::engine {

// Writes `row` into `out`, reusing its capacity. `used` is the row's
// `used_length()` when the caller already knows it.
void pack_row(const Row& row, std::string& out);
void pack_row(const Row& row, std::size_t used, std::string& out);

// Expands a packed row into `out` with `cols` cells (cut or padded with
// default blanks).
void unpack_row(std::string_view packed, std::size_t cols, Row& out);

}  // namespace marlinth::vt::engine
