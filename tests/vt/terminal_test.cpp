// The feed pipeline and the terminal object's commands: marks, clipboard,
// appearance, clear, resize with anchors, synchronized updates.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "vt/terminal_support.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {
namespace {

using testing::at;
using testing::make_terminal;

// Tests here build a terminal, feed it raw escape sequences and check two things: the FeedOutput
// passed in, which gathers marks, replies, clipboard requests, flags and erased ranges, and the
// terminal's own state, read through its snapshot, title, palette, modes or engine. Feeds append
// to the FeedOutput, so a test that cares only about later results passes a new one or clears it
// first. Lines in marks and erased ranges are absolute and go on counting as text scrolls, while
// row_text takes a row of the visible screen.
std::string row_text(const VtTerminal& t, int row) {
  return core::row_text(t.snapshot().rows.at(static_cast<std::size_t>(row)));
}

// The cut falls inside the number 133, so the parser has to keep the unfinished sequence from one
// feed to the next. Column 2 is where the cursor stands after "ab".
TEST(Feed, MarkCutBetweenChunksIsPlacedWhereItCompletes) {
  auto t = make_terminal(5, 20);
  FeedOutput out;
  t.feed("ab\x1b]13", out);
  EXPECT_TRUE(out.placed_marks.empty());
  t.feed("3;A\x07", out);
  ASSERT_EQ(out.placed_marks.size(), 1u);
  EXPECT_EQ(out.placed_marks[0].line, 0u);
  EXPECT_EQ(out.placed_marks[0].column, 2);
  EXPECT_FALSE(out.placed_marks[0].alternate);
}

TEST(Feed, TwoMarksInOneChunkAreEachPlacedInOrder) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  // Five lines on a three-row screen: the marks' lines are absolute.
  t.feed("1\r\n2\r\n3\r\n4\r\n\x1b]133;A\x07$ \x1b]133;B\x07ls", out);
  ASSERT_EQ(out.placed_marks.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<core::mark::Prompt>(out.placed_marks[0].mark));
  EXPECT_EQ(out.placed_marks[0].line, 4u);
  EXPECT_EQ(out.placed_marks[0].column, 0);
  EXPECT_EQ(out.placed_marks[1].line, 4u);
  EXPECT_EQ(out.placed_marks[1].column, 2);
  FeedOutput alt;
  t.feed("\x1b[?1049h\x1b]7;file://h/x\x07", alt);
  ASSERT_EQ(alt.placed_marks.size(), 1u);
  EXPECT_TRUE(alt.placed_marks[0].alternate);
}

TEST(Feed, MarksTakenInBatchesMatchOneFeed) {
  // Progress reports between text, and a colour query whose answer must
  // come out in the same place; cut at every batch size that matters.
  std::string bytes;
  for (int n = 0; n < 40; ++n) {
    bytes += "line " + std::to_string(n) + "\r\n\x1b]9;4;1;" + std::to_string(n) + "\x07";
    if (n % 7 == 0) bytes += "\x1b]133;A\x07$ \x1b]10;?\x07";
  }
  auto whole = make_terminal(5, 20);
  FeedOutput expected;
  whole.feed(bytes, expected);
  // One progress mark a round makes 40, and rounds 0, 7, 14, 21, 28 and 35 add a prompt mark each,
  // which gives 46. The colour query goes to the replies and places no mark.
  ASSERT_EQ(expected.placed_marks.size(), 46u);
  // 45 leaves a single mark for a second batch, 46 is used up exactly by the last mark, and 100 is
  // never reached.
  for (const std::size_t limit : {1u, 2u, 7u, 45u, 46u, 100u}) {
    SCOPED_TRACE(limit);
    auto batched = make_terminal(5, 20);
    FeedOutput out;
    std::vector<PlacedMark> marks;
    auto rest = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    while (!rest.empty()) {
      // The call returns how many bytes it consumed, and the next batch must start right there, or
      // bytes would be lost or fed twice.
      rest = rest.subspan(batched.feed_until_marks(rest, out, limit));
      EXPECT_LE(out.placed_marks.size(), limit);
      // A batch may stop early only because it is full; with fewer marks than the limit it must
      // have consumed all its input.
      EXPECT_TRUE(out.placed_marks.size() == limit || rest.empty());
      marks.insert(marks.end(), out.placed_marks.begin(), out.placed_marks.end());
      // Only the marks are emptied between batches. The replies keep growing, so that they can be
      // compared with those of the single feed.
      out.placed_marks.clear();
    }
    EXPECT_EQ(marks, expected.placed_marks);
    EXPECT_EQ(out.replies, expected.replies);
    EXPECT_EQ(row_text(batched, 4), row_text(whole, 4));
  }
}

