/*
 * Recognises a coding agent from its program path, arguments or window title, and guesses whether
 * it is working, blocked or done. Lookups go through agent_by_name, which searches one constant
 * table. The guessing functions share an AgentGuess owned by the caller: agent_title and
 * agent_output move its state, agent_tick ends a working spell after quiet, and agent_deadline
 * tells when that tick is due. Nothing here fills in agent or last_input or sets armed, so the
 * caller must.
 */
#include "core/agents.hpp"

#include <array>

#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace marlinth::core {
namespace {

using namespace std::chrono_literals;

// Typing echoes; output this soon after a key is not the agent working.
constexpr auto kInputEcho = 600ms;
// A longer gap ends a burst of output.
constexpr auto kBurstGap = 1500ms;
// A burst this long means the agent works.
constexpr auto kBurstLength = 500ms;
// This long without output after working means the agent's turn ended.
constexpr auto kQuietDone = 2500ms;

// process_name is compared with a name already lower-cased and stripped of its ending, so an entry
// such as "Codex" or "codex.exe" would never match.
constexpr std::array<KnownAgent, 14> kAgents{{
    {"claude-code", "Claude Code", "claude"},
    {"codex", "Codex", "codex"},
    {"gemini-cli", "Gemini CLI", "gemini"},
    {"opencode", "OpenCode", "opencode"},
    {"aider", "Aider", "aider"},
    {"antigravity", "Antigravity CLI", "agy"},
    {"cursor-agent", "Cursor Agent", "cursor-agent"},
    {"copilot", "GitHub Copilot CLI", "copilot"},
    {"qwen-code", "Qwen Code", "qwen"},
    {"amp", "Amp", "amp"},
    {"crush", "Crush", "crush"},
    {"goose", "Goose", "goose"},
    {"kiro", "Kiro CLI", "kiro-cli"},
    {"droid", "Droid", "droid"},
}};

bool is_interpreter(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kInterpreters{"node", "nodejs", "deno", "bun",
                                                                 "npx",  "uv",     "uvx",  "ruby"};
  for (auto known : kInterpreters) {
    if (name == known) return true;
  }
  return name.size() >= 6 && name.starts_with("python");
}

std::string_view skip_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    size_t next = 0;
    if (!base::is_white_space(base::next_char(text, next))) break;
    text.remove_prefix(next);
  }
  return text;
}

char32_t first_char(std::string_view text) {
  size_t pos = 0;
  return text.empty() ? 0 : base::next_char(text, pos);
}

bool is_title_glyph(char32_t cp) {
  return cp == 0x270B || cp == 0x2726 || cp == 0x23F2 || cp == 0x25C7;
}

}  // namespace

std::span<const KnownAgent> known_agents() {
  return kAgents;
}

// Both separators count on every platform. Each ending is tried once in the listed order, so
// stacked ones can both go: "C:\Tools\Codex.js.cmd" becomes "codex.js.cmd", then "codex.js", then
// "codex".
std::string agent_program_name(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
  std::string name(path);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view ending : {".exe", ".cmd", ".bat", ".js", ".mjs", ".cjs", ".py"}) {
    if (name.ends_with(ending)) name.resize(name.size() - ending.size());
  }
  return name;
}

std::optional<KnownAgent> agent_by_name(std::string_view name) {
  const std::string normal = agent_program_name(name);
  for (const auto& agent : kAgents) {
    if (agent.process_name == normal) return agent;
  }
  return std::nullopt;
}

// Tries the executable, then the name in args, then, for interpreters, the script or module:
// "python3 -m aider" gives aider and "node --flag /opt/codex.js" gives codex. The first argument
// that is not an option settles it; later ones are not searched.
std::optional<KnownAgent> known_agent(std::string_view program, std::span<const std::string> args) {
  if (auto agent = agent_by_name(program)) return agent;
  if (args.empty()) return std::nullopt;
  if (auto agent = agent_by_name(args.front())) return agent;
  if (!is_interpreter(agent_program_name(program)) || args.size() < 2) return std::nullopt;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-m") {
      if (i + 1 >= args.size()) return std::nullopt;
      return agent_by_name(args[i + 1]);
    }
    if (arg.empty()) return std::nullopt;
    if (arg.front() == '-') continue;
    return agent_by_name(arg);
  }
  return std::nullopt;
}

