#pragma once
// The debug rendering of marks that `dump --marks` prints: variant names,
// named fields in braces, a single unnamed value in parentheses, texts in
// double quotes with backslash escapes, optional values as Some(...)/None.
//
//   Prompt { kind: CommandFinished { exit_code: Some(0) }, params: [] }
//   WorkingDirectory("file://host/tmp")

#include <string>

#include "core/marks.hpp"
#include "vt/feed_output.hpp"

namespace marlinth::session {

std::string mark_debug_text(const core::Mark& mark);

// "mark: line {} col {}: {}\n"
std::string placed_mark_line(const vt::PlacedMark& placed);

}  // namespace marlinth::session