TEST(Feed, TitleAndBell) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  // The first BEL ends the title sequence; the second is the bell itself.
  t.feed("\x1b]2;hello\x07\x07", out);
  EXPECT_TRUE(out.title_changed);
  EXPECT_TRUE(out.bell);
  EXPECT_EQ(t.title(), "hello");
  EXPECT_EQ(t.snapshot().title, "hello");
}

TEST(Feed, TitleStackRestoresWhatWasPushed) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  // vim's start and exit: save window and icon titles, set its own, restore.
  t.feed("\x1b]2;shell\x07\x1b[22;2t\x1b[22;1t\x1b]2;vim\x07", out);
  EXPECT_EQ(t.title(), "vim");
  FeedOutput restored;
  t.feed("\x1b[23;2t\x1b[23;1t", restored);
  EXPECT_TRUE(restored.title_changed);
  EXPECT_EQ(t.title(), "shell");
  // Popping the icon title alone leaves the window title.
  t.feed("\x1b[22;0t\x1b]2;other\x07\x1b[23;1t\x1b[23;0t", out);
  // The icon pop used up the only entry left on the stack, so the pop of both titles after it had
  // nothing to restore.
  EXPECT_EQ(t.title(), "other");
}

TEST(Feed, TitleStackKeepsTheLastTenPushes) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  std::string input;
  // Twelve pushes, t0 to t11, of which t2 to t11 stay. Ten pops walk back from t11 to t2, and an
  // eleventh finds the stack empty and leaves the title alone.
  for (int i = 0; i <= 11; ++i) input += "\x1b]2;t" + std::to_string(i) + "\x07\x1b[22t";
  t.feed(input, out);
  std::string pops;
  for (int i = 0; i < 10; ++i) pops += "\x1b[23t";
  t.feed(pops, out);
  EXPECT_EQ(t.title(), "t2");
  t.feed("\x1b[23t", out);
  EXPECT_EQ(t.title(), "t2") << "the older pushes were dropped";
}

TEST(Feed, ClipboardStoreUpToItsLimit) {
  auto t = make_terminal(3, 20);
  // The limit counts decoded bytes, not the longer base64 text. The second store is one byte over
  // and is dropped whole rather than cut short, so a single request remains.
  const std::string exact(kClipboardStoreLimit, 'x');
  FeedOutput out;
  t.feed("\x1b]52;c;" + base::base64_encode(exact) + "\x07", out);
  t.feed("\x1b]52;p;" + base::base64_encode(exact + "y") + "\x07", out);
  ASSERT_EQ(out.clipboard_requests.size(), 1u);
  const auto& store = std::get<clipboard::Store>(out.clipboard_requests[0]);
  EXPECT_EQ(store.text.size(), kClipboardStoreLimit);
  EXPECT_EQ(store.target, 0);
}

TEST(Feed, NinthClipboardReadPushesOutTheFirst) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  for (int i = 0; i < 9; ++i) t.feed("\x1b]52;c;?\x07", out);
  ASSERT_EQ(out.clipboard_requests.size(), 9u);
  EXPECT_EQ(std::get<clipboard::Load>(out.clipboard_requests[0]).id, 1u);
  EXPECT_EQ(std::get<clipboard::Load>(out.clipboard_requests[8]).id, 9u);
  // The output still lists all nine requests, but the terminal remembers only the latest eight, so
  // the first can no longer be answered.
  EXPECT_EQ(t.answer_clipboard(1, "lost"), std::nullopt);
  EXPECT_EQ(t.answer_clipboard(9, "hi"), "\x1b]52;c;aGk=\x07");
  // Answered once only.
  EXPECT_EQ(t.answer_clipboard(9, "hi"), std::nullopt);
}

