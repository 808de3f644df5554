// Problem finding: logical lines tested against the whole pattern set at
// once, captures taken only for the patterns that matched, and the few
// patterns that need their neighbours looking a bounded distance away.

#include "vt/problems.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/parse_number.hpp"
#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "core/notifications.hpp"
#include "vt/problem_patterns.hpp"

namespace marlinth::vt {

namespace {

// How far patterns look from their line, in logical lines.
constexpr std::size_t kNextLineReach = 3;
constexpr std::size_t kEsbuildHeaderReach = 4;
constexpr std::size_t kVitestMessageReach = 8;
constexpr std::size_t kPytestMessageReach = 80;
constexpr std::size_t kPythonFrameReach = 400;
constexpr std::size_t kEslintHeaderReach = 2000;
static_assert(kProblemReachAbove ==
                  std::max({kEsbuildHeaderReach, kVitestMessageReach, kPytestMessageReach,
                            kPythonFrameReach, kEslintHeaderReach, std::size_t{1}}),
              "the reach callers widen a scan's text by is the farthest a pattern looks");

constexpr uint8_t kError = 0;
constexpr uint8_t kWarning = 1;

enum class Group : uint8_t { File, Line, Col, Sev, Msg, Code, Lint };
constexpr std::array<std::string_view, 7> kGroupNames = {"file", "line", "col", "sev",
                                                         "msg",  "code", "lint"};

// A match's named groups, trimmed; missing when a group did not take part or
// is empty after trimming.
struct Groups {
  std::array<std::optional<std::string_view>, kGroupNames.size()> values;
  std::optional<std::string_view> operator[](Group group) const {
    return values[static_cast<std::size_t>(group)];
  }
};

std::optional<Groups> capture(const RE2* re, std::string_view text) {
  if (re == nullptr) return std::nullopt;
  const int count = re->NumberOfCapturingGroups() + 1;
  std::array<re2::StringPiece, 16> pieces{};
  if (count > static_cast<int>(pieces.size()) ||
      !re->Match(text, 0, text.size(), RE2::UNANCHORED, pieces.data(), count))
    return std::nullopt;
  Groups groups;
  for (const auto& [name, index] : re->NamedCapturingGroups()) {
    const auto* found = std::ranges::find(kGroupNames, name);
    if (found == kGroupNames.end() || pieces[index].data() == nullptr) continue;
    const std::string_view value =
        base::trim_white_space({pieces[index].data(), pieces[index].size()});
    if (!value.empty())
      groups.values[static_cast<std::size_t>(found - kGroupNames.begin())] = value;
  }
  return groups;
}

bool matches(const RE2* re, std::string_view text) {
  return re != nullptr && RE2::PartialMatch(text, *re);
}

// White space below 0x80, as the White_Space property has it.
bool ascii_white_space(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// An ASCII byte that is not white space: the text is not blank, since no
// UTF-8 character takes an ASCII byte into itself.
bool shows_ascii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !ascii_white_space(byte)) return true;
  }
  return false;
}

bool blank_line(std::string_view text) {
  // Most lines begin with a printable ASCII character, which settles it
  // without decoding; from the first byte past ASCII on, the Unicode rule
  // decides.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) return base::trim_white_space(text.substr(i)).empty();
    if (!ascii_white_space(byte)) return false;
  }
  return true;
}

bool begins_with_space(std::string_view text) {
  std::size_t pos = 0;
  return !text.empty() && base::is_white_space(base::next_char(text, pos));
}

