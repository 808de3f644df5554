#pragma once
// Compact text dumps of engine state for tests: one line per screen row,
// trailing blanks trimmed, trailing empty rows dropped; wide characters print
// once (their spacer adds nothing), zero-width characters follow their cell.

#include <string>

#include "vt/engine/terminal.hpp"

namespace marlinth::vt::engine::testing {

std::string row_text(const Row& row);
std::string screen_text(const Terminal& t);
// The text of every kept line, scrollback first, one per line.
std::string all_text(const Terminal& t);

}  // namespace marlinth::vt::engine::testing
