// Cutting tmux's control stream into lines and collecting reply blocks. The
// loop works on positions within `pending` and erases what it consumed once
// per call, so a large read of many lines costs one pass.

#include "session/tmux/tmux_lines.hpp"

#include <cstdint>

#include "base/parse_number.hpp"
#include "base/utf8.hpp"

namespace marlinth::session::tmux {
namespace {

constexpr std::string_view kStringTerminator = "\x1b\\";

// The prefix alone does not close a block, since a reply may contain such a line itself. "%end
// 1700 42 1" has "42" as its third word, which must equal the open block's number; otherwise the
// line is collected as content.
bool closes_block(std::string_view line, const ReplyBlock& block) {
  if (!line.starts_with("%end ") && !line.starts_with("%error ")) return false;
  const std::string text = base::utf8_lossy(line);
  const auto words = split_tmux_fields(text, ' ', 4);
  return words.size() >= 3 && words[2] == block.number;
}

// The limits are tested before the line is added: 100000 lines fit and the next one overflows,
// while exactly 64 MiB still fits. An overflowed block stays open and swallows lines until its
// closing line comes.
void collect_reply_line(ReplyBlock& block, std::string_view line) {
  if (block.overflowed) return;
  block.bytes += line.size();
  if (block.lines.size() >= kMaxReplyLines || block.bytes > kMaxReplyBytes) {
    block.overflowed = true;
    block.lines = {};  // the memory goes now, not when the block closes
    return;
  }
  block.lines.emplace_back(line);
}

std::optional<ReplyBlock> open_block(std::string_view line) {
  const std::string text = base::utf8_lossy(line);
  const auto words = split_tmux_fields(text, ' ', std::string_view::npos);
  if (words.size() < 3) return std::nullopt;
  ReplyBlock block;
  block.number = std::string(words[2]);
  block.ours = words.size() >= 4 && words[3] == "1";
  return block;
}

class LineCutter {
 public:
  LineCutter(ControlParser& parser, std::vector<ControlLine>& out) : parser_(parser), out_(out) {}

  // `at` marks the end of what is consumed. Leaving by `break` erases up to there and keeps the
  // rest for the next call; the `finish` paths return instead, as `pending` is already cleared.
  void run() {
    size_t at = 0;
    while (!parser_.finished) {
      const std::string_view rest = std::string_view(parser_.pending).substr(at);
      if (parser_.discarding) {
        const size_t feed = rest.find('\n');
        if (feed == std::string_view::npos) {
          at = parser_.pending.size();
          break;
        }
        parser_.discarding = false;
        at += feed + 1;
        continue;
      }
      // Tested before the search for a line feed, because the terminator needs none after it.
      // Inside a reply block the same bytes are reply content.
      if (!parser_.reply && rest.starts_with(kStringTerminator)) {
        finish(std::string(rest.substr(kStringTerminator.size())));
        return;
      }
      if (!parser_.reply && rest == "\x1b") break;
      const size_t feed = rest.find('\n');
      if (feed == std::string_view::npos) {
        if (rest.size() > kMaxControlLineBytes) {
          parser_.discarding = true;
          at = parser_.pending.size();
        }
        break;
      }
      std::string_view line = rest.substr(0, feed);
      const size_t line_start = at;
      at += feed + 1;
      // Drops an overlong line that arrives whole, as `discarding` drops one that arrives in
      // pieces, so the split into calls makes no difference.
      if (line.size() > kMaxControlLineBytes) continue;
      if (line.ends_with('\r')) line.remove_suffix(1);
      // Has to come before the tests for empty and non-'%' lines: inside a block both are content,
      // and a blank row must survive.
      if (parser_.reply) {
        reply_line(line);
        continue;
      }
      if (line.empty()) continue;
      if (line.front() != '%') {
        finish(parser_.pending.substr(line_start));
        return;
      }
      notification(line);
    }
    parser_.pending.erase(0, at);
  }

 private:
  void finish(std::string bytes) {
    parser_.finished = true;
    parser_.pending.clear();
    parser_.reply.reset();
    out_.push_back(control_line::Passthrough{std::move(bytes)});
  }

  void reply_line(std::string_view line) {
    ReplyBlock& block = *parser_.reply;
    if (!closes_block(line, block)) {
      collect_reply_line(block, line);
      return;
    }
    // Another client's block is read to its end but not reported. `handle_tmux_reply` pairs
    // replies with commands by order alone, so an extra one would shift the pairing.
    if (block.ours)
      out_.push_back(control_line::Reply{std::move(block.lines),
                                         block.overflowed || line.starts_with("%error ")});
    parser_.reply.reset();
  }

  void notification(std::string_view line) {
    if (line.starts_with("%begin ")) {
      parser_.reply = open_block(line);
      return;
    }
    if (auto parsed = detail::parse_notification(line)) out_.push_back(std::move(*parsed));
  }

  ControlParser& parser_;
  std::vector<ControlLine>& out_;
};

}  // namespace

ControlStart find_tmux_control_start(std::string_view bytes) {
  const size_t found = bytes.find(kTmuxControlStart);
  if (found != std::string_view::npos) return ControlStartFound{found};
  // ESC occurs only at the front of the sequence, so at most one length can match. Input ending in
  // ESC "P1" gives 3.
  for (size_t kept = kTmuxControlStart.size() - 1; kept > 0; --kept)
    if (bytes.ends_with(kTmuxControlStart.substr(0, kept))) return ControlStartPartial{kept};
  return ControlStartPartial{0};
}

std::vector<ControlLine> parse_control_line(ControlParser& parser, std::string_view bytes) {
  std::vector<ControlLine> out;
  if (parser.finished) return out;
  parser.pending.append(bytes);
  LineCutter(parser, out).run();
  return out;
}

std::optional<uint32_t> parse_tmux_id(std::string_view text, char sigil) {
  if (text.empty() || text.front() != sigil) return std::nullopt;
  const auto number = base::parse_u64(text.substr(1));
  // Read as 64 bits first, so 4294967296 is refused instead of wrapping to 0.
  if (!number || *number > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

// The fields are views into `text`, which must outlive them. There is at least one, even for empty
// text; "a b c d" with `at_most` 3 gives "a", "b" and "c d".
std::vector<std::string_view> split_tmux_fields(std::string_view text, char separator,
                                                size_t at_most) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < at_most) {
    const size_t found = text.find(separator);
    if (found == std::string_view::npos) break;
    fields.push_back(text.substr(0, found));
    text.remove_prefix(found + 1);
  }
  fields.push_back(text);
  return fields;
}

std::string unescape_tmux_output(std::string_view bytes) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  out.reserve(bytes.size());
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t slash = bytes.find('\\', at);
    if (slash == std::string_view::npos) {
      out.append(bytes.substr(at));
      break;
    }
    out.append(bytes.substr(at, slash - at));
    // The length test keeps the three digit reads in bounds. "\134" is 64 + 24 + 4 = 92, a
    // backslash; "\777" is 511 and becomes '?'.
    if (slash + 3 < bytes.size() && octal(bytes[slash + 1]) && octal(bytes[slash + 2]) &&
        octal(bytes[slash + 3])) {
      const int value =
          (bytes[slash + 1] - '0') * 64 + (bytes[slash + 2] - '0') * 8 + (bytes[slash + 3] - '0');
      out.push_back(value > 255 ? '?' : static_cast<char>(value));
      at = slash + 4;
    } else {
      out.push_back('\\');
      at = slash + 1;
    }
  }
  return out;
}

}  // namespace marlinth::session::tmux