// 1 to 4294967295 with an optional "+"; anything else is no number.
std::optional<uint32_t> positive_u32(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto value = base::parse_u64(*text);
  if (!value || *value == 0 || *value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

uint8_t severity_of(std::optional<std::string_view> sev) {
  if (!sev) return kError;
  std::string lower(*sev);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  if (lower.starts_with('w') || lower == "c" || lower == "r" || lower == "deprecated" ||
      lower == "notice")
    return kWarning;
  return kError;
}

// What a pattern's rule gives for a problem, before it is checked.
struct Fields {
  std::optional<std::string_view> file, line, col, code;
  std::optional<std::string> msg;
  uint8_t severity = kError;

  static Fields from(const Groups& groups) {
    Fields fields{groups[Group::File], groups[Group::Line], groups[Group::Col],
                  groups[Group::Code], std::nullopt,        severity_of(groups[Group::Sev])};
    if (auto msg = groups[Group::Msg]) fields.msg = std::string(*msg);
    return fields;
  }
};

std::optional<core::Problem> make_problem(const Fields& fields) {
  if (!fields.file) return std::nullopt;
  std::string_view file = *fields.file;
  const auto quote = [](char c) { return c == '\'' || c == '"'; };
  while (!file.empty() && quote(file.front())) file.remove_prefix(1);
  while (!file.empty() && quote(file.back())) file.remove_suffix(1);
  const auto line = positive_u32(fields.line);
  if (file.empty() || file.size() > kMaxProblemFileBytes || !line) return std::nullopt;
  std::string message(base::trim_white_space(fields.msg.value_or("")));
  if (fields.code) {
    if (message.empty()) {
      message = *fields.code;
    } else if (message.find(*fields.code) == std::string::npos) {
      message += " (" + std::string(*fields.code) + ")";
    }
  }
  core::Problem problem;
  problem.sev = fields.severity;
  problem.file = base::utf8_lossy(file);
  problem.line = *line;
  problem.col = positive_u32(fields.col);
  problem.msg = core::clean_text(message, kMaxProblemMessageChars, core::NewlinePolicy::ToSpace);
  return problem;
}

// A pattern's verdict on one logical line.
struct Wait {};
struct Nothing {};
using Outcome = std::variant<core::Problem, Nothing, Wait>;

Outcome outcome_of(std::optional<core::Problem> problem) {
  if (problem) return std::move(*problem);
  return Nothing{};
}

// Whether row `row` of the snapshot begins a logical line.
bool starts_line(const TextLines& text, std::size_t row) {
  return row == 0 || !text.lines[row - 1]->wrapped;
}

// The index of the logical line `j` lines above line `k`.
std::ptrdiff_t up(std::size_t k, std::size_t j) {
  return static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(j);
}

// The snapshot's logical lines that begin in [first, end), indexed from 0,
// and those above `first` at negative indexes (-1 the nearest), looked up
// only when a pattern reads them: scanning a command's new lines then costs
// those lines and what its patterns read above them, however long the
// snapshot above. Patterns read at most kProblemReachAbove lines above a line.
class ProblemScanner {
 public:
  ProblemScanner(const TextLines& text, std::size_t first, std::size_t end, bool finished)
      : text_(text), first_(first), end_(end), finished_(finished) {
    for (std::size_t row = first; row < end; ++row)
      if (starts_line(text, row)) starts_.push_back(row);
  }

  std::size_t count() const { return starts_.size(); }
  std::size_t first_row(std::size_t k) const { return starts_[k]; }
  // While the command runs, its last line may still grow when it wraps on
  // past the range's end (onto the cursor's line); every earlier one ended.
  bool complete(std::size_t k) const {
    return finished_ || k + 1 < starts_.size() || !text_.lines[end_ - 1]->wrapped;
  }

  // Whether logical line `k` exists: above the range, whether the snapshot
  // holds it.
  bool has(std::ptrdiff_t k) {
    if (k >= 0) return static_cast<std::size_t>(k) < starts_.size();
    const auto wanted = static_cast<std::size_t>(-k);
    while (above_.size() < wanted) {
      std::size_t row =
          above_.empty() ? (starts_.empty() ? first_ : starts_.front()) : above_.back();
      if (row == 0) return false;
      // Row 0 begins a line, so the walk stops there at the latest.
      do {
        --row;
      } while (!starts_line(text_, row));
      above_.push_back(row);
    }
    return true;
  }

  // The text of logical line `k` (which `has`), clipped at the range's end
  // and at kMaxMatchedLineBytes; `scratch` holds it when it spans rows.
  std::string_view line(std::ptrdiff_t k, std::string& scratch) const {
    const std::size_t first = row_of(k);
    const std::size_t last =
        k + 1 < static_cast<std::ptrdiff_t>(starts_.size()) ? row_of(k + 1) : end_;
    if (last - first == 1) {
      const std::string_view row = text_.lines[first]->text;
      return row.substr(0, kMaxMatchedLineBytes);
    }
    scratch.clear();
    for (std::size_t row = first; row < last && scratch.size() < kMaxMatchedLineBytes; ++row)
      scratch += text_.lines[row]->text;
    if (scratch.size() > kMaxMatchedLineBytes) scratch.resize(kMaxMatchedLineBytes);
    return scratch;
  }

  // Logical line `k` is not blank and may_hold_a_problem passes it over,
  // told from its rows without joining them (a wrapped line of prose is then
  // never copied); false also when that cannot be told so cheaply.
  bool plainly_without_problem(std::size_t k) const;

  Outcome try_pattern(ProblemPattern id, std::size_t k, std::string_view text);

 private:
  using Found = std::optional<Groups>;

  // The next non-blank logical line, at most kNextLineReach ahead: empty
  // when those are blank or the finished range ends first; none while it has
  // not been printed yet.
  std::optional<std::string> next_line(std::size_t k) {
    for (std::size_t j = 1; j <= kNextLineReach; ++j) {
      const std::size_t m = k + j;
      if (m >= starts_.size()) return finished_ ? std::optional<std::string>("") : std::nullopt;
      if (!complete(m)) return std::nullopt;
      const std::string_view trimmed = base::trim_white_space(line(m, other_));
      if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::string();
  }

  // The first of up to `reach` lines above `k`, nearest first, that `re`
  // matches.
  Found nearest_above(std::size_t k, std::size_t reach, AuxPattern aux) {
    for (std::size_t j = 1; j <= reach && has(up(k, j)); ++j)
      if (auto found = capture(problem_patterns().get(aux), line(up(k, j), other_))) return found;
    return std::nullopt;
  }

  Outcome rust_location(std::size_t k, const Groups& groups);
  Outcome with_next_line(std::size_t k, Fields fields, std::string_view after);
  Outcome eslint_line(std::size_t k, const Groups& groups);
  Outcome python_exception(std::size_t k, const Groups& groups);
  Outcome pytest_location(std::size_t k, const Groups& groups);

  std::size_t row_of(std::ptrdiff_t k) const {
    return k >= 0 ? starts_[static_cast<std::size_t>(k)] : above_[static_cast<std::size_t>(-k) - 1];
  }

  const TextLines& text_;
  std::size_t first_;
  std::size_t end_;
  bool finished_;
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> above_;  // first rows of the lines above, nearest first
  std::string other_;               // scratch for lines other than the one being decided
};

bool ProblemScanner::plainly_without_problem(std::size_t k) const {
  const std::size_t first = starts_[k];
  const std::size_t last = k + 1 < starts_.size() ? starts_[k + 1] : end_;
  ProblemHint hint;
  bool shows = false;
  std::size_t bytes = 0;
  for (std::size_t row = first; row < last; ++row) {
    const std::string_view text = text_.lines[row]->text;
    // A longer line is matched clipped, which the rows alone do not tell.
    bytes += text.size();
    if (bytes > kMaxMatchedLineBytes) return false;
    hint.add(text);
    shows = shows || shows_ascii(text);
  }
  return shows && !hint.may_hold_a_problem();
}

Outcome ProblemScanner::rust_location(std::size_t k, const Groups& groups) {
  if (!has(up(k, 1))) return Nothing{};
  const auto header =
      capture(problem_patterns().get(AuxPattern::DiagnosticHeader), line(up(k, 1), other_));
  if (!header) return Nothing{};
  Fields fields = Fields::from(groups);
  fields.severity = severity_of((*header)[Group::Sev]);
  fields.msg = std::string((*header)[Group::Msg].value_or(""));
  fields.code = (*header)[Group::Code] ? (*header)[Group::Code] : (*header)[Group::Lint];
  return outcome_of(make_problem(fields));
}

// The message is the next non-blank line, then `after`.
Outcome ProblemScanner::with_next_line(std::size_t k, Fields fields, std::string_view after) {
  auto next = next_line(k);
  if (!next) return Wait{};
  fields.msg = after.empty() ? *next : *next + " " + std::string(after);
  return outcome_of(make_problem(fields));
}

Outcome ProblemScanner::eslint_line(std::size_t k, const Groups& groups) {
  const RE2* header = problem_patterns().get(AuxPattern::EslintFileHeader);
  const RE2* sibling = problem_patterns().get(ProblemPattern::EslintLine);
  for (std::size_t j = 1; j <= kEslintHeaderReach && has(up(k, j)); ++j) {
    const std::string_view above = line(up(k, j), other_);
    if (auto found = capture(header, above)) {
      Fields fields = Fields::from(groups);
      fields.file = (*found)[Group::File];
      return outcome_of(make_problem(fields));
    }
    if (!matches(sibling, above)) break;
  }
  return Nothing{};
}

Outcome ProblemScanner::python_exception(std::size_t k, const Groups& groups) {
  const RE2* frame = problem_patterns().get(AuxPattern::PythonFrame);
  for (std::size_t j = 1; j <= kPythonFrameReach && has(up(k, j)); ++j) {
    const std::string_view above = line(up(k, j), other_);
    if (blank_line(above) || !begins_with_space(above)) break;
    const auto found = capture(frame, above);
    if (!found || !(*found)[Group::File] || (*found)[Group::File]->starts_with('<')) continue;
    Fields fields = Fields::from(groups);
    fields.file = (*found)[Group::File];
    fields.line = (*found)[Group::Line];
    fields.severity = kError;
    return outcome_of(make_problem(fields));
  }
  return Nothing{};
}

// pytest prints the failing assertion on "E" lines above the location.
Outcome ProblemScanner::pytest_location(std::size_t k, const Groups& groups) {
  const auto is_e_line = [](std::string_view text) {
    return text.size() >= 2 && text[0] == 'E' && begins_with_space(text.substr(1));
  };
  std::optional<std::string> topmost;
  for (std::size_t j = 1; j <= kPytestMessageReach && has(up(k, j)); ++j) {
    const std::string_view above = line(up(k, j), other_);
    if (is_e_line(above)) {
      topmost = std::string(base::trim_white_space(above.substr(1)));
    } else if (topmost) {
      break;
    }
  }
  Fields fields = Fields::from(groups);
  fields.severity = kError;
  const std::string name(groups[Group::Msg].value_or(""));
  if (topmost && !topmost->starts_with(name)) {
    fields.msg = name + ": " + *topmost;
  } else if (topmost) {
    fields.msg = *topmost;
  }
  return outcome_of(make_problem(fields));
}

Outcome ProblemScanner::try_pattern(ProblemPattern id, std::size_t k, std::string_view text) {
  const auto groups = capture(problem_patterns().get(id), text);
  if (!groups) return Nothing{};
  Fields fields = Fields::from(*groups);
  switch (id) {
    case ProblemPattern::RustLocation:
      return rust_location(k, *groups);
    case ProblemPattern::ThreadPanic:
      fields.severity = kError;
      return with_next_line(k, fields, "");
    case ProblemPattern::GccClang: {
      const std::string_view msg = (*groups)[Group::Msg].value_or("");
      const bool bracketed = msg.starts_with('[') && msg.ends_with(']');
      if (!msg.empty() && !bracketed) break;
      return with_next_line(k, fields, msg);
    }
    case ProblemPattern::Go:
    case ProblemPattern::RubyError:
      fields.severity = kError;
      break;
    case ProblemPattern::EsbuildLocation: {
      const auto header = nearest_above(k, kEsbuildHeaderReach, AuxPattern::EsbuildHeader);
      if (!header) return Nothing{};
      fields.severity = severity_of((*header)[Group::Sev]);
      fields.msg = std::string((*header)[Group::Msg].value_or(""));
      break;
    }
    case ProblemPattern::EslintLine:
      return eslint_line(k, *groups);
    case ProblemPattern::PythonException:
      return python_exception(k, *groups);
    case ProblemPattern::PytestLocation:
      return pytest_location(k, *groups);
    case ProblemPattern::Flake8:
      fields.severity = fields.code && fields.code->starts_with('W') ? kWarning : kError;
      break;
    case ProblemPattern::CMake:
      return with_next_line(k, fields, "");
    case ProblemPattern::VitestLocation: {
      const auto message = nearest_above(k, kVitestMessageReach, AuxPattern::TestErrorMessage);
      if (!message) return Nothing{};
      fields.msg = std::string((*message)[Group::Msg].value_or(""));
      break;
    }
    case ProblemPattern::ThreadPanicOld:
    case ProblemPattern::Msvc:
    case ProblemPattern::TypeScript:
    case ProblemPattern::RuboCop:
    case ProblemPattern::Php:
    case ProblemPattern::Maven:
    case ProblemPattern::Kotlin:
    case ProblemPattern::KotlinOld:
      break;
  }
  return outcome_of(make_problem(fields));
}

}  // namespace

ProblemScan find_problems(const TextLines& text, uint64_t start, uint64_t end, bool finished) {
  ProblemScan scan;
  const uint64_t done = std::max(start, end);
  const RE2::Set* set = problem_patterns().set.get();
  const uint64_t first = text.first_line;
  const uint64_t held_end = first + text.lines.size();
  const uint64_t from = std::max(start, first);
  const uint64_t to = std::min(end, held_end);
  scan.resume_line = done;
  if (set == nullptr || from >= to) return scan;

  const auto from_row = static_cast<std::size_t>(from - first);
  // A line that began above `from` was decided by an earlier call.
  ProblemScanner scanner(text, from_row, static_cast<std::size_t>(to - first), finished);
  std::size_t k = 0;

  std::string current;
  std::vector<int> ids;
  for (; k < scanner.count(); ++k) {
    const uint64_t line_number = first + scanner.first_row(k);
    if (!scanner.complete(k)) {
      scan.resume_line = line_number;
      return scan;
    }
    if (scanner.plainly_without_problem(k)) {
      scan.any_output = true;
      continue;
    }
    const std::string_view line = scanner.line(k, current);
    if (blank_line(line)) continue;
    scan.any_output = true;
    ids.clear();
    if (!may_hold_a_problem(line) || !set->Match(line, &ids)) continue;
    std::ranges::sort(ids);
    for (const int id : ids) {
      Outcome outcome = scanner.try_pattern(static_cast<ProblemPattern>(id), k, line);
      if (std::holds_alternative<Wait>(outcome)) {
        scan.resume_line = line_number;
        return scan;
      }
      if (auto* problem = std::get_if<core::Problem>(&outcome)) {
        problem->anchor_line = line_number;
        scan.problems.push_back(std::move(*problem));
        break;
      }
    }
  }
  return scan;
}

}  // namespace marlinth::vt
