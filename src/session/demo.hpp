#pragma once
// `marlinth-session demo`: one fixed sample screen exercising what a
// renderer must draw (title, styles, underline kinds, the palettes, true
// colour, combining marks, wide characters, emoji sequences, box drawing and
// a coloured prompt). It reads no input and changes no terminal mode.

#include <string>

#include "base/error.hpp"

namespace marlinth::session {

// The whole sample, ending after the prompt's "$ " with no line end.
std::string demo_bytes();

// Writes the sample and blocks until a signal ends the process; returns only
// the write error.
base::Error run_demo();

}  // namespace marlinth::session
