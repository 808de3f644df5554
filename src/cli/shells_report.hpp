#pragma once
// What `marlinth shells` prints for a list of shells: a table for people, or
// tab-separated rows with `--plain`. IDs, names and programs come from the
// settings, PATH and the registry: their control characters are written as
// escapes, so none can break a row or reach the terminal.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shells/shell.hpp"

namespace marlinth::cli {

struct ShellsView {
  std::span<const shells::Shell> shells;
  std::optional<std::string> default_id;
  std::vector<std::string> terminal_shell;  // terminal.shell, which wins when set
};

// One "ID\tNAME\tLEVEL\tPROGRAM\tdefault\thidden" row per shell (marks empty
// when they do not apply).
std::string shells_plain(const ShellsView& view);

// The ID, NAME and INTEGRATION columns with the default and hidden marks,
// then the line that says which shell new tabs really run, when needed.
std::string shells_table(const ShellsView& view);

}  // namespace marlinth::cli
