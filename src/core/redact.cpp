#include "core/redact.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/byte_scan.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "core/redaction_patterns.hpp"

namespace marlinth::core {
namespace {

struct Span {
  size_t begin;
  size_t end;
  friend auto operator<=>(const Span&, const Span&) = default;
};

bool only_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (!base::is_white_space(base::next_char(text, pos))) return false;
  }
  return true;
}

// Every find of one pattern in `text`, left to right, without overlaps;
// `offset` is where `text` starts in the whole output.
void find_spans(std::string_view text, size_t offset, const detail::RedactionPattern& pattern,
                std::vector<Span>& spans) {
  re2::StringPiece groups[2];
  const int wanted = pattern.group + 1;
  size_t from = 0;
  while (from <= text.size() &&
         pattern.regex->Match(text, from, text.size(), re2::RE2::UNANCHORED, groups, wanted)) {
    const re2::StringPiece whole = groups[0];
    const re2::StringPiece value = groups[pattern.group];
    const size_t match_end = static_cast<size_t>(whole.data() - text.data()) + whole.size();
    // An empty match would find itself again.
    from = whole.empty() ? match_end + 1 : match_end;
    if (value.data() == nullptr || value.empty()) continue;
    const std::string_view found(value.data(), value.size());
    if (found == kRedactedMarker || only_white_space(found)) continue;
    const auto begin = offset + static_cast<size_t>(value.data() - text.data());
    spans.push_back(Span{begin, begin + value.size()});
  }
}

// Every pattern but the key block finds text within one line: none matches a
// line end, and a line's start looks to `^` and `\b` as the start of a text
// does. So the prescan runs over blocks of whole lines, and only the patterns
// it names for a block search that block: a few secrets no longer send every
// pattern over the whole output. Blocks are long enough that the per-call
// cost of the searches stays small beside the scan.
constexpr size_t kPrescanBlockBytes = 4096;
constexpr size_t kKeyBlockPattern = 0;

// The block of whole lines starting at `from`: at least kPrescanBlockBytes
// long unless the text ends first, ending after a line end.
std::string_view block_at(std::string_view text, size_t from) {
  if (text.size() - from <= kPrescanBlockBytes) return text.substr(from);
  const size_t line_end = text.find('\n', from + kPrescanBlockBytes - 1);
  if (line_end == std::string_view::npos) return text.substr(from);
  return text.substr(from, line_end + 1 - from);
}

// The patterns (by index) that may find something in `text`: those the
// prescan names, or every one when it runs out of memory.
std::vector<int> candidates(const detail::RedactionPatterns& patterns, std::string_view text) {
  std::vector<int> hits;
  re2::RE2::Set::ErrorInfo prescan_error{};
  if (patterns.prescan->Match(text, &hits, &prescan_error)) return hits;
  hits.clear();
  if (prescan_error.kind == re2::RE2::Set::kNoError) return hits;
  for (size_t i = 0; i < detail::kRedactionPatternCount; ++i) hits.push_back(static_cast<int>(i));
  return hits;
}

// Overlapping and touching spans become one.
std::vector<Span> merged(std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end());
  std::vector<Span> out;
  for (const Span& span : spans) {
    if (!out.empty() && span.begin <= out.back().end) {
      out.back().end = std::max(out.back().end, span.end);
    } else {
      out.push_back(span);
    }
  }
  return out;
}

// The byte where the last `count` characters of `text` begin: characters are
// counted by their first bytes, so the cut never splits one.
size_t start_of_last_chars(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t pos = text.size(); pos > 0; --pos) {
    const auto byte = static_cast<unsigned char>(text[pos - 1]);
    if ((byte & 0xC0) == 0x80) continue;
    if (++seen == count) return pos - 1;
  }
  return 0;
}

// Ignorable characters are those a reader does not see: Unicode's
// default-ignorable code points (soft hyphen, zero-width spaces and joiners,
// bidirectional controls, variation selectors, fillers, tags). Put inside a
// secret they would hide it from every pattern, so the patterns search the
// text without them.
//
// The text without its ignorable characters, and where they were: each
// removal's place in the stripped text and the bytes removed up to it, in
// order. Positions in the stripped text map back through them.
struct Stripped {
  std::string text;
  struct Removal {
    size_t at;       // in the stripped text
    size_t removed;  // bytes removed up to and including this one
  };
  std::vector<Removal> removals;

  // The original place of the stripped text's byte `pos`: ignorable
  // characters just before it belong before it.
  size_t original(size_t pos) const {
    const auto after = std::upper_bound(removals.begin(), removals.end(), pos,
                                        [](size_t p, const Removal& r) { return p < r.at; });
    return pos + (after == removals.begin() ? 0 : std::prev(after)->removed);
  }
  // A span's original bytes: from its first byte's place to just after its
  // last byte's, taking the ignorable characters inside, none around it.
  Span original(const Span& span) const {
    return Span{original(span.begin), original(span.end - 1) + 1};
  }
};

