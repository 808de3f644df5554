#include "cli/terminfo_install.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/file_lock.hpp"
#include "base/read_file.hpp"
#include "base/unique_fd.hpp"
#include "base/write_all.hpp"
#include "cli/cli_error.hpp"
#include "cli/ssh_rules.hpp"
#include "config/load/locations.hpp"
#include "shells/fed_program.hpp"
#include "shells/terminfo_entry.hpp"

namespace marlinth::cli {
namespace {

constexpr std::string_view kHostsFile = "terminfo-hosts";
// Run by the remote user's shell: "~" is their home there.
constexpr std::string_view kRemoteInstall = "mkdir -p ~/.terminfo && tic -x -o ~/.terminfo -";
// A host line is a short USER@HOST:PORT; this is over a hundred thousand of
// them. A larger file is not read (as an unreadable one): its hosts count as
// new, which costs an install, never a wrong TERM.
constexpr size_t kMaxHostsFileBytes = 16 << 20;

base::Error system_error(const std::error_code& code) {
  return base::os_error(code.value());
}

base::Error failure_of(const shells::FedFailure& failure, CliError starting) {
  if (failure.stage == shells::FedFailure::Stage::Start)
    return cli_error(starting).because(base::os_error(failure.errnum));
  return base::os_error(failure.errnum);
}

[[nodiscard]] base::Status record_host(std::string_view key) {
  const auto state = config::state_dir();
  if (!state) return std::unexpected(cli_error(CliError::NoStateFolder));
  std::error_code code;
  std::filesystem::create_directories(*state, code);
  if (code) return std::unexpected(system_error(code));
  const auto path = *state / kHostsFile;
  // Appends of one write each land whole on their own; the lock is what
  // every writer of a settings or state file takes, so none ever writes
  // between another's read and write.
  auto lock = base::lock_file(path);
  if (!lock) return std::unexpected(std::move(lock.error()));
  base::UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!file) return std::unexpected(base::os_error(errno));
  // One write, so the line lands whole even when two installs append at once.
  std::string line(key);
  line.push_back('\n');
  if (!base::write_all(file.get(), line)) return std::unexpected(base::os_error(errno));
  return {};
}

}  // namespace

base::Result<std::filesystem::path> install_terminfo_here() {
  // An empty HOME would put the entry under the working folder.
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::unexpected(cli_error(CliError::NoHomeFolder));
  const auto folder = std::filesystem::path(home) / ".terminfo";
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  // A file in the folder's place is no error to create_directories.
  if (!code && !std::filesystem::is_directory(folder, code))
    code = std::make_error_code(std::errc::not_a_directory);
  if (code)
    return std::unexpected(
        cli_error(CliError::Creating, folder.string()).because(system_error(code)));

  const std::vector<std::string> args{"-x", "-o", folder.string(), "-"};
  const auto ran = shells::run_fed({.program = "tic",
                                    .args = args,
                                    .input = shells::terminfo_entry(),
                                    .deadline = kLocalTicDeadline});
  if (!ran) return std::unexpected(failure_of(ran.error(), CliError::RunningTic));
  switch (*ran) {
    case shells::FedEnd::Succeeded:
      return folder;
    case shells::FedEnd::Failed:
      return std::unexpected(cli_error(CliError::TicFailed));
    case shells::FedEnd::TimedOut:
      return std::unexpected(
          cli_error(CliError::TicFailed)
              .because(cli_error(CliError::DidNotFinish, kLocalTicDeadline.count())));
  }
  return std::unexpected(cli_error(CliError::TicFailed));
}

base::Status install_terminfo_over_ssh(std::span<const std::string> ssh_args,
                                       std::string_view key) {
  std::vector<std::string> args(ssh_args.begin(), ssh_args.end());
  args.emplace_back(kRemoteInstall);
  const auto ran = shells::run_fed({.program = "ssh",
                                    .args = args,
                                    .input = shells::terminfo_entry(),
                                    .output = shells::FedProgram::Output::Null,
                                    .deadline = kRemoteInstallDeadline});
  if (!ran) return std::unexpected(failure_of(ran.error(), CliError::RunningSsh));
  switch (*ran) {
    case shells::FedEnd::Succeeded:
      return record_host(key);
    case shells::FedEnd::Failed:
      return std::unexpected(cli_error(CliError::InstallFailed, key));
    case shells::FedEnd::TimedOut:
      return std::unexpected(
          cli_error(CliError::InstallFailed, key)
              .because(cli_error(CliError::DidNotFinish, kRemoteInstallDeadline.count())));
  }
  return std::unexpected(cli_error(CliError::InstallFailed, key));
}

std::vector<std::string> known_terminfo_hosts() {
  const auto state = config::state_dir();
  if (!state) return {};
  const auto text = base::read_regular_file(*state / kHostsFile, kMaxHostsFileBytes);
  if (!text) return {};
  std::vector<std::string> hosts;
  for (std::string_view line : terminfo_host_lines(*text)) hosts.emplace_back(line);
  return hosts;
}

}  // namespace marlinth::cli
