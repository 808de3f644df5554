// The shell integration's outside input: a bash version text, a cmd PROMPT,
// and whole launches (program, arguments and environment from the input)
// through load_shell_integration with a made-up Windows machine. None may
// crash, and no launch may add an environment change whose name is empty or
// holds "=" or NUL, or a value holding NUL.
//
// Input: lines. The first is the program, the second the current PROMPT,
// lines starting with "=" set a variable of the launch ("=NAME=VALUE"), the
// rest are arguments. The first byte picks the options.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "session/shell_integration.hpp"
#include "shells/bash_version.hpp"
#include "shells/cmd_prompt.hpp"

using namespace marlinth;

namespace {

class NoWindows : public shells::ShellSystem {
 public:
  std::optional<std::string> env_var(std::string_view) const override { return std::nullopt; }
  bool is_file(std::string_view) const override { return true; }
  bool dir_has_entries(std::string_view) const override { return false; }
  std::optional<std::string> read_text(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> canonicalize(std::string_view) const override { return std::nullopt; }
  std::vector<std::string> registry_subkeys(std::string_view) const override { return {}; }
  std::optional<shells::RegValue> registry_value(std::string_view key,
                                                 std::string_view) const override {
    if (key.starts_with("HKCU")) return shells::RegValue(autorun);
    return std::nullopt;
  }
  std::optional<std::string> run_output(std::string_view,
                                        std::span<const std::string>) const override {
    return std::nullopt;
  }
  std::string autorun;
};

bool bad_change(const session::EnvChange& change) {
  return change.name.empty() ||
         change.name.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
         (change.value && change.value->find('\0') != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char runtime[] = "/tmp/mrn-fuzz-run-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  ::unsetenv("MARLINTH_INSTANCE");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)shells::bash_major_version(input);
  if (shells::strip_prompt_marks(input).size() > std::max<size_t>(size, 4)) std::abort();
  if (size == 0) return 0;

  const uint8_t mode = data[0];
  input.remove_prefix(1);
  // Programs, arguments and the environment come from C strings: none can
  // hold a NUL byte.
  if (input.find('\0') != std::string_view::npos) return 0;
  session::ProgramCommand command;
  NoWindows windows;
  size_t line_number = 0;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string line(input.substr(0, end));
    if (line_number == 0) {
      command.program = line;
    } else if (line_number == 1) {
      windows.autorun = line;
      session::set_env(command, "PROMPT", line);
    } else if (line.starts_with('=') && line.find('=', 1) != std::string::npos) {
      const size_t equals = line.find('=', 1);
      session::set_env(command, line.substr(1, equals - 1), line.substr(equals + 1));
    } else {
      command.args.push_back(line);
    }
    ++line_number;
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  // A bash probe would start a process per input: the fuzzed launches are
  // the others, and bash's argument rules come first in its launch anyway.
  if (command.program.find("bash") != std::string::npos) return 0;
  const size_t before = command.env.size();
  session::LaunchOptions options;
  if (mode & 1) options.shell_id = "wsl:" + command.program.substr(0, 8);
  if (mode & 2) options.init = "init";
  options.cmd_clink = static_cast<shells::CmdClink>((mode >> 2) % 3);
  options.integration =
      (mode & 0x40) ? session::ShellIntegration::On : session::ShellIntegration::Off;
  auto result = session::load_shell_integration(std::move(command), options, windows);
  for (size_t i = before; i < result.command.env.size(); ++i)
    if (bad_change(result.command.env[i])) std::abort();
  return 0;
}
