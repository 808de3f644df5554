/*
 * Builds the final list of shells from discovery's result and the settings' entries, and rates how
 * far integration works in each command line. list_shells settles first whether Clink is ready,
 * since both the new rating of cmd and the entries applied after it depend on that. Ratings and
 * lookups by program go through the base name, while entries find their shell by ID.
 */
#include "shells/shell_list.hpp"

#include <stdlib.h>

#include <algorithm>

#include "base/ascii.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "shells/program_name.hpp"

namespace marlinth::shells {
namespace {

// Auto counts only a Clink that starts by autorun; Inject is also content with a clink.bat.
// Without a Clink found, no mode is ready.
bool clink_ready_for(const std::optional<ClinkState>& clink, CmdClink mode) {
  if (!clink) return false;
  switch (mode) {
    case CmdClink::Auto:
      return clink->autorun;
    case CmdClink::Inject:
      return clink->clink_bat.has_value() || clink->autorun;
    case CmdClink::Off:
      return false;
  }
  return false;
}

bool every_arg_in(std::span<const std::string> args,
                  std::initializer_list<std::string_view> allowed) {
  return std::ranges::all_of(args, [&](const std::string& arg) {
    return std::ranges::any_of(
        allowed, [&](std::string_view word) { return base::equal_ignoring_ascii_case(arg, word); });
  });
}

// Changes the shell with the entry's key in place, or appends a new one. Empty fields of the entry
// leave the shell's values alone, so an entry with just an ID and a folder changes the folder and
// sets `hidden` from `hide`.
void apply_entry(std::vector<Shell>& shells, const config::ShellEntry& entry, bool clink_ready) {
  const std::string key = entry.id.empty() ? shell_id_from_name(entry.name) : entry.id;
  if (key.empty()) return;
  auto found = std::ranges::find(shells, key, &Shell::id);
  if (found == shells.end()) {
    // An unknown key without a command gives nothing to start, so no shell is added.
    if (entry.command.empty()) return;
    Shell added;
    added.id = key;
    added.name = key;
    shells.push_back(std::move(added));
    // push_back may move the elements, so the iterator is taken anew.
    found = shells.end() - 1;
  }
  Shell& shell = *found;
  if (!entry.name.empty()) shell.name = entry.name;
  if (!entry.command.empty()) {
    shell.program = entry.command.front();
    shell.args.assign(entry.command.begin() + 1, entry.command.end());
    // A new command replaces program and arguments together; the init text and the rating belonged
    // to the old command line and must not outlive it.
    shell.init.reset();
    shell.integration = integration_level(shell.program, shell.args, clink_ready);
  }
  if (!entry.folder.empty()) shell.folder = entry.folder;
  // Variables merge: the entry's value wins for a name already present, and the others stay.
  for (const auto& [name, value] : entry.env) shell.env[name] = value;
  shell.hidden = entry.hide;
}

std::optional<std::string> resolved(std::string_view path) {
  char* real = ::realpath(std::string(path).c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out(real);
  ::free(real);
  return out;
}

}  // namespace

std::string_view integration_word(IntegrationLevel level) {
  switch (level) {
    case IntegrationLevel::Full:
      return "Full";
    case IntegrationLevel::Partial:
      return "Partial";
    case IntegrationLevel::None:
      return "None";
  }
  return "None";
}

std::vector<Shell> list_shells(const Discovery& discovery,
                               std::span<const config::ShellEntry> entries, CmdClink cmd_clink) {
  const bool clink_ready = clink_ready_for(discovery.clink, cmd_clink);
  std::vector<Shell> shells = discovery.discovered;
  for (auto& shell : shells) {
    if (shell_base_name(shell.program) == "cmd")
      shell.integration = integration_level(shell.program, shell.args, clink_ready);
  }
  // Entries apply in order, so a later one with the same key builds on the result of the earlier
  // one.
  for (const auto& entry : entries) apply_entry(shells, entry, clink_ready);
  return shells;
}

// "Git  Bash!" becomes "git-bash": the first space adds "-", the second finds one already there,
// and the "-" from "!" is removed at the end.
std::string shell_id_from_name(std::string_view name) {
  std::u32string id;
  for (size_t pos = 0; pos < name.size();) {
    const char32_t c = base::next_char(name, pos);
    if (base::is_alphabetic(c) || base::is_numeric(c)) {
      base::append_lowercase(id, c);
    } else if (!id.empty() && id.back() != U'-') {
      id.push_back(U'-');
    }
  }
  while (!id.empty() && id.back() == U'-') id.pop_back();
  std::string out;
  for (char32_t c : id) base::append_utf8(out, c);
  return out;
}

// No arguments at all pass the test, as does bash with {"-l"}; bash with {"-c", "ls"} gets None,
// since a single unlisted argument is enough. nu and wsl are Full whatever their arguments, and
// cmd depends on Clink alone.
IntegrationLevel integration_level(std::string_view program, std::span<const std::string> args,
                                   bool clink_ready) {
  using enum IntegrationLevel;
  const std::string name = shell_base_name(program);
  if (name == "nu" || name == "wsl") return Full;
  if (name == "zsh" || name == "fish")
    return every_arg_in(args, {"-l", "--login", "-i", "--interactive"}) ? Full : None;
  if (name == "bash") return every_arg_in(args, {"-l", "--login", "-i"}) ? Full : None;
  if (name == "pwsh" || name == "powershell")
    return every_arg_in(args, {"-NoLogo", "-NoProfile", "-nop", "-Login", "-l"}) ? Full : None;
  if (name == "cmd") return clink_ready ? Full : Partial;
  return None;
}

std::string shell_base_name(std::string_view program) {
  return program_name(program);
}

std::optional<Shell> find_default_shell(std::span<const Shell> shells, ShellPlatform platform,
                                        std::optional<std::string_view> shell_path) {
  if (platform == ShellPlatform::Windows) {
    for (std::string_view id : {"pwsh", "powershell", "cmd"}) {
      auto found = std::ranges::find(shells, id, &Shell::id);
      if (found != shells.end()) return *found;
    }
    return std::nullopt;
  }
  if (!shell_path) return std::nullopt;
  // The path as written is tried before links are resolved, so an exact match wins over an earlier
  // shell that merely leads to the same file.
  auto exact = std::ranges::find(shells, *shell_path, &Shell::program);
  if (exact != shells.end()) return *exact;
  const auto wanted = resolved(*shell_path);
  if (!wanted) return std::nullopt;
  for (const auto& shell : shells) {
    // `wanted` holds a value here, so a program that cannot be resolved, which gives none, never
    // compares equal.
    if (resolved(shell.program) == wanted) return shell;
  }
  return std::nullopt;
}

}  // namespace marlinth::shells
