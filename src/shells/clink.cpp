/*
 * Looks for Clink in two stages, first through the registry's AutoRun values and then at fixed
 * install places. The AutoRun values that mention Clink are gathered once; their presence sets the
 * autorun flag whatever file they name. A value supplies the path only if its program is an
 * existing clink.bat, otherwise the install places are tried in order. The state can therefore
 * hold a path, the flag, or both.
 */
#include "shells/clink.hpp"

#include "base/ascii.hpp"
#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "shells/windows_paths.hpp"

namespace marlinth::shells {
namespace {

constexpr std::string_view kAutoRunKeys[] = {
    "HKCU\\Software\\Microsoft\\Command Processor",
    "HKLM\\SOFTWARE\\Microsoft\\Command Processor",
};

struct InstallLocation {
  std::string_view variable;
  std::string_view relative;
};
// Searched from top to bottom, and the first existing file wins, so the order is a preference.
constexpr InstallLocation kInstallLocations[] = {
    {"ProgramFiles(x86)", "clink\\clink.bat"},
    {"ProgramFiles", "clink\\clink.bat"},
    {"LOCALAPPDATA", "Programs\\clink\\clink.bat"},
    {"USERPROFILE", "scoop\\apps\\clink\\current\\clink.bat"},
};

// Compares only the end of the path, without ASCII case, so "C:\Tools\Clink.BAT" matches.
bool names_clink_bat(std::string_view program) {
  constexpr std::string_view kFile = "clink.bat";
  return program.size() >= kFile.size() &&
         base::lower_ascii(program.substr(program.size() - kFile.size())) == kFile;
}

}  // namespace

bool mentions_clink(std::string_view text) {
  return base::lower_ascii(text).find("clink") != std::string::npos;
}

std::vector<std::string> clink_autoruns(const ShellSystem& system) {
  std::vector<std::string> found;
  for (auto key : kAutoRunKeys) {
    auto value = system.registry_value(key, "AutoRun");
    if (!value) continue;
    // A value of another registry type than text is passed over.
    if (const auto* text = std::get_if<std::string>(&*value); text && mentions_clink(*text))
      found.push_back(*text);
  }
  return found;
}

std::string_view autorun_program(std::string_view value) {
  value = base::trim_white_space(value);
  if (value.starts_with('"')) {
    value.remove_prefix(1);
    // The quotes keep a path with spaces whole: "C:\Program Files\clink\clink.bat" inject gives
    // the path without the quotes or the argument.
    return value.substr(0, value.find('"'));
  }
  size_t pos = 0;
  while (pos < value.size()) {
    size_t next = pos;
    // pos moves on only after a character proves not to be white space, so the cut falls before
    // the space and never inside a multi-byte character.
    if (base::is_white_space(base::next_char(value, next))) break;
    pos = next;
  }
  return value.substr(0, pos);
}

std::optional<ClinkState> detect_clink(const ShellSystem& system) {
  const auto autoruns = clink_autoruns(system);
  for (const auto& value : autoruns) {
    auto program = autorun_program(value);
    if (program.empty() || !names_clink_bat(program)) continue;
    if (system.is_file(program)) return ClinkState{std::string(program), true};
  }
  const bool autorun = !autoruns.empty();
  for (const auto& location : kInstallLocations) {
    auto base = system.env_var(location.variable);
    if (!base) continue;
    std::string path = join_windows_path(*base, location.relative);
    if (system.is_file(path)) return ClinkState{std::move(path), autorun};
  }
  // AutoRun mentions Clink but no clink.bat was found, for instance when it starts another file.
  if (autorun) return ClinkState{std::nullopt, true};
  return std::nullopt;
}

}  // namespace marlinth::shells
