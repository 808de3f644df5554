#pragma once
// Wire forms of the terminal core model's records as the session protocol
// carries them: screen updates with their rows, cells, colours and cursor,
// statuses, progress, problems, replay positions and line ranges.
//
// The records belong to core and know nothing of the wire; their layouts are
// fixed here, field by field in the order the records declare them:
// - a colour is its kind as a variant index (0-7), then one payload byte for
//   indexed and dim colours (5, 6) or three for RGB (7);
// - a cell is char, foreground, background, optional underline colour, u16
//   attribute bits, width index (0-3), optional extras (zero-width characters,
//   optional hyperlink id and uri). A plain ASCII cell is 8 bytes;
// - a screen update is number, optional base, size, first line, history,
//   scroll offset, scrolled rows (i32), rows (index u16, cells, wrapped),
//   cursor (row, column, shape 0-3, blinking, visible), modes, optional title,
//   colour changes (slot colour, then r, g, b).
// Every enum index is checked against its own number of values on decoding.

#include "core/notifications.hpp"
#include "core/problem.hpp"
#include "core/program_status.hpp"
#include "core/replay.hpp"
#include "core/screen.hpp"
#include "core/screen_update.hpp"
#include "core/status_list.hpp"
#include "core/status_word.hpp"
#include "ipc/codec/codec.hpp"
#include "ipc/protocol/records.hpp"
#include "ipc/session/wire_adaptors.hpp"

namespace marlinth::ipc::codec {

template <>
struct Wire<core::StatusWord> : IndexWire<core::StatusWord, 3> {};
template <>
struct Wire<core::ProgramState> : IndexWire<core::ProgramState, 5> {};
template <>
struct Wire<core::BlockedKind> : IndexWire<core::BlockedKind, 3> {};
template <>
struct Wire<core::ProgressKind> : IndexWire<core::ProgressKind, 4> {};
template <>
struct Wire<core::CursorShape> : IndexWire<core::CursorShape, 4> {};
template <>
struct Wire<core::CellWidth> : IndexWire<core::CellWidth, 4> {};

// Written by hand in core_wire.cpp.
MARLINTH_IPC_DECLARE_WIRE(core::CellColor);
MARLINTH_IPC_DECLARE_WIRE(core::Hyperlink);
MARLINTH_IPC_DECLARE_WIRE(core::CellExtra);
MARLINTH_IPC_DECLARE_WIRE(core::Cell);
MARLINTH_IPC_DECLARE_WIRE(core::Row);
MARLINTH_IPC_DECLARE_WIRE(core::RowUpdate);
MARLINTH_IPC_DECLARE_WIRE(core::ScreenCursor);
MARLINTH_IPC_DECLARE_WIRE(core::ColorChange);
MARLINTH_IPC_DECLARE_WIRE(core::ScreenUpdate);
MARLINTH_IPC_DECLARE_WIRE(core::LineRange);
MARLINTH_IPC_DECLARE_WIRE(core::StatusSummary);
MARLINTH_IPC_DECLARE_WIRE(core::ProgressReport);
MARLINTH_IPC_DECLARE_WIRE(core::Problem);
MARLINTH_IPC_DECLARE_WIRE(core::ReplayInfo);

}  // namespace marlinth::ipc::codec
