#pragma once
// The rows the pane tools give an agent: one line per pane or command.
//
// A row is one line whatever its fields hold: control characters (tabs
// too) and line or paragraph separators in titles, folders and command lines
// are written as escapes ("\n", "\t", "\x1b", "\u2028"), so a title cannot
// forge a row of its own. Titles and command lines are redacted first (shells put the running
// command line in the title); folders are shown as they are.

#include <string>

#include "ipc/protocol/app_messages.hpp"

namespace marlinth::ai {

// "{id} | window {} tab {} | {title} | {folder}{ | has the keyboard}", with
// "starting" for a pane whose session has no ID yet and "folder unknown".
std::string pane_rows_text(const ipc::PaneInfo& pane);

// "{id} | {command line} | {running, exit N or exit unknown} | {N.N s or ?}".
std::string command_rows_text(const ipc::CommandInfo& command);

}  // namespace marlinth::ai