// Replies give 16 bits a channel by repeating the byte, so 0x12 is written as 1212. Once the
// program sets a colour, its value hides the theme's.
TEST(Feed, ColourQueriesAnswerFromTheThemeOrTheOverride) {
  TerminalOptions options;
  options.palette.indexed[1] = {0x12, 0x34, 0x56};
  auto t = make_terminal(3, 20, options);
  FeedOutput out;
  t.feed("\x1b]4;1;?\x07", out);
  EXPECT_NE(out.replies.find("rgb:1212/3434/5656"), std::string::npos) << out.replies;
  // Without this the second search would also look through the first reply.
  out.replies.clear();
  t.feed("\x1b]4;1;rgb:ab/cd/ef\x07\x1b]4;1;?\x07", out);
  EXPECT_NE(out.replies.find("rgb:abab/cdcd/efef"), std::string::npos) << out.replies;
}

TEST(Feed, PaletteInForceAppliesTheProgramsOverrides) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  t.feed("\x1b]4;3;rgb:01/02/03\x07\x1b]10;rgb:0a/0b/0c\x07", out);
  const auto p = t.palette();
  EXPECT_EQ(p.indexed[3], (core::Rgb{1, 2, 3}));
  EXPECT_EQ(p.foreground, (core::Rgb{10, 11, 12}));
  // A colour the program hasn't set still comes from the theme.
  EXPECT_EQ(p.background, core::default_palette().background);
}

TEST(Feed, AppearanceReportsOnlyAChangeOfDarkness) {
  auto t = make_terminal(3, 20);
  auto light = core::default_palette();
  light.background = {250, 250, 250};
  auto dark = core::default_palette();
  dark.background = {10, 10, 10};
  t.set_appearance(dark, 0, std::nullopt);
  EXPECT_EQ(t.set_appearance(light, 0, std::nullopt), "") << "reports are off";
  FeedOutput out;
  t.feed("\x1b[?2031h", out);
  // The switch to light was remembered although reports were off then, so dark is a change again.
  // The report says 1 for dark and 2 for light.
  EXPECT_EQ(t.set_appearance(dark, 0, std::nullopt), "\x1b[?997;1n");
  // Still dark: the other two arguments differ, but they alone cause no report.
  EXPECT_EQ(t.set_appearance(dark, 2, 50), "");
  EXPECT_EQ(t.set_appearance(light, 0, std::nullopt), "\x1b[?997;2n");
}

TEST(Feed, ClearRequestsGiveErasedRanges) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  t.feed("1\r\n2\r\n3\r\n4\r\n5", out);  // top line 2
  // The literal is split because a hex escape takes every hex digit after it, so the "c" of the
  // full reset would be read as part of the escape.
  t.feed(
      "\x1b[2J\x1b[3J\x1b"
      "c",
      out);
  ASSERT_EQ(out.cleared_lines.size(), 3u);
  EXPECT_EQ(out.cleared_lines[0], (ClearedLines{2, 5}));
  EXPECT_EQ(out.cleared_lines[1], (ClearedLines{0, 2}));
  EXPECT_EQ(out.cleared_lines[2].start, 0u);
  ASSERT_EQ(out.placed_marks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<core::mark::Reset>(out.placed_marks[0].mark));
  FeedOutput alt;
  t.feed("\x1b[?1049h\x1b[3J\x1b[2J", alt);
  EXPECT_TRUE(alt.cleared_lines.empty());
}

TEST(Feed, ClearCutsAtTheCursorLine) {
  auto t = make_terminal(4, 10);
  FeedOutput out;
  t.feed("a\r\nb\r\nc\r\nd\r\ne\r\nf", out);  // top 2: c d e f, cursor on f
  EXPECT_EQ(t.engine().top_line().value, 2u);
  t.clear(std::nullopt, out);
  EXPECT_EQ(t.engine().history(), 0u);
  EXPECT_EQ(row_text(t, 0), "f");
  EXPECT_EQ(t.engine().cursor().row.value, 0);
  // The cursor moves up with its line and keeps its column, just after the "f".
  EXPECT_EQ(t.engine().cursor().col.value, 1);
  ASSERT_FALSE(out.cleared_lines.empty());
  EXPECT_EQ(out.cleared_lines.back(), (ClearedLines{0, 5}));
}

