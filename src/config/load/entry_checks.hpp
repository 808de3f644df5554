#pragma once
// The judges of the settings list entries: each takes one entry that has been
// read and gives nothing when it is usable, else the reason it is left out.
// A judge never changes the entry and stops at its first failing rule.
// Snippets are judged by check_snippet (config/read/snippet_check.hpp).
//
// Texts shown in a reason are in double quotes with backslash escapes, so a
// line break or escape sequence in a user's value cannot reach a terminal.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings/entries.hpp"

namespace marlinth::config {

inline constexpr size_t kHostNameMaxChars = 60;
inline constexpr size_t kHostGroupMaxChars = 40;
inline constexpr size_t kCommandMaxChars = 4096;
inline constexpr size_t kWorkspaceNameMaxChars = 40;
inline constexpr size_t kWorkspaceMaxTabs = 30;
inline constexpr size_t kTabMaxPanes = 8;
inline constexpr size_t kMcpNameMaxBytes = 60;
inline constexpr size_t kAiModelNameMaxBytes = 100;
inline constexpr size_t kShellIdMaxBytes = 200;
inline constexpr size_t kTriggerNameMaxBytes = 60;
inline constexpr size_t kTermMaxBytes = 64;

using Reason = std::optional<std::string>;

Reason check_profile(const Profile& profile);
Reason check_saved_host(const SavedHost& host);
Reason check_command(std::string_view folder, std::string_view command);
Reason check_workspace(const WorkspaceTemplate& workspace);
Reason check_mcp_server(const McpServer& server);
Reason check_ai_model(const AiModel& model);
Reason check_shell_entry(const ShellEntry& entry);
Reason check_trigger(const Trigger& trigger);

}  // namespace marlinth::config
