/*
 * Turns panes and agents into the two texts of `list`, returning them without printing. Both forms
 * keep the order of the panes and look up each pane's agent by ID, so an agent whose pane isn't
 * listed doesn't appear. The table passes over the panes twice, first to settle the title width
 * and then to write the rows; the plain form needs one pass.
 */
#include "cli/pane_list.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace marlinth::cli {
namespace {

// A pane without an ID has no agent. The first match wins, and the pointer refers into `agents`,
// so it is valid only while that vector is unchanged.
const ipc::AgentInfo* agent_of(const ipc::PaneInfo& pane,
                               const std::vector<ipc::AgentInfo>& agents) {
  if (!pane.pane) return nullptr;
  for (const auto& agent : agents) {
    if (agent.pane == *pane.pane) return &agent;
  }
  return nullptr;
}

// These words are for the plain lines and are kept apart from the labels of the table: a failed
// agent is "error" here and "Failed" in agent_state_label.
std::string_view state_word(ipc::AgentState state) {
  switch (state) {
    case ipc::AgentState::Idle:
      return "idle";
    case ipc::AgentState::Working:
      return "working";
    case ipc::AgentState::Blocked:
      return "blocked";
    case ipc::AgentState::Done:
      return "done";
    case ipc::AgentState::Error:
      return "error";
  }
  return "";
}

std::string_view blocked_label(const std::optional<ipc::AgentNeed>& need) {
  if (!need) return "Needs input";
  switch (*need) {
    case ipc::AgentNeed::Approval:
      return "Needs approval";
    case ipc::AgentNeed::Answer:
      return "Needs an answer";
    case ipc::AgentNeed::SignIn:
      return "Needs sign-in";
  }
  return "Needs input";
}

// The first `count` characters of `text`.
std::string first_chars(std::string_view text, size_t count) {
  // `pos` counts bytes and `taken` counts characters, so a cut never splits a character: two
  // characters of "añb" end at byte 3 and give "añ".
  size_t pos = 0;
  for (size_t taken = 0; taken < count && pos < text.size(); ++taken) base::next_char(text, pos);
  return std::string(text.substr(0, pos));
}

// `text` left-aligned in `width` characters (a minimum).
std::string pad(std::string text, size_t width) {
  // Counted in characters, not bytes: "né" is three bytes long but two characters, so a width of 5
  // adds three spaces.
  const size_t length = base::utf8_length(text);
  if (length < width) text.append(width - length, ' ');
  return text;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string_view visibility(const ipc::PaneInfo& pane) {
  // A pane that is both focused and visible is shown as focused only.
  if (pane.focused) return "focused";
  if (pane.visible) return "visible";
  return "";
}

}  // namespace

std::string agent_state_label(const ipc::AgentInfo& agent) {
  std::string_view label;
  switch (agent.state) {
    case ipc::AgentState::Idle:
      label = "Idle";
      break;
    case ipc::AgentState::Working:
      label = "Working";
      break;
    case ipc::AgentState::Blocked:
      label = blocked_label(agent.need);
      break;
    case ipc::AgentState::Done:
      label = "Done";
      break;
    case ipc::AgentState::Error:
      label = "Failed";
      break;
  }
  // Progress is added whatever the state is, for example "Working, 40%".
  if (agent.progress) return fmt::format("{}, {}%", label, *agent.progress);
  return std::string(label);
}

std::string pane_table(const std::vector<ipc::PaneInfo>& panes,
                       const std::vector<ipc::AgentInfo>& agents) {
  // Starts at the length of the heading "TITLE". Titles of 3 and 12 characters give a width of 12,
  // as long as kMaxTitleColumn allows it; longer titles are cut to that limit in the rows.
  size_t title_width = 5;
  for (const auto& pane : panes) {
    title_width = std::max(title_width, std::min(base::utf8_length(pane.title), kMaxTitleColumn));
  }
  std::string out = fmt::format("{:<16}  {:>3}  {:>3}  {}  FOLDER\n", "PANE", "WIN", "TAB",
                                pad("TITLE", title_width));
  for (const auto& pane : panes) {
    const std::string id = pane.pane ? ipc::format_session_id(*pane.pane) : "(starting)";
    // The widths must match those of the heading above. The folder is not padded, so the optional
    // parts after it don't line up between rows.
    out += fmt::format("{:<16}  {:>3}  {:>3}  {}  {}", id, pane.window, pane.tab,
                       pad(first_chars(pane.title, kMaxTitleColumn), title_width),
                       pane.folder.value_or("-"));
    if (const auto shown = visibility(pane); !shown.empty()) out += fmt::format("  {}", shown);
    if (pane.unread > 0) out += fmt::format("  {} unread", pane.unread);
    if (const auto* agent = agent_of(pane, agents)) {
      out += "  " + lower_ascii(agent_state_label(*agent));
    }
    out += '\n';
  }
  return out;
}

std::string pane_lines_plain(const std::vector<ipc::PaneInfo>& panes,
                             const std::vector<ipc::AgentInfo>& agents) {
  std::string out;
  for (const auto& pane : panes) {
    const auto* agent = agent_of(pane, agents);
    // Each pane gets the same eight fields. A missing ID, folder or agent leaves its field empty
    // instead of dropping it, so later fields keep their position, and titles are not shortened.
    out += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n",
                       pane.pane ? ipc::format_session_id(*pane.pane) : "", pane.window, pane.tab,
                       pane.title, pane.folder.value_or(""), visibility(pane), pane.unread,
                       agent ? state_word(agent->state) : "");
  }
  return out;
}

}  // namespace marlinth::cli