TEST(Feed, ClearAtAGivenLineKeepsWhatFollows) {
  struct Case {
    std::optional<uint64_t> line;
    std::string first_row;
  };
  // Lines 2-5 are on screen; the cursor is on 5.
  const Case cases[] = {{4, "e"}, {2, "c"}, {1, "f"}, {5, "f"}, {9, "f"}};
  for (const auto& c : cases) {
    auto t = make_terminal(4, 10);
    FeedOutput out;
    t.feed("a\r\nb\r\nc\r\nd\r\ne\r\nf", out);
    t.clear(c.line, out);
    EXPECT_EQ(row_text(t, 0), c.first_row) << c.line.value_or(0);
    EXPECT_EQ(t.engine().history(), 0u);
  }
}

TEST(Feed, ClearDoesNothingOnTheAlternateScreen) {
  auto t = make_terminal(4, 10);
  FeedOutput out;
  t.feed("a\r\nb\r\nc\r\nd\r\ne\x1b[?1049h\x1b[HX", out);
  // Drops what the feed reported, so the empty list below speaks for the clear alone.
  out = {};
  t.clear(std::nullopt, out);
  EXPECT_TRUE(out.cleared_lines.empty());
  EXPECT_EQ(row_text(t, 0), "X");
}

TEST(Feed, ResizeKeepsAnchorsOnTheirCharacters) {
  auto t = make_terminal(6, 10);
  FeedOutput out;
  t.feed("first\r\nABCDEFGHIJKLMNOPQRSTUVWXY\r\nlast", out);
  // 'N' is at offset 13 of the wrapped line: row 2 (absolute), column 3.
  std::vector<Anchor> anchors{at(2, 3), at(0, 2), at(999, 1)};
  // The anchors are rewritten in place. With 5 columns the letters take five rows, and offset 13
  // falls in the third of them, at column 3 again.
  t.resize({6, 5, 0, 0}, anchors);
  const auto s = t.snapshot_lines(std::vector<uint64_t>{anchors[0].line.value}, 0, 0, {});
  EXPECT_EQ(s.rows[0].cells.at(static_cast<std::size_t>(anchors[0].column.value)).ch, U'N');
  EXPECT_EQ(anchors[1], at(0, 2));    // "first" keeps its 'r'
  EXPECT_EQ(anchors[2], at(999, 1));  // not a kept line: unchanged
  // The anchors already moved once are moved again, so a mistake in either reflow would show. With
  // 20 columns 'N' is on the first row of its line, at column 13.
  t.resize({6, 20, 0, 0}, anchors);
  const auto wide = t.snapshot_lines(std::vector<uint64_t>{anchors[0].line.value}, 0, 0, {});
  EXPECT_EQ(wide.rows[0].cells.at(static_cast<std::size_t>(anchors[0].column.value)).ch, U'N');
  EXPECT_EQ(t.size(), (base::TermSize{6, 20, 0, 0}));
}

TEST(Feed, SynchronizedUpdateIsHeldUntilItsEnd) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  t.feed("\x1b[?2026hheld", out);
  // While an update is held there is a deadline for ending it, so a program that never sends the
  // end can't freeze the screen.
  EXPECT_TRUE(t.tick_deadline().has_value());
  EXPECT_EQ(row_text(t, 0), "");
  t.feed("\x1b[?2026l", out);
  EXPECT_EQ(row_text(t, 0), "held");
  EXPECT_FALSE(t.tick_deadline().has_value());
  t.feed("\x1b[?2026hmore", out);
  // tick shows the held text though the closing sequence never came.
  t.tick(out);
  EXPECT_EQ(row_text(t, 0), "heldmore");
}

TEST(Feed, ForcedGraphemeClusteringSurvivesTheProgram) {
  TerminalOptions options;
  options.grapheme_clustering = true;
  auto t = make_terminal(3, 20, options);
  EXPECT_TRUE(t.engine().modes() & engine::mode::kGraphemeClustering);
  FeedOutput out;
  t.feed("\x1b[?2027l", out);
  EXPECT_TRUE(t.engine().modes() & engine::mode::kGraphemeClustering);
}

TEST(Feed, GraphemeClusteringFollowsCommandsWhenNotForced) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  EXPECT_FALSE(t.engine().modes() & engine::mode::kGraphemeClustering);
  t.feed("\x1b]133;C\x07", out);
  EXPECT_TRUE(t.engine().modes() & engine::mode::kGraphemeClustering) << "untouched: on for output";
  t.feed("\x1b]133;A\x07", out);
  EXPECT_FALSE(t.engine().modes() & engine::mode::kGraphemeClustering);
}