std::optional<KnownAgent> guess_interpreted_agent(std::string_view program,
                                                  std::string_view title) {
  if (!is_interpreter(agent_program_name(program))) return std::nullopt;
  const std::string_view trimmed = base::trim_white_space(title);
  // Sizes are in bytes, and each title glyph takes three in UTF-8, so a shorter title cannot hold
  // one.
  if (trimmed.size() <= 2) return std::nullopt;
  const bool glyph = is_title_glyph(first_char(trimmed)) && trimmed.back() == ')';
  const bool named = trimmed.size() > 11 && trimmed.starts_with("Gemini CLI (");
  if (!glyph && !named) return std::nullopt;
  return agent_by_name("gemini");
}

bool agent_title(AgentGuess& guess, std::string_view title) {
  if (!guess.agent || guess.agent->id != "gemini-cli") return false;
  const std::string_view rest = skip_leading_white_space(title);
  if (rest.size() <= 2) return false;
  GuessState next;
  switch (first_char(rest)) {
    case 0x270B:
      next = GuessState::Blocked;
      break;
    case 0x2726:
    case 0x23F2:
      next = GuessState::Working;
      break;
    case 0x25C7:
      // An agent still Idle has no turn to finish, so this glyph leaves it Idle instead of
      // reporting Done.
      next = guess.state == GuessState::Idle ? GuessState::Idle : GuessState::Done;
      break;
    default:
      return false;
  }
  // Set even when the state stays the same: from here on agent_output, agent_tick and
  // agent_deadline return early, so output timing cannot overrule the title.
  guess.title_driven = true;
  const bool changed = next != guess.state;
  guess.state = next;
  return changed;
}

// Counted output at 0, 300 and 500 ms starts a burst at 0 and turns Working on the third call. A
// single output never does, since its burst has length zero.
bool agent_output(AgentGuess& guess, AgentInstant now) {
  if (!guess.agent || guess.title_driven || !guess.armed) return false;
  // Returns before last_output is touched, so echoed typing neither starts nor prolongs a burst.
  if (guess.last_input && now - *guess.last_input < kInputEcho) return false;
  if (!guess.last_output || now - *guess.last_output > kBurstGap) guess.burst_start = now;
  guess.last_output = now;
  if (now - *guess.burst_start >= kBurstLength && guess.state != GuessState::Working) {
    guess.state = GuessState::Working;
    return true;
  }
  return false;
}

bool agent_tick(AgentGuess& guess, AgentInstant now) {
  if (guess.state != GuessState::Working || guess.title_driven || !guess.last_output) return false;
  if (now - *guess.last_output < kQuietDone) return false;
  guess.state = GuessState::Done;
  // Output is ignored until armed is set again, so a late redraw does not bring Working back.
  guess.armed = false;
  return true;
}

// The first instant at which agent_tick succeeds: last output at 4000 ms gives 6500 ms. The guards
// must match agent_tick's, or a caller would wake for a tick that does nothing.
std::optional<AgentInstant> agent_deadline(const AgentGuess& guess) {
  if (guess.state != GuessState::Working || guess.title_driven || !guess.last_output) {
    return std::nullopt;
  }
  return *guess.last_output + kQuietDone;
}

std::optional<StatusSummary> agent_report(const AgentGuess& guess) {
  if (!guess.agent || guess.state == GuessState::Idle) return std::nullopt;
  StatusSummary summary;
  summary.app = std::string(guess.agent->id);
  summary.title = std::string(guess.agent->display_name);
  switch (guess.state) {
    case GuessState::Working:
      summary.state = ProgramState::Working;
      break;
    case GuessState::Blocked:
      summary.state = ProgramState::Blocked;
      summary.kind = BlockedKind::Permission;
      break;
    case GuessState::Done:
      // Done shares the Blocked program state with a permission request; only the latter sets kind
      // here.
      summary.state = ProgramState::Blocked;
      break;
    case GuessState::Idle:
      return std::nullopt;
  }
  return summary;
}

}  // namespace marlinth::core
