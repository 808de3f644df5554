/*
 * Checks entry texts against length limits, allowed characters and a few formats, and words the
 * first broken rule as a message for the user. The predicates in the unnamed namespace answer yes
 * or no; the check functions call them in a fixed order and turn a failure into a reason.
 * check_workspace hands its folders and commands to check_command, and the MCP server and shell
 * judges share check_env and starts_without_program. No state is kept between calls.
 */
#include "config/load/entry_checks.hpp"

#include <fmt/format.h>

#include <vector>

#include "base/hex_digit.hpp"
#include "base/quote.hpp"
#include "config/load/text_rules.hpp"

#include "base/trim.hpp"
#include "config/settings/value_types.hpp"

namespace marlinth::config {
namespace {

// Takes "#" and exactly six hex digits, so the short form "#fff" is refused.
bool is_color(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (char c : text.substr(1)) {
    if (!base::is_hex_digit(c)) return false;
  }
  return true;
}

// An empty text passes, as the loop finds nothing to refuse.
bool is_term_name(std::string_view text) {
  if (text.size() > kTermMaxBytes) return false;
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '+' && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

// Splits at every ":" outside square brackets; a part in brackets loses them,
// so a bracketed IPv6 address stays one part.
std::vector<std::string_view> forward_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  bool bracketed = false;
  // The loop runs one step past the last byte so that the final part is pushed too: "80:" gives
  // "80" and "", and an empty text gives one empty part. "[::1]:8080:db:5432" gives "::1", "8080",
  // "db" and "5432".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size()) {
      if (text[i] == '[') bracketed = true;
      if (text[i] == ']') bracketed = false;
      if (text[i] != ':' || bracketed) continue;
    }
    std::string_view part = text.substr(start, i - start);
    if (part.size() >= 2 && part.front() == '[' && part.back() == ']') {
      part = part.substr(1, part.size() - 2);
    }
    parts.push_back(part);
    start = i + 1;
  }
  return parts;
}

// One leading + is allowed. The length limit comes before the sum, so number is at most 99999 and
// cannot overflow. Leading zeros use up digits: "00080" is port 80, but "000080" is refused.
bool is_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 5) return false;
  unsigned number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number >= 1 && number <= 65535;
}

bool is_local_forward(std::string_view text) {
  if (!is_one_word(text)) return false;
  const auto parts = forward_parts(text);
  if (parts.size() != 3 && parts.size() != 4) return false;
  // Counts from the end: with three parts the listening port is at index 0, with four it is at 1,
  // behind the address to listen on. That address is not examined, so ":8080:localhost:80" passes
  // with an empty one.
  const size_t first = parts.size() - 3;
  return is_port(parts[first]) && !parts[first + 1].empty() && is_port(parts[first + 2]);
}

Reason check_env(const TextMap& env) {
  for (const auto& [name, value] : env) {
    // Environment strings have the form NAME=value and end at a null byte, so either character
    // inside a name would change which variable is set.
    if (name.empty() || name.find('=') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      return fmt::format("env can't set a variable called {}", base::quoted(name));
    }
  }
  return std::nullopt;
}

// An empty list passes, since an entry may leave its command out; a list whose first word is blank
// does not.
bool starts_without_program(const std::vector<std::string>& command) {
  return !command.empty() && is_blank(command.front());
}

}  // namespace

Reason check_profile(const Profile& profile) {
  // An empty background means none was given and skips the color rule.
  if (!profile.background.empty() && !is_color(profile.background)) {
    return fmt::format("background must be a color like \"#2a1414\", not {}",
                       base::quoted(profile.background));
  }
  if (!is_term_name(profile.term)) {
    return fmt::format("term must be a terminfo name, not {}", base::quoted(profile.term));
  }
  return std::nullopt;
}

