/*
 * Builds the client's two fixed texts and returns them; nothing is printed here. The help text is
 * three literals joined once and handed out as a view, so all callers share one string. The
 * version block is formatted anew at each call from the logging module's build facts, the system
 * description, the newest protocol number and two constants kept here.
 */
#include "cli/help_text.hpp"

#include <cctype>

#include <fmt/format.h>

#include "ipc/hello.hpp"
#include "logging/build_info.hpp"
#include "logging/crash_report.hpp"

namespace marlinth::cli {
namespace {

// The commands that drive panes; the usage text below holds their place.
constexpr std::string_view kControlLines =
    R"(  list [--plain]      List the panes in every window (--plain: tab-separated, for scripts)
  notify [--pane ID] [--title TITLE] MESSAGE...
                      Notify from a pane: it's marked for attention, and a desktop
                      notification shows when it's out of sight
  status [--pane ID] working|waiting|done|clear
                      Say what the agent in a pane is doing, for its tab and `list`
                      (from an agent's hooks; working and waiting end at the next prompt,
                      done when you type in the pane). Programs that say it themselves
                      with OSC 7501 (Claude Code does) need none
  send-text [--pane ID] [--paste] [--enter] TEXT...
                      Type TEXT into a pane (`-` reads it from standard input); --paste
                      pastes it, --enter presses Enter after it
  new-tab [--pane ID] [--cwd DIR] [--worktree BRANCH] [--shell ID | -- PROGRAM ARGS...]
                      Open a tab beside a pane, running PROGRAM or the shell with ID (as
                      `marlinth shells` lists them; else your default shell); prints the
                      new pane's ID. --worktree makes a git worktree for BRANCH beside the
                      repository DIR is in (a new branch from its HEAD, or the branch
                      there is) and opens the tab in it
  split [--pane ID] [--down] [--cwd DIR] [--worktree BRANCH] [--shell ID | -- PROGRAM ARGS...]
                      Split a pane, the new one on the right (--down: below); prints its ID
  focus [--pane ID]   Bring a pane forward and give it the keyboard

  A pane is named by the ID `marlinth list` shows. Inside a pane, $MARLINTH_SESSION names
  it, so --pane can be left out.
)";

// Ends right after the `Commands:` heading. The pane commands follow with no separator, so the
// last newline has to stay.
constexpr std::string_view kUsageBefore =
    R"(Usage: marlinth [command]
       mrn [command], the same for short, where no other command has that name (D136)

With no command: a new tab in this folder, beside this pane in Marlinth, else in a Marlinth
window (D137).

Commands:
)";

// Carries on the list after the pane commands, whose note on pane IDs therefore stands between
// `focus` and `shells`. Descriptions start after 22 characters, and nothing realigns them later.
constexpr std::string_view kUsageAfter =
    R"(  shells [--plain]    List the shells new tabs can start, with their IDs (D49)
  stop [--yes]        End every session and stop Marlinth's background processes (asks
                      first; for uninstalling)
  imgcat [FILE...]    Show images in the terminal (see `marlinth imgcat --help`)
  config              Read and change the config file (see `marlinth config --help`)
  theme               List the themes, or import another terminal's theme (see
                      `marlinth theme help`)
  shell-integration   Print the shell integration for bash, zsh, fish or powershell,
                      to load it by hand (Marlinth loads it into the shells it starts)
  terminfo            Print or install Marlinth's terminfo entry (see `marlinth terminfo
                      help`)
  ai                  The models AI features ask, and their keys (see `marlinth ai help`)
  mcp                 An MCP server for coding agents: panes, commands, output, and
                      commands to run once you approve (see `marlinth mcp help`)
  version             What build this is: version, channel, commit, date, system
  help                Show this
)";

// Shown with the profile on one line, as `x86_64-unknown-linux-gnu (release)`. Both are written
// out here, not taken from the build info.
constexpr std::string_view kTarget = "x86_64-unknown-linux-gnu";
constexpr std::string_view kProfile = "release";

}  // namespace

std::string_view help_text() {
  // Built at the first call and kept until the program exits, which keeps the returned view valid;
  // an ordinary local string would leave it dangling.
  static const std::string text =
      std::string(kUsageBefore) + std::string(kControlLines) + std::string(kUsageAfter);
  return text;
}

std::string version_block() {
  const auto& build = logging::kBuildInfo;
  std::string channel(build.channel);
  // Only the first letter is raised, so `stable` becomes `Stable`. An empty channel has no letter
  // to raise and stays empty.
  if (!channel.empty()) channel[0] = static_cast<char>(std::toupper(channel[0]));
  // Arguments fill the placeholders in order, a label and then its value; Target alone takes two
  // values. `Channel` has 7 characters, so `{:<11}` adds 4 spaces.
  return fmt::format(
      "Marlinth {}\n{:<11}{}\n{:<11}{}\n{:<11}{}\n{:<11}{} ({})\n{:<11}{}\n{:<11}{}\n",
      build.version, "Channel", channel, "Commit", build.commit, "Built",
      logging::build_date_text(), "Target", kTarget, kProfile, "System",
      logging::system_description(), "Protocol", ipc::PROTOCOL_NEWEST);
}

}  // namespace marlinth::cli
