#pragma once
// The layout records as the JSON a TOML reader makes of their files, to hold
// against Python's tomllib: keys as in the files, absent optional fields left
// out, sessions as 16 hex digits, ratios as the double of their float, and a
// non-finite float as the text "nan", "inf" or "-inf" (JSON has no such
// numbers).

#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/layout/layout.hpp"

namespace marlinth::daemon::testing {

nlohmann::json layout_json(const ipc::layout::Workspace& workspace);
nlohmann::json remote_panes_json(std::span<const ipc::layout::RemotePane> panes);

}  // namespace marlinth::daemon::testing