// If nobody has touched the mode, it goes on for the command's output and off at the next prompt,
// except on the alternate screen. If the shell has set or reset it, that choice holds during the
// output. The prompt then brings back what was in force before the output, which undoes the
// command's own change.
TEST(Feed, GraphemeClusteringDuringACommandFollowsTheProgramsChoice) {
  struct Case {
    const char* name;
    std::string before;     // fed before the command's output starts
    bool during;            // mode in force once output started
    std::string in_output;  // what the command writes
    bool at_prompt;         // mode in force at the next prompt
  };
  const Case cases[] = {
      {"untouched", "", true, "", false},
      {"set by the shell", "\x1b[?2027h", true, "", true},
      {"reset by the shell", "\x1b[?2027l", false, "", false},
      {"untouched on the alternate screen", "\x1b[?1049h", false, "", false},
      {"the command's own change ends at the prompt", "\x1b[?2027h", true, "\x1b[?2027l", true},
  };
  for (const auto& c : cases) {
    auto t = make_terminal(3, 20);
    FeedOutput out;
    const auto on = [&] { return (t.engine().modes() & engine::mode::kGraphemeClustering) != 0; };
    t.feed(c.before + "\x1b]133;C\x07", out);
    EXPECT_EQ(on(), c.during) << c.name;
    t.feed(c.in_output + "\x1b]133;A\x07", out);
    EXPECT_EQ(on(), c.at_prompt) << c.name;
  }
}

TEST(Feed, KeyMouseAndPasteFollowTheModes) {
  auto t = make_terminal(3, 20);
  FeedOutput out;
  KeyEvent up;
  up.key = key::Named{NamedKey::Up, 0};
  up.bare_key = up.key;
  EXPECT_EQ(t.key(up), "\x1b[A");
  t.feed("\x1b[?1h\x1b[?1000;1006h\x1b[?2004h", out);
  EXPECT_EQ(t.key(up), "\x1bOA");
  // The report puts the column first and counts from 1, so row 1 and column 2, counted from 0,
  // come out as 3;2.
  EXPECT_EQ(t.mouse_report({mouse_action::Press{MouseButton::Left}, 0, 1, 2}), "\x1b[<0;3;2M");
  // The line feed becomes a carriage return, as if Enter had been pressed, and the markers go
  // around the result.
  EXPECT_EQ(t.paste("a\nb"), "\x1b[200~a\rb\x1b[201~");
  t.feed("\x1b[>4;2m", out);
  KeyEvent ctrl_a;
  ctrl_a.key = key::Character{"a"};
  ctrl_a.bare_key = ctrl_a.key;
  ctrl_a.modifiers = modifier::kCtrl;
  // The modifier is sent as 1 plus 4 for Ctrl, and 97 is the code of "a".
  EXPECT_EQ(t.key(ctrl_a), "\x1b[27;5;97~");
  t.feed("\x1b[>1u", out);
  // modifyOtherKeys is still on here, so the kitty flags win when both are set.
  EXPECT_EQ(t.key(ctrl_a), "\x1b[97;5u");
  t.feed(
      "\x1b"
      "c",
      out);
  EXPECT_EQ(t.key(ctrl_a), "\x01") << "a full reset ends modifyOtherKeys and the kitty flags";
}

TEST(Feed, Win32InputModeOnlyWhenFollowed) {
  KeyEvent a;
  a.key = key::Character{"a"};
  a.bare_key = a.key;
  FeedOutput out;
  // Both terminals get the same request for mode 9001; only the option decides whether it changes
  // what a key sends.
  auto ignored = make_terminal(3, 20);
  ignored.feed("\x1b[?9001h", out);
  EXPECT_EQ(ignored.key(a), "a");
  TerminalOptions options;
  options.win32_input = true;
  auto followed = make_terminal(3, 20, options);
  followed.feed("\x1b[?9001h", out);
  EXPECT_TRUE(followed.key(a).starts_with("\x1b[")) << followed.key(a);
}

}  // namespace
}  // namespace marlinth::vt