// The first byte at or after `from` that is not ASCII, or the text's end:
// no ignorable character is ASCII, and most output is, so runs of it are
// passed eight bytes at a time.
size_t next_non_ascii(std::string_view text, size_t from) {
  const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
  const auto* found = base::find_first_non_ascii(begin + from, begin + text.size());
  return static_cast<size_t>(found - begin);
}

// Nothing when the text has no ignorable characters, the usual case.
std::optional<Stripped> without_ignorables(std::string_view text) {
  std::optional<Stripped> stripped;
  size_t copied = 0;
  size_t removed = 0;
  for (size_t pos = next_non_ascii(text, 0); pos < text.size(); pos = next_non_ascii(text, pos)) {
    const size_t start = pos;
    if (!base::is_default_ignorable(base::next_char(text, pos))) continue;
    if (!stripped) stripped.emplace().text.reserve(text.size());
    stripped->text.append(text.substr(copied, start - copied));
    removed += pos - start;
    stripped->removals.push_back({stripped->text.size(), removed});
    copied = pos;
  }
  if (stripped) stripped->text.append(text.substr(copied));
  return stripped;
}

// The spans of every secret in `text`, in no order.
std::vector<Span> find_secrets(std::string_view text) {
  const auto& patterns = detail::redaction_patterns();
  std::vector<Span> spans;
  // A key block spans lines; its BEGIN marker, which lies within one, is what
  // the prescan finds, and then the pattern searches the whole text.
  bool key_block = false;
  for (size_t from = 0; from < text.size();) {
    const std::string_view block = block_at(text, from);
    for (const int index : candidates(patterns, block)) {
      const auto pattern = static_cast<size_t>(index);
      if (pattern == kKeyBlockPattern) {
        key_block = true;
      } else {
        find_spans(block, from, patterns.list[pattern], spans);
      }
    }
    from += block.size();
  }
  if (key_block) find_spans(text, 0, patterns.list[kKeyBlockPattern], spans);
  return spans;
}

// How many line ends ("\n") `text` holds.
size_t line_ends(std::string_view text) {
  size_t count = 0;
  for (size_t pos = text.find('\n'); pos != std::string_view::npos; pos = text.find('\n', pos + 1))
    ++count;
  return count;
}

}  // namespace

std::string redact(std::string_view text) {
  std::vector<Span> spans;
  if (const auto stripped = without_ignorables(text)) {
    spans = find_secrets(stripped->text);
    for (Span& span : spans) span = stripped->original(span);
  } else {
    spans = find_secrets(text);
  }
  if (spans.empty()) return std::string(text);

  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const Span& span : merged(std::move(spans))) {
    out.append(text.substr(copied, span.begin - copied));
    out.append(kRedactedMarker);
    copied = span.end;
  }
  out.append(text.substr(copied));
  return out;
}

std::string truncate_output(std::string_view text) {
  // Line starts, found from the end: only the last kMaxOutputLines matter.
  std::string_view body = text;
  const bool ends_with_line_end = body.ends_with('\n');
  if (ends_with_line_end) body.remove_suffix(1);
  size_t lines = body.empty() && text.empty() ? 0 : 1;
  size_t kept_from = 0;
  // Line ends are found with memrchr and memchr: an output is often a whole
  // build log, whose bytes a loop of our own would test one at a time.
  for (size_t end = body.size(); end > 0;) {
    const auto* found = static_cast<const char*>(::memrchr(body.data(), '\n', end));
    if (found == nullptr) break;
    end = static_cast<size_t>(found - body.data());
    if (lines == kMaxOutputLines) {
      kept_from = end + 1;
      // Count the rest of the line ends to name how many were left out.
      lines += line_ends(body.substr(0, kept_from));
      break;
    }
    ++lines;
  }
  const size_t dropped = lines > kMaxOutputLines ? lines - kMaxOutputLines : 0;

  std::string joined;
  joined.reserve(body.size() - kept_from);
  const std::string_view kept = body.substr(kept_from);
  size_t start = 0;
  while (start <= kept.size()) {
    size_t end = kept.find('\n', start);
    if (end == std::string_view::npos) end = kept.size();
    std::string_view line = kept.substr(start, end - start);
    const bool ended = end < kept.size() || ends_with_line_end;
    if (ended && line.ends_with('\r')) line.remove_suffix(1);
    if (start > 0) joined += '\n';
    joined.append(line);
    start = end + 1;
  }
  const size_t cut = start_of_last_chars(joined, kMaxOutputChars);
  if (cut > 0) joined.erase(0, cut);
  if (dropped == 0) return joined;
  return fmt::format("({} earlier lines left out)\n{}", dropped, joined);
}

std::string command_output_text(std::string_view output) {
  return truncate_output(redact(output));
}

std::string command_result_text(std::optional<int> exit_code, std::string_view output) {
  const std::string code = exit_code ? std::to_string(*exit_code) : std::string("unknown");
  return fmt::format("Exit code: {}\nOutput:\n{}", code, command_output_text(output));
}

}  // namespace marlinth::core
