#pragma once
// What the test application knows about its panes' commands, read from a
// JSON file named with --script: the commands it lists for every pane, the
// output of each, and how its user answers a proposed command.
//
//   {"commands": [{"id": 7, "command": "make", "exit_code": 2, "running": false,
//                  "started": 1000, "finished": 3500}],
//    "outputs": [{"command": 7, "text": "make: *** [all] Error 2"}],
//    "runs": [{"command": "echo hi", "decision": "run", "exit_code": 0, "output": "hi"},
//             {"command": "rm -rf ~", "decision": "decline"},
//             {"command": "sleep 9", "decision": "wait"},
//             {"command": "make", "decision": "fail", "reason": "the pane is busy"}]}
//
// Every list and every field may be left out. The file is the test's own, but
// it is still read within limits, so a broken one is an error and never a
// runaway.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ipc/protocol/app_messages.hpp"

namespace marlinth::testing {

// A benchmark's script carries 100 KB outputs for a few commands; far more
// than any test writes, far less than a mistake could.
inline constexpr uintmax_t kMaxScriptBytes = 16u << 20;
// The format is three levels deep; anything deeper is a mistake.
inline constexpr int kMaxScriptNesting = 8;

// What the user does with a proposed command: "run" types it into the pane's
// session (then it is reported running, and finished at the next question),
// "decline" refuses it, "wait" never decides, "fail" reports that it could
// not run.
enum class RunDecision { Run, Decline, Wait, Fail };

struct ScriptedRun {
  std::string command;
  RunDecision decision = RunDecision::Wait;
  std::optional<int32_t> exit_code;
  std::string output;  // what a finished run reports
  std::string reason;  // why a failed run did not happen
};

struct CommandOutput {
  uint64_t command = 0;
  std::string text;
};

struct AppScript {
  std::vector<ipc::CommandInfo> commands;
  std::vector<CommandOutput> outputs;
  std::vector<ScriptedRun> runs;
};

// The script in the file, or what is wrong with it.
[[nodiscard]] std::expected<AppScript, std::string> read_app_script(const std::string& path);

}  // namespace marlinth::testing
