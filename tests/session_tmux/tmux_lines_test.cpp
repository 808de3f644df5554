/*
 * Checks how the bytes of a tmux control stream become lines: the start sequence, notifications,
 * reply blocks, the end of control mode, size limits and ids. The parser keeps its state between
 * calls: the unfinished bytes, the reply block being gathered and whether control mode has ended.
 * The tables parse each stream in one call with a new parser, while other tests feed pieces to one
 * parser and expect the same lines.
 */
#include "session/tmux/tmux_lines.hpp"

#include "session/tmux_support.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace marlinth::session::tmux {
namespace {

using namespace control_line;
using ControlLines = std::vector<ControlLine>;

ControlLines parse_whole(std::string_view bytes) {
  // A new parser for each call, so nothing carries over between cases; a last line without its
  // line feed stays in the parser and is not in the result.
  ControlParser parser;
  return parse_control_line(parser, bytes);
}

// The stream fed in pieces cut at `cuts` (ascending offsets), as a session
// feeds it.
ControlLines parse_cut(std::string_view bytes, std::vector<size_t> cuts) {
  ControlParser parser;
  ControlLines lines;
  size_t from = 0;
  // The end counts as a last cut, so the bytes after the final given offset are fed too.
  cuts.push_back(bytes.size());
  for (size_t cut : cuts) {
    testing::feed_like_a_session(parser, bytes.substr(from, cut - from), lines);
    from = cut;
  }
  return lines;
}

TEST(TmuxControlStart, FoundOrHeldBack) {
  struct Case {
    std::string bytes;
    ControlStart start;
  };
  // A found start gives the offset of its escape byte. Otherwise the number is how many bytes at
  // the end may still begin the sequence and must be held back: "out\x1bP10" ends in four such
  // bytes. In "\x1bP10\x1b" the first attempt is broken, so only the last escape counts.
  const Case cases[] = {
      {"abc\x1bP1000pxyz", ControlStartFound{3}},
      {"\x1bP1000p", ControlStartFound{0}},
      {"out\x1bP10", ControlStartPartial{4}},
      {"out\x1bP1000", ControlStartPartial{6}},
      {"out\x1b", ControlStartPartial{1}},
      {"out\x1bP", ControlStartPartial{2}},
      {"\x1bP1001p", ControlStartPartial{0}},
      {"\x1bP10\x1b", ControlStartPartial{1}},
      {"", ControlStartPartial{0}},
      {"plain text", ControlStartPartial{0}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_tmux_control_start(c.bytes), c.start) << c.bytes;
}

TEST(TmuxControlLines, Notifications) {
  struct Case {
    std::string line;
    ControlLines lines;
  };
  // An escape needs three octal digits: \777 is 511, too large for a byte, and becomes "?", while
  // \8 and \12 stay as written. In the lines with a " : ", the value starts after the first one,
  // so later ones belong to it. Output data keeps invalid UTF-8 unchanged, but in a window name it
  // is replaced by U+FFFD.
  const Case cases[] = {
      {"%output %2 a\\033[1mb\\012", {Output{2, "a\x1b[1mb\n"}}},
      {"%output %2 \\777\\8\\12", {Output{2, "?\\8\\12"}}},
      {"%output %2", {}},
      {"%output %2 ", {Output{2, ""}}},
      {"%output 2 x", {}},
      {"%output %+7 x y", {Output{7, "x y"}}},
      {"%output %4294967296 x", {}},
      {"%output %1 \xff\xfe", {Output{1, "\xff\xfe"}}},  // data is bytes, not text
      {"%extended-output %2 150 : hi", {Output{2, "hi"}}},
      {"%extended-output %2 150 x : a : b", {Output{2, "a : b"}}},
      {"%extended-output %2 :", {}},
      {"%extended-output %2 150 hi", {}},
      {"%window-add @3", {WindowAdd{3}}},
      {"%window-add 3", {}},
      {"%window-close @3", {WindowClose{3}}},
      {"%unlinked-window-close @4", {WindowClose{4}}},
      {"%window-renamed @1 my window", {WindowRenamed{1, "my window"}}},
      {"%window-renamed @1", {WindowRenamed{1, ""}}},
      {"%layout-change @1 b25f,80x24,0,0,2 b25f,80x24,0,0,2 *",
       {LayoutChange{1, "b25f,80x24,0,0,2"}}},
      {"%layout-change @1", {}},
      {"%session-changed $1 work", {SessionChanged{"work"}}},
      {"%session-changed", {SessionChanged{""}}},
      {"%session-window-changed $0 @2", {SessionWindowChanged{2}}},
      {"%session-window-changed $0 @2 x", {}},
      {"%window-pane-changed @1 %3", {WindowPaneChanged{1, 3}}},
      {"%window-pane-changed @1 3", {}},
      {"%subscription-changed marlinth-command $0 @1 1 %3 : vim",
       {SubscriptionChanged{"marlinth-command", 3, "vim"}}},
      {"%subscription-changed marlinth-command $0 @1 1 - : vim",
       {SubscriptionChanged{"marlinth-command", std::nullopt, "vim"}}},
      {"%subscription-changed marlinth-command $0 @1 : a : b",
       {SubscriptionChanged{"marlinth-command", std::nullopt, "a : b"}}},
      {"%subscription-changed marlinth-command $0 @1 1 %3", {}},
      {"%exit", {Exit{}}},
      {"%exit server exited", {Exit{}}},
      {"%sessions-changed", {}},
      {"%end 1 42 1", {}},  // stray
      {"%window-renamed @1 caf\xc3", {WindowRenamed{1, "caf\xef\xbf\xbd"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_whole(c.line + "\n"), c.lines) << c.line;
    // The carriage return before the line feed must not end up in a name or in output data.
    EXPECT_EQ(parse_whole(c.line + "\r\n"), c.lines) << c.line << " with CR";
  }
}

TEST(TmuxControlLines, ReplyBlocks) {
  struct Case {
    std::string stream;
    ControlLines lines;
  };
  // A block ends only at an %end or %error with its own number, here 42; the other words may
  // differ. Until then each line is reply text, even one that looks like a notification or the
  // terminator. A block whose last word is 0 is read through and dropped, so its lines are not
  // mistaken for the terminal's.
  const Case cases[] = {
      {"%begin 1 42 0\na\nb\n%end 1 42 0\n", {}},  // another client's command
      {"%begin 1 42 1\na\nb\n%end 1 42 1\n", {Reply{{"a", "b"}, false}}},
      {"%begin 1 42 1\na\nb\n%error 1 42 1\n", {Reply{{"a", "b"}, true}}},
      {"%begin 1 42 1\n%end 1 43 1\n%output %1 x\n\n%end 1 42 1\n",
       {Reply{{"%end 1 43 1", "%output %1 x", ""}, false}}},
      {"%begin 1 42 1\r\nx\r\n%end 9 42 1 more\r\n", {Reply{{"x"}, false}}},
      {"%begin 1 42 1\n\x1b\\\n%end 1 42 1\n", {Reply{{"\x1b\\"}, false}}},  // no end inside
      {"%begin 1 42 1\n%end 1 42 1\n%output %1 y\n", {Reply{{}, false}, Output{1, "y"}}},
      {"%begin 1\n%output %1 y\n", {Output{1, "y"}}},  // too few words: no block
  };
  for (const auto& c : cases) EXPECT_EQ(parse_whole(c.stream), c.lines) << c.stream;
}

TEST(TmuxControlLines, EndOfControlMode) {
  struct Case {
    std::string stream;
    ControlLines lines;
  };
  // Outside a block, a line that does not start with % ends control mode, and from its first byte
  // on everything is passed through with its line ends unchanged. Empty lines are skipped. The
  // escape with a backslash is removed, but an escape followed by another byte is kept.
  const Case cases[] = {
      {"%output %1 a\ndone\r\nmore\nand $ ", {Output{1, "a"}, Passthrough{"done\r\nmore\nand $ "}}},
      {"%exit\n\x1b\\$ prompt", {Exit{}, Passthrough{"$ prompt"}}},
      {"\x1b\\", {Passthrough{""}}},
      {"\n\n%window-add @1\n\x1bX\n", {WindowAdd{1}, Passthrough{"\x1bX\n"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_whole(c.stream), c.lines) << c.stream;

  ControlParser parser;
  parse_control_line(parser, "done\n");
  EXPECT_TRUE(parser.finished);
  // A finished parser returns nothing, not even for a valid notification, so the caller has to
  // pass later bytes on itself.
  EXPECT_EQ(parse_control_line(parser, "%window-add @1\n"), ControlLines{});
}

TEST(TmuxControlLines, PartialLinesAndALoneEscapeWait) {
  ControlParser parser;
  EXPECT_EQ(parse_control_line(parser, "%output %1 ab"), ControlLines{});
  EXPECT_EQ(parse_control_line(parser, "c\n\x1b"), (ControlLines{Output{1, "abc"}}));
  EXPECT_EQ(parser.pending, "\x1b");  // may begin the terminator
  // The empty Passthrough still matters: feed_like_a_session appends later pieces to the last line
  // and needs it to be there.
  EXPECT_EQ(parse_control_line(parser, "\\"), (ControlLines{Passthrough{""}}));
}

TEST(TmuxControlLines, EveryCutGivesTheSameLines) {
  const std::string stream =
      "%begin 1 1 1\r\n@0\t1\tb25f,80x24,0,0,0\tbash\r\n%end 1 1 1\r\n"
      "%output %0 \\033[1mhi\\015\\012\r\n%layout-change @0 b25f,80x24,0,0,0 b25f,80x24,0,0,0 *\r\n"
      "\x1b\\$ ";
  const ControlLines whole = parse_whole(stream);
  // The reply, the output, the layout change and the passed-through "$ ".
  ASSERT_EQ(whole.size(), 4u);
  // Each pair of offsets gives three pieces, some of them empty, so the cuts also fall between CR
  // and LF, inside an octal escape and between the escape and its backslash.
  for (size_t first = 0; first <= stream.size(); ++first)
    for (size_t second = first; second <= stream.size(); ++second)
      ASSERT_EQ(parse_cut(stream, {first, second}), whole) << first << " " << second;
}

TEST(TmuxControlLines, OverlongLinesAreDroppedUpToTheirLineFeed) {
  const std::string huge(kMaxControlLineBytes + 1, 'x');
  const std::string stream = "%output %1 " + huge + "\n%window-add @2\n";
  // The line is dropped whole rather than cut short, and reading resumes after its line feed.
  EXPECT_EQ(parse_whole(stream), (ControlLines{WindowAdd{2}}));
  // Fed in pieces, the parser never holds much more than the bound.
  ControlParser parser;
  const size_t piece = 1 << 20;
  ControlLines lines;
  for (size_t at = 0; at < stream.size(); at += piece) {
    for (auto& line : parse_control_line(parser, std::string_view(stream).substr(at, piece)))
      lines.push_back(std::move(line));
    // The limit can only be applied once a piece has been taken in, hence the allowance of one
    // piece.
    EXPECT_LE(parser.pending.size(), kMaxControlLineBytes + piece);
  }
  EXPECT_EQ(lines, (ControlLines{WindowAdd{2}}));
  // A line at the bound is kept.
  const std::string at_bound(kMaxControlLineBytes - 11, 'y');
  // "%output %1 " is 11 bytes, so the line is exactly as long as the limit; the line feed does not
  // count.
  EXPECT_EQ(parse_whole("%output %1 " + at_bound + "\n"), (ControlLines{Output{1, at_bound}}));
}

TEST(TmuxControlLines, OversizedRepliesBecomeErrors) {
  std::string many = "%begin 1 5 1\n";
  // The <= makes one line more than the limit.
  for (size_t i = 0; i <= kMaxReplyLines; ++i) many += "\n";
  many += "%end 1 5 1\n%window-add @1\n";
  EXPECT_EQ(parse_whole(many), (ControlLines{Reply{{}, true}, WindowAdd{1}}));

  ControlParser parser;
  parse_control_line(parser, "%begin 1 6 1\n");
  const std::string line(1 << 20, 'z');
  // For a limit of N whole MiB this feeds N + 1 lines of 1 MiB each, enough to pass it.
  for (size_t mib = 0; mib <= kMaxReplyBytes >> 20; ++mib) parse_control_line(parser, line + "\n");
  // The block stays open after passing the limit, so that its %end is still recognised and gives
  // one failed Reply; replies are matched to commands by order, and a lost one would shift the
  // rest.
  ASSERT_TRUE(parser.reply.has_value());
  EXPECT_TRUE(parser.reply->lines.empty());  // memory given back at once
  EXPECT_EQ(parse_control_line(parser, "%end 1 6 1\n"), (ControlLines{Reply{{}, true}}));

  std::string exactly = "%begin 1 7 1\n";
  for (size_t i = 0; i < kMaxReplyLines; ++i) exactly += "\n";
  exactly += "%end 1 7 1\n";
  const ControlLines kept = parse_whole(exactly);
  // Must stop here on failure, since kept[0] is read next.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(std::get<Reply>(kept[0]).lines.size(), kMaxReplyLines);
  EXPECT_FALSE(std::get<Reply>(kept[0]).error);
}

TEST(TmuxIds, SigilAndNumber) {
  struct Case {
    std::string text;
    char sigil;
    std::optional<uint32_t> id;
  };
  // The sigil must be the one asked for and the digits must fill the rest of the text. A plus sign
  // and leading zeros are accepted, a minus sign is not. 4294967295 is the largest 32-bit value;
  // one more gives no id instead of wrapping to 0.
  const Case cases[] = {
      {"%3", '%', 3},           {"@1", '@', 1},   {"%+3", '%', 3},
      {"%", '%', std::nullopt}, {"%+", '%', {}},  {"%-1", '%', {}},
      {"@1", '%', {}},          {"", '%', {}},    {"%4294967295", '%', 4294967295u},
      {"%4294967296", '%', {}}, {"%3x", '%', {}}, {"%007", '%', 7},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_tmux_id(c.text, c.sigil), c.id) << c.text;
}

}  // namespace
}  // namespace marlinth::session::tmux
