#pragma once
// A private tmux server for one test: its own socket folder (TMUX_TMPDIR) in
// a temporary folder that is also the HOME of its panes' shells (so no
// user's shell start-up files run in them), its own -L name, no
// configuration file. The test runs
// tmux's own client against it to drive it and to read its state, and starts
// the control-mode client in a pty through `control_client`. The server is
// killed when the object goes.

#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "session/program_command.hpp"
#include "session/tmux/tmux_lines.hpp"
#include "support/text_files.hpp"

namespace marlinth::session::testing {

// Feeds one piece of a control stream as a session does: once control mode
// has ended, later pieces are the terminal's, so they join the passthrough.
inline void feed_like_a_session(tmux::ControlParser& parser, std::string_view piece,
                                std::vector<tmux::ControlLine>& lines) {
  if (parser.finished) {
    std::get<tmux::control_line::Passthrough>(lines.back()).bytes.append(piece);
    return;
  }
  for (auto& line : tmux::parse_control_line(parser, piece)) lines.push_back(std::move(line));
}

class TmuxServer {
 public:
  TmuxServer() = default;
  ~TmuxServer() { run({"kill-server"}); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // tmux's own client on this server: its standard output, or none when it
  // failed.
  std::optional<std::string> run(const std::vector<std::string>& args) const {
    std::vector<std::string> all = base_args();
    all.insert(all.end(), args.begin(), args.end());
    test_support::ChildProcess tmux(
        "tmux", all, {{"TMUX_TMPDIR", folder_.path().string()}, {"HOME", folder_.path().string()}});
    std::string out;
    while (auto line = tmux.read_line()) out += *line + "\n";
    if (tmux.wait_exit() != 0) return std::nullopt;
    return out;
  }

  // `tmux -CC new-session -x 80 -y 24` on this server, as a session starts it.
  ProgramCommand control_client() const {
    ProgramCommand command;
    command.program = "tmux";
    command.args = base_args();
    command.args.insert(command.args.end(), {"-CC", "new-session", "-x", "80", "-y", "24"});
    set_env(command, "TMUX_TMPDIR", folder_.path().string());
    set_env(command, "HOME", folder_.path().string());
    remove_env(command, "TMUX");
    return command;
  }

  std::vector<std::string> base_args() const { return {"-L", "marlinth-test", "-f", "/dev/null"}; }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  test_support::TempFolder folder_{"marlinth-tmux"};
};

}  // namespace marlinth::session::testing
