/*
 * Keeps environment edits as an ordered list and turns them into real entries only in
 * program_environment, so an edit's place in the list settles conflicts. Lookups scan from the
 * back and stop at the first match, while the final pass runs from the front. add_to_path works on
 * the same list: it finds the PATH in force, extends it and appends the result as one more change.
 */
#include "session/program_command.hpp"

#include <unistd.h>  // environ

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "shells/login_shell.hpp"

namespace marlinth::session {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Component by component, so "/a/b/" and "/a//b" name the same folder.
bool same_folder(std::string_view a, std::string_view b) {
  auto components = [](std::string_view path) {
    std::vector<std::string> out;
    for (const auto& part : std::filesystem::path(path)) {
      std::string text = part.string();
      // Iterating a path that ends in a slash yields a last empty component; dropping it makes
      // "/a/b/" equal to "/a/b". The comparison is textual, so "/a/./b" stays different and links
      // are not followed.
      if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
  };
  return components(a) == components(b);
}

std::string_view entry_name(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

}  // namespace

ProgramCommand login_shell_command() {
  ProgramCommand command;
  command.program = shells::login_shell().value_or("/bin/sh");
  return command;
}

void set_env(ProgramCommand& command, std::string name, std::string value) {
  command.env.push_back({std::move(name), std::move(value)});
}

void remove_env(ProgramCommand& command, std::string name) {
  command.env.push_back({std::move(name), std::nullopt});
}

void default_env(ProgramCommand& command, std::string name, std::string value) {
  // A second default for the same name lands before the first one, so the default added first
  // wins.
  command.env.insert(command.env.begin(), {std::move(name), std::move(value)});
}

EnvLookup program_env(const ProgramCommand& command, std::string_view name) {
  for (auto it = command.env.rbegin(); it != command.env.rend(); ++it) {
    if (it->name != name) continue;
    if (!it->value) return {EnvLookup::Kind::Removed, {}};
    return {EnvLookup::Kind::Set, *it->value};
  }
  return {};
}

ProgramCommand set_program_args(ProgramCommand command, std::vector<std::string> args) {
  command.args = std::move(args);
  return command;
}

ProgramCommand add_to_path(ProgramCommand command, std::string_view folder) {
  std::optional<std::string> path;
  auto last = std::find_if(command.env.rbegin(), command.env.rend(), [](const EnvChange& change) {
    return equal_ignoring_ascii_case(change.name, "path");
  });
  if (last != command.env.rend()) {
    // A removal as the last PATH change leaves `path` without a value, so the host's own PATH is
    // not consulted and the folder becomes the only entry.
    path = last->value;
  } else if (const char* own = std::getenv("PATH")) {
    path = own;
  }
  std::vector<std::string> folders;
  if (path) {
    std::string_view rest = *path;
    for (;;) {
      size_t colon = rest.find(':');
      // Empty entries are kept: "/bin::/usr/bin" splits into "/bin", "" and "/usr/bin" and joins
      // back unchanged.
      folders.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& entry : folders)
    if (same_folder(entry, folder)) return command;
  if (folder.find(':') != std::string_view::npos) return command;
  folders.emplace_back(folder);
  std::string joined;
  for (size_t i = 0; i < folders.size(); ++i) joined += (i ? ":" : "") + folders[i];
  set_env(command, "PATH", std::move(joined));
  return command;
}

std::vector<std::string> program_environment(const ProgramCommand& command,
                                             const std::vector<std::string>& base) {
  std::vector<std::string> out = base;
  for (const auto& change : command.env) {
    // Erasing first also clears duplicate entries of the name from `base`. With base A=1, B=2 and
    // a change setting A to 3, the result is B=2, A=3.
    std::erase_if(out, [&](const std::string& entry) { return entry_name(entry) == change.name; });
    if (change.value) out.push_back(change.name + "=" + *change.value);
  }
  return out;
}

std::vector<std::string> own_environment() {
  std::vector<std::string> out;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    out.emplace_back(*entry);
  return out;
}

}  // namespace marlinth::session
