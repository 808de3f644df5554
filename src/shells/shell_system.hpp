#pragma once
// How shell discovery and the cmd.exe launch look at the computer.
//
// Every look goes through one of eight operations, so that discovery for any
// platform (Windows included) runs and is tested against a made-up machine.
// Paths and texts are UTF-8. Nothing here fails: what cannot be read,
// resolved or run gives an empty answer. `run_output` may be called from
// several threads at once (discovery probes every bash file at the same time).
//
// `OsShellSystem` is the real machine. It holds no state; where the platform
// has no registry its two registry operations give nothing. Its child
// processes are bounded: each gets `kProbeDeadline`, then it is killed, and
// at most `kMaxProgramOutput` bytes of its output are kept.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlinth::shells {

// A registry value: text, or a 32-bit number.
using RegValue = std::variant<std::string, uint32_t>;

// A hanging wrapper named bash must not hang whoever lists the shells.
inline constexpr std::chrono::seconds kProbeDeadline{5};
// Version texts are a few lines; a program that prints more is not a shell
// we can rate, and its output must not fill our memory.
inline constexpr size_t kMaxProgramOutput = 1024 * 1024;
// The same bound for a text file read whole (/etc/shells, an fstab).
inline constexpr size_t kMaxTextFile = 1024 * 1024;

class ShellSystem {
 public:
  virtual ~ShellSystem() = default;

  // The variable's value; none when it is unset, empty or not UTF-8.
  virtual std::optional<std::string> env_var(std::string_view name) const = 0;
  // The path, links followed, names a regular file (permissions not looked at).
  virtual bool is_file(std::string_view path) const = 0;
  // The folder can be listed and holds at least one entry.
  virtual bool dir_has_entries(std::string_view path) const = 0;
  // The whole file as UTF-8; none on any failure, ill-formed UTF-8 included.
  virtual std::optional<std::string> read_text(std::string_view path) const = 0;
  // The absolute path with every link, "." and ".." resolved; none on failure.
  virtual std::optional<std::string> canonicalize(std::string_view path) const = 0;
  // The names of a registry key's immediate subkeys ("HKCU\..." or "HKLM\...").
  virtual std::vector<std::string> registry_subkeys(std::string_view key) const = 0;
  virtual std::optional<RegValue> registry_value(std::string_view key,
                                                 std::string_view name) const = 0;
  // The program's standard output (ill-formed UTF-8 replaced) when it exits
  // with status 0; standard input and error go to the null device.
  virtual std::optional<std::string> run_output(std::string_view program,
                                                std::span<const std::string> args) const = 0;
};

class OsShellSystem final : public ShellSystem {
 public:
  std::optional<std::string> env_var(std::string_view name) const override;
  bool is_file(std::string_view path) const override;
  bool dir_has_entries(std::string_view path) const override;
  std::optional<std::string> read_text(std::string_view path) const override;
  std::optional<std::string> canonicalize(std::string_view path) const override;
  std::vector<std::string> registry_subkeys(std::string_view key) const override;
  std::optional<RegValue> registry_value(std::string_view key,
                                         std::string_view name) const override;
  std::optional<std::string> run_output(std::string_view program,
                                        std::span<const std::string> args) const override;
};

}  // namespace marlinth::shells
