/*
 * Turns a mark into text by testing its alternatives one after another and formatting the one that
 * matches. Nested values go to small helpers that each return a finished string, so the result is
 * built from the inside out. Program texts and the letter of an `Other` kind pass through one
 * escaping routine, which keeps a line feed in them from breaking the one-line form.
 * `placed_mark_line` puts the position and the line end around that result.
 */
#include "session/mark_text.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace marlinth::session {
namespace {

// `quote` is the delimiter the caller puts around the text. The other kind of quote stays bare:
// `"` inside '...' gets no backslash.
void append_char_escaped(std::string& out, char32_t c, char32_t quote) {
  switch (c) {
    case U'\\':
      out += "\\\\";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\0':
      out += "\\0";
      return;
    default:
      break;
  }
  if (c == quote) {
    out += '\\';
    base::append_utf8(out, c);
  } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
  } else {
    base::append_utf8(out, c);
  }
}

// Not called `quoted`: with a std::string argument, std::quoted (declared by
// <iomanip>, which <filesystem> includes) would be the better match.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  // `next_char` moves `pos` past the character it decodes, which is what ends the loop.
  size_t pos = 0;
  while (pos < text.size()) append_char_escaped(out, base::next_char(text, pos), U'"');
  return out + "\"";
}

// `render` runs only when there is a value, so it can take a plain T.
template <typename T, typename Render>
std::string optional_text(const std::optional<T>& value, Render render) {
  return value ? fmt::format("Some({})", render(*value)) : std::string("None");
}

std::string kind_text(const core::PromptKind& kind) {
  using namespace core::prompt_kind;
  if (std::holds_alternative<PromptStart>(kind)) return "PromptStart";
  if (std::holds_alternative<CommandStart>(kind)) return "CommandStart";
  if (std::holds_alternative<OutputStart>(kind)) return "OutputStart";
  if (const auto* finished = std::get_if<CommandFinished>(&kind))
    return fmt::format(
        "CommandFinished {{ exit_code: {} }}",
        optional_text(finished->exit_code, [](int32_t c) { return fmt::to_string(c); }));
  std::string letter = "'";
  // `std::get` throws on another alternative, so a new prompt kind needs its own test above.
  append_char_escaped(letter, std::get<Other>(kind).letter, U'\'');
  return fmt::format("Other({}')", letter);
}

std::string state_text(core::ProgramState state) {
  switch (state) {
    case core::ProgramState::Idle:
      return "Idle";
    case core::ProgramState::Working:
      return "Working";
    case core::ProgramState::Blocked:
      return "Blocked";
    case core::ProgramState::Done:
      return "Done";
    case core::ProgramState::Error:
      return "Error";
  }
  // Reached by a value that matches no enumerator. Without a `default`, compilers can warn when a
  // new enumerator has no case.
  return "Unknown";
}

std::string blocked_text(core::BlockedKind kind) {
  switch (kind) {
    case core::BlockedKind::Permission:
      return "Permission";
    case core::BlockedKind::Question:
      return "Question";
    case core::BlockedKind::Auth:
      return "Auth";
  }
  return "Unknown";
}

std::string report_text(const core::Report& report) {
  // Quoting keeps a message such as `x, id: None` from reading as a field of its own.
  auto text = [](const std::string& s) { return debug_quoted(s); };
  return fmt::format(
      "Report {{ state: {}, id: {}, kind: {}, progress: {}, app: {}, title: {}, message: {} }}",
      optional_text(report.state, state_text), optional_text(report.id, text),
      optional_text(report.kind, blocked_text),
      optional_text(report.progress, [](uint8_t p) { return fmt::to_string(p); }),
      optional_text(report.app, text), optional_text(report.title, text),
      optional_text(report.message, text));
}

}  // namespace

std::string mark_debug_text(const core::Mark& mark) {
  if (const auto* prompt = std::get_if<core::mark::Prompt>(&mark)) {
    std::string params;
    for (const auto& param : prompt->params) {
      // `params` is empty only before the first entry: even an empty param adds its two quotes.
      if (!params.empty()) params += ", ";
      params += debug_quoted(param);
    }
    return fmt::format("Prompt {{ kind: {}, params: [{}] }}", kind_text(prompt->kind), params);
  }
  if (const auto* folder = std::get_if<core::mark::WorkingDirectory>(&mark))
    return fmt::format("WorkingDirectory({})", debug_quoted(folder->url));
  if (const auto* notification = std::get_if<core::mark::Notification>(&mark))
    return fmt::format("Notification {{ osc: {}, payload: {} }}", notification->osc,
                       debug_quoted(notification->payload));
  if (const auto* status = std::get_if<core::mark::ProgramStatus>(&mark))
    return fmt::format("ProgramStatus({})", report_text(status->report));
  // Whatever passed the tests above prints as Reset, so a new mark alternative needs a test before
  // this line.
  return "Reset";
}

std::string placed_mark_line(const vt::PlacedMark& placed) {
  return fmt::format("mark: line {} col {}: {}\n", placed.line, placed.column,
                     mark_debug_text(placed.mark));
}

}  // namespace marlinth::session
