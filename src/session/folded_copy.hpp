#pragma once
// Copying a selection that folded command output cuts through: what the
// client sees is the text above and below each fold, so that is what it
// gets, the pieces joined by a newline.

#include <span>

#include "core/screen.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::session {

// `folds` are the folded ranges [start, end), sorted by start; `last_column`
// the screen's last column. Without a fold starting inside the selection it
// is copied whole.
vt::CopyResult copy_selection(const vt::VtTerminal& terminal, const vt::Selection& selection,
                              std::span<const core::LineRange> folds, uint16_t last_column);

}  // namespace marlinth::session
