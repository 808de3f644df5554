#pragma once
// The TOML form of the application's layout and of its panes on other
// computers, as the coordinator keeps them in its state files.
//
// The layout document is the `Workspace` itself; the remote-panes document is
// a root table whose one key, `panes`, holds the list. Keys are the records'
// field names, in field order. The writer gives every record a standard table
// (a list an array of tables, an empty list `[]`), leaves absent optional
// fields out, writes a split tree as nested `Pane`/`Split` tables, ratios as
// the exact double of their single-precision value and a NaN as `nan` with no
// sign. The reader takes any TOML form of the same shape (inline tables too),
// passes over keys it does not know, fills in missing optional fields and
// refuses a missing required one with "missing field `{}`", checked in field
// order.
//
// Bounds: a split tree nests at most codec::kMaxDepth levels, as on the wire;
// the reader refuses a deeper one and the writer never walks past that depth.
// Integers in TOML are signed 64-bit, so a pane ID or tab index of 2^63 or
// more cannot be written.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/read/read_error.hpp"
#include "ipc/layout/layout.hpp"

namespace marlinth::daemon {

// The document's text, or why a value cannot be written: a value TOML
// cannot hold (the TOML layer's NotRepresentable, with the value as its
// cause), or a split tree nested too deep.
[[nodiscard]] base::Result<std::string> layout_to_toml(const ipc::layout::Workspace& workspace);
[[nodiscard]] base::Result<std::string> remote_panes_to_toml(
    std::span<const ipc::layout::RemotePane> panes);

// The records a document holds. A failure keeps the document's text, so its
// `display()` shows the failing line, or else the path of keys to it.
[[nodiscard]] config::ReadResult<ipc::layout::Workspace> layout_from_toml(std::string_view text);
[[nodiscard]] config::ReadResult<std::vector<ipc::layout::RemotePane>> remote_panes_from_toml(
    std::string_view text);

}  // namespace marlinth::daemon
