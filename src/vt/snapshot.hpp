#pragma once
// Turning engine cells into the core model's snapshot cells. The snapshots
// themselves are `VtTerminal::snapshot*`; copy uses this conversion too.

#include "core/screen.hpp"
#include "vt/engine/row.hpp"
#include "vt/engine/terminal.hpp"

namespace marlinth::vt {

// Cell `col` of `row`, with its zero-width characters and hyperlink.
core::Cell cell_from_engine(const engine::Row& row, std::size_t col,
                            const engine::Terminal& terminal);
core::CellColor color_from_engine(engine::Color color);
// The engine's mode word as a snapshot's mode bits.
uint32_t screen_modes(uint32_t engine_modes);

}  // namespace marlinth::vt