Reason check_saved_host(const SavedHost& host) {
  if (host.name.empty()) return "needs a name";
  // This limit is measured with char_count, while the server, model and shell id limits below
  // compare size(), which is bytes.
  if (char_count(host.name) > kHostNameMaxChars || !is_one_word(host.name)) {
    return fmt::format("name can't be {}: one word, not starting with -", base::quoted(host.name));
  }
  if (!host.address.empty() && !is_one_word(host.address)) {
    return fmt::format("address can't be {}: one word, like user@host", base::quoted(host.address));
  }
  if (!host.jump.empty() && !is_one_word(host.jump)) {
    return fmt::format("jump can't be {}: hosts separated by commas, like user@gateway",
                       base::quoted(host.jump));
  }
  // One bad forward rejects the whole host, not just that forward.
  for (const std::string& forward : host.forwards) {
    if (!is_local_forward(forward)) {
      return fmt::format(
          "forward {} isn't like 8080:localhost:80 (a port here, then a host and port there)",
          base::quoted(forward));
    }
  }
  if (has_control_char(host.folder)) {
    return fmt::format("folder can't be {}", base::quoted(host.folder));
  }
  if (char_count(host.group) > kHostGroupMaxChars || has_control_char(host.group)) {
    return fmt::format("group can't be {}", base::quoted(host.group));
  }
  return std::nullopt;
}

Reason check_command(std::string_view folder, std::string_view command) {
  if (has_control_char(folder)) return fmt::format("folder can't be {}", base::quoted(folder));
  // The limit itself is allowed: 4096 characters pass and 4097 do not.
  if (char_count(command) > kCommandMaxChars) {
    return fmt::format("a command is longer than {} characters", kCommandMaxChars);
  }
  if (has_control_char(command)) return "a command has control characters or more than one line";
  return std::nullopt;
}

Reason check_workspace(const WorkspaceTemplate& workspace) {
  // The rules apply to the trimmed name, so "  dev  " counts as three characters and a name of
  // blanks counts as missing; the message still quotes the name as written.
  const std::string_view name = base::trim_white_space(workspace.name);
  if (name.empty()) return "needs a name";
  if (char_count(name) > kWorkspaceNameMaxChars || has_control_char(name)) {
    return fmt::format("name can't be {}", base::quoted(workspace.name));
  }
  if (workspace.tabs.size() > kWorkspaceMaxTabs) {
    return fmt::format("has more than {} tabs", kWorkspaceMaxTabs);
  }
  // A workspace has a folder but no command of its own, so an empty command is passed and only the
  // folder can fail.
  if (auto reason = check_command(workspace.folder, "")) return reason;
  for (const TemplateTab& tab : workspace.tabs) {
    if (auto reason = check_command(tab.folder, tab.command)) return reason;
    // Counts the panes of this tab alone; there is no limit on the sum over all tabs.
    if (tab.panes.size() > kTabMaxPanes) {
      return fmt::format("a tab has more than {} panes beside it", kTabMaxPanes);
    }
    for (const TemplatePane& pane : tab.panes) {
      if (auto reason = check_command(pane.folder, pane.command)) return reason;
    }
  }
  return std::nullopt;
}

Reason check_mcp_server(const McpServer& server) {
  if (is_blank(server.name)) return "needs a name";
  if (server.name.size() > kMcpNameMaxBytes || has_control_char(server.name)) {
    return fmt::format("name can't be {}", base::quoted(server.name));
  }
  if (starts_without_program(server.command)) return "command must start with a program";
  return check_env(server.env);
}

Reason check_ai_model(const AiModel& model) {
  if (is_blank(model.name)) return "needs a name";
  if (model.name.size() > kAiModelNameMaxBytes || has_control_char(model.name)) {
    return fmt::format("name can't be {}", base::quoted(model.name));
  }
  const std::string_view endpoint = base::trim_white_space(model.endpoint);
  if (!endpoint.empty() && !endpoint.starts_with("https://") && !endpoint.starts_with("http://")) {
    return fmt::format("endpoint must be a web address starting with https:// or http://, not {}",
                       base::quoted(endpoint));
  }
  // Other providers may leave the endpoint out; this one is refused without it, also when the
  // endpoint held only blanks.
  if (endpoint.empty() && model.provider == AiProvider::OpenaiCompatible) {
    return "an openai-compatible model needs an endpoint, like \"http://localhost:11434/v1\"";
  }
  return std::nullopt;
}

Reason check_shell_entry(const ShellEntry& entry) {
  // Either one is enough: an entry with only an id passes, and so does one with only a name.
  if (entry.id.empty() && is_blank(entry.name)) return "needs an id or a name";
  if (entry.id.size() > kShellIdMaxBytes || has_control_char(entry.id)) {
    return fmt::format("id can't be {}", base::quoted(entry.id));
  }
  if (starts_without_program(entry.command)) return "command must start with a program";
  return check_env(entry.env);
}

}  // namespace marlinth::config
