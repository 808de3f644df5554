#pragma once
// The layout pass for documents built in code and written for people.
//
// From the root, depth first in key order: every table's decoration is
// cleared; an inline table held directly by a table becomes a header table
// and a non-empty array of only inline tables becomes an array of tables
// (values inside arrays and inline tables are never turned into tables);
// every value's decoration is cleared; an array of two or more elements is
// written one element per line indented by four blanks, each followed by a
// comma, the closing bracket on its own line, while shorter arrays stay on
// one line without a trailing comma.

#include "toml/table.hpp"

namespace marlinth::toml {

void lay_out_for_people(Document& document);

}  // namespace marlinth::toml
