// `marlinth ssh-term -- SSH-ARGS...`: the TERM an ssh connection gets, asked
// by the shell integration before every ssh typed in a Marlinth pane. It
// prints "marlinth" when the host has Marlinth's terminfo entry (installing it
// first when the settings ask for that) and "xterm-256color" otherwise. It
// never fails: problems are warnings on standard error, and the connection
// then gets xterm-256color.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/ssh_rules.hpp"
#include "cli/terminfo_install.hpp"
#include "config/load/loader.hpp"
#include "config/load/locations.hpp"
#include "shells/child_output.hpp"
#include "shells/terminfo_entry.hpp"

namespace marlinth::cli {
namespace {

// `ssh -G` only reads configuration files; it answers at once unless a Match
// exec hangs, which must not hold up the user's ssh for long.
constexpr std::chrono::seconds kSshConfigDeadline{10};
// Its output is a few KiB: one line per configuration keyword.
constexpr size_t kMaxSshConfigOutput = 1 << 20;

struct TerminfoSettings {
  bool install = false;
  std::vector<std::string> skip;
};

[[nodiscard]] base::Result<TerminfoSettings> terminfo_settings() {
  const auto path = config::config_path();
  if (!path) return std::unexpected(cli_error(CliError::NoConfigHome));
  const auto loaded =
      config::load_config({*path, config::PolicySource::system(), config::SafeMode::Off});
  const auto& terminal = loaded.config.terminal;
  return TerminfoSettings{terminal.ssh_terminfo == config::SshTerminfo::Install,
                          terminal.ssh_terminfo_skip};
}

// USER@HOST:PORT as `ssh -G` resolves the connection.
[[nodiscard]] base::Result<std::string> connection_key(const std::vector<std::string>& connection) {
  std::vector<std::string> args{"-G"};
  args.insert(args.end(), connection.begin(), connection.end());
  const auto ran = shells::run_for_output("ssh", args, {kSshConfigDeadline, kMaxSshConfigOutput});
  if (!ran)
    return std::unexpected(cli_error(CliError::RunningSshConfig).because(base::os_error(errno)));
  if (ran->timed_out)
    return std::unexpected(
        cli_error(CliError::RunningSshConfig)
            .because(cli_error(CliError::DidNotFinish, kSshConfigDeadline.count())));
  const std::string output = base::utf8_lossy(ran->output);
  const auto host = ssh_config_value(output, "hostname");
  if (!host) return std::unexpected(cli_error(CliError::SshNamedNoHost));
  const auto user = ssh_config_value(output, "user").value_or("");
  const auto port = ssh_config_value(output, "port").value_or("22");
  return std::string(user) + "@" + std::string(*host) + ":" + std::string(port);
}

bool skipped(const std::vector<std::string>& patterns, std::string_view key) {
  const std::string_view host_port = key.substr(key.rfind('@') + 1);
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return glob_match(pattern, host_port); });
}

std::string_view warned(const base::Error& error) {
  write_err("marlinth: " + error.chain() + "\n");
  return shells::kDefaultTerm;
}

std::string_view term_for(const std::vector<std::string>& connection) {
  const auto settings = terminfo_settings();
  if (!settings) return warned(settings.error());
  const std::vector<std::string> known = known_terminfo_hosts();
  if (known.empty() && !settings->install) return shells::kDefaultTerm;

  const auto key = connection_key(connection);
  if (!key) return warned(key.error());
  if (std::find(known.begin(), known.end(), *key) != known.end()) return shells::kOwnTerm;
  if (skipped(settings->skip, *key) || !settings->install) return shells::kDefaultTerm;

  write_err("marlinth: installing Marlinth's terminfo entry on " + *key + "\u2026\n");
  if (auto installed = install_terminfo_over_ssh(connection, *key); !installed) {
    write_err("marlinth: " + installed.error().chain() + "; using " +
              std::string(shells::kDefaultTerm) + "\n");
    return shells::kDefaultTerm;
  }
  return shells::kOwnTerm;
}

[[nodiscard]] CommandResult run_ssh_term(Args args) {
  const auto connection = ssh_connection(args);
  const std::string_view term = connection ? term_for(connection->args) : shells::kDefaultTerm;
  // Nothing is left to report a failed write to: the script falls back on
  // xterm-256color when this prints nothing.
  (void)write_out(std::string(term) + "\n");
  return 0;
}

}  // namespace

Command ssh_term_command() {
  return Command{{"ssh-term"}, run_ssh_term};
}

}  // namespace marlinth::cli
