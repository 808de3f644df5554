// Byte-exact replies to the program's queries, through the whole feed.

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.hpp"
#include "vt/answers.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {
namespace {

using test_support::PrintTo;

struct AnswerCase {
  const char* name;
  // Where a hex escape is followed by a character that is itself a hex digit, the literal is split
  // in two: in the full reset case "\x1b" "c" would otherwise read as one longer escape.
  std::string input;
  std::string replies;
  // The theme's background, black unless a row sets it. It decides the colour scheme reply, where
  // 1 means dark and 2 light, with the border between 127 and 128, and it is what the colour query
  // returns with its bytes doubled, 0x80 as 8080.
  core::Rgb background{0, 0, 0};
  // Rows, columns, then cell width and height in pixels. With {24, 80, 8, 16} the area is 80 * 8 =
  // 640 wide and 24 * 16 = 384 high; the graphics reply puts width first, the text area reply
  // height first. With a cell size of zero the graphics reply is 800 by 480, which is 10 by 20
  // pixels per cell.
  base::TermSize size{24, 80, 0, 0};
};

// Status string replies start with 1 when the setting is known and 0 when not, and the SGR one
// begins with 0 so that replaying it resets first. Cancelling a status string with CAN or SUB
// still gives an answer, while a cancelled capability query gives none. Capability names come back
// in upper-case hex with other characters dropped, so "rm -rf\r4e" leaves F4E, and empty items
// between semicolons are skipped. In origin mode the cursor is reported relative to the margins.
const AnswerCase kAnswers[] = {
    {"status string sgr plain", "\x1bP$qm\x1b\\", "\x1bP1$r0m\x1b\\"},
    {"status string sgr bold red", "\x1b[1;31m\x1bP$qm\x1b\\", "\x1bP1$r0;1;31m\x1b\\"},
    {"status string sgr every attribute and colours",
     "\x1b[1;2;3;4;7;8;9;38;5;100;48;2;1;2;3m\x1bP$qm\x1b\\",
     "\x1bP1$r0;1;2;3;4;7;8;9;38;5;100;48;2;1;2;3m\x1b\\"},
    {"status string sgr bright and curly", "\x1b[4:3;95;102m\x1bP$qm\x1b\\",
     "\x1bP1$r0;4:3;95;102m\x1b\\"},
    {"status string steady beam", "\x1b[6 q\x1bP$q q\x1b\\", "\x1bP1$r6 q\x1b\\"},
    {"status string blinking underline", "\x1b[3 q\x1bP$q q\x1b\\", "\x1bP1$r3 q\x1b\\"},
    {"status string default cursor", "\x1bP$q q\x1b\\", "\x1bP1$r2 q\x1b\\"},
    {"status string margins", "\x1b[3;10r\x1bP$qr\x1b\\", "\x1bP1$r3;10r\x1b\\"},
    {"status string left and right margins", "\x1b[?69h\x1b[5;10s\x1bP$qs\x1b\\",
     "\x1bP1$r5;10s\x1b\\"},
    {"status string margins of the whole row", "\x1bP$qs\x1b\\", "\x1bP1$r1;80s\x1b\\"},
    {"status string protection", "\x1bP$q\"q\x1b\\\x1b[1\"q\x1b[0m\x1bP$q\"q\x1b\\",
     "\x1bP1$r0\"q\x1b\\\x1bP1$r1\"q\x1b\\"},
    {"status string protection after a soft reset", "\x1b[1\"q\x1b[!p\x1bP$q\"q\x1b\\",
     "\x1bP1$r0\"q\x1b\\"},
    {"status string unknown", "\x1bP$qx\x1b\\", "\x1bP0$r\x1b\\"},
    {"status string cut to 16 bytes is unknown", "\x1bP$qmmmmmmmmmmmmmmmmmmmm\x1b\\",
     "\x1bP0$r\x1b\\"},
    {"capability unknown", "\x1bP+q544e\x1b\\", "\x1bP0+r544E\x1b\\"},
    {"capability boolean", "\x1bP+q5463\x1b\\", "\x1bP1+r5463\x1b\\"},
    {"capability value", "\x1bP+q436f\x1b\\", "\x1bP1+r436F=323536\x1b\\"},
    {"two capabilities in order", "\x1bP+q436f;;5463\x1b\\",
     "\x1bP1+r436F=323536\x1b\\\x1bP1+r5463\x1b\\"},
    {"capability with terminfo escapes", "\x1bP+q4d73\x1b\\",
     "\x1bP1+r4D73=5C455D35323B25703125733B25703225735C303037\x1b\\"},
    {"capability odd length", "\x1bP+q546\x1b\\", "\x1bP0+r546\x1b\\"},
    {"capability name not hex is not echoed", "\x1bP+qrm -rf\r4e\x1b\\", "\x1bP0+rF4E\x1b\\"},
    {"capability not utf-8", "\x1bP+qff\x1b\\", "\x1bP0+rFF\x1b\\"},
    {"colour scheme black", "\x1b[?996n", "\x1b[?997;1n"},
    {"colour scheme white", "\x1b[?996n", "\x1b[?997;2n", {255, 255, 255}},
    {"colour scheme 127 is dark", "\x1b[?996n", "\x1b[?997;1n", {127, 127, 127}},
    {"colour scheme 128 is light", "\x1b[?996n", "\x1b[?997;2n", {128, 128, 128}},
    {"colour scheme ignores the program's background", "\x1b]11;rgb:ff/ff/ff\x07\x1b[?996n",
     "\x1b[?997;1n"},
    {"cursor report", "\x1b[5;7H\x1b[?6n", "\x1b[?5;7R"},
    {"cursor report in origin mode", "\x1b[4;20r\x1b[?6h\x1b[2;3H\x1b[?6n", "\x1b[?2;3R"},
    {"cursor report in origin mode counts from the left margin",
     "\x1b[?69h\x1b[5;10s\x1b[?6h\x1b[1;1H\x1b[?6n", "\x1b[?1;1R"},
    {"primary device attributes", "\x1b[c", "\x1b[?62;4;22;52c"},
    {"mode request for colour-scheme reports", "\x1b[?2031$p\x1b[?2031h\x1b[?2031$p",
     "\x1b[?2031;2$y\x1b[?2031;1$y"},
    {"full reset ends colour-scheme reports",
     "\x1b[?2031h\x1b"
     "c\x1b[?2031$p",
     "\x1b[?2031;2$y"},
    {"status string cancelled by CAN is still answered", "\x1bP$qm\x18", "\x1bP1$r0m\x1b\\"},
    {"status string cancelled by SUB is still answered", "\x1b[3;10r\x1bP$qr\x1a",
     "\x1bP1$r3;10r\x1b\\"},
    {"cancelled capability query is not answered", "\x1bP+q5463\x18", ""},
    {"engine and terminal answers keep their order", "\x1b[c\x1bP$qm\x1b\\\x1b[5n\x1b[?6n",
     "\x1b[?62;4;22;52c\x1bP1$r0m\x1b\\\x1b[0n\x1b[?1;1R"},
    {"graphics colour registers", "\x1b[?1;1S", "\x1b[?1;0;1024S"},
    {"graphics colour registers bad action", "\x1b[?1;9S", "\x1b[?1;2;0S"},
    {"graphics geometry without cell size", "\x1b[?2;1S", "\x1b[?2;0;800;480S"},
    {"graphics geometry with cell size",
     "\x1b[?2;2S",
     "\x1b[?2;0;640;384S",
     {0, 0, 0},
     {24, 80, 8, 16}},
    {"graphics geometry set refused", "\x1b[?2;3S", "\x1b[?2;3;0S"},
    {"graphics geometry maximum", "\x1b[?2;4S", "\x1b[?2;0;10000;10000S"},
    {"graphics bad item", "\x1b[?3;1S", "\x1b[?3;1;0S"},
    {"status query with bell", "\x1b]7501;?\x07", "\x1b]7501;?\x07"},
    {"status query with st", "\x1b]7501;?\x1b\\", "\x1b]7501;?\x1b\\"},
    {"device attributes", "\x1b[c", "\x1b[?62;4;22;52c"},
    {"mode 2031 off", "\x1b[?2031$p", "\x1b[?2031;2$y"},
    {"mode 2031 on", "\x1b[?2031h\x1b[?2031$p", "\x1b[?2031;1$y"},
    {"text area in cells", "\x1b[18t", "\x1b[8;24;80t"},
    {"answers stay in order", "\x1b[5n\x1b[?6n\x1b[c", "\x1b[0n\x1b[?1;1R\x1b[?62;4;22;52c"},
    {"secondary device attributes", "\x1b[>c", "\x1b[>0;2600;1c"},
    {"text area in pixels from the client's cell size",
     "\x1b[14t",
     "\x1b[4;384;640t",
     {0, 0, 0},
     {24, 80, 8, 16}},
    {"kitty keyboard flags", "\x1b[>1u\x1b[?u", "\x1b[?1u"},
    {"background colour query from the theme, same terminator",
     "\x1b]11;?\x1b\\",
     "\x1b]11;rgb:8080/8080/8080\x1b\\",
     {128, 128, 128}},
};

// Each row of the table becomes a test of its own with a new terminal, so modes, margins and
// colours set by one input cannot reach the next.
class AnswerTable : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTable, RepliesExactly) {
  const AnswerCase& c = GetParam();
  TerminalOptions options;
  // Set before the terminal is built, as the theme would be. The row that changes the background
  // with OSC 11 still gets the dark reply, so the scheme follows this palette and not the
  // program's colours.
  options.palette.background = c.background;
  VtTerminal terminal(c.size, options);
  FeedOutput out;
  terminal.feed(c.input, out);
  EXPECT_EQ(out.replies, c.replies);
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTable, ::testing::ValuesIn(kAnswers),
                         test_support::CaseName());

TEST(Answers, ChecksumOfAnArea) {
  TerminalOptions options;
  // Checksum replies have to be switched on; with default options the request gets no reply, as
  // the next test shows.
  options.decrqcra = true;
  VtTerminal terminal({5, 10, 0, 0}, options);
  FeedOutput out;
  // "AB" on row 1 and a wide character on row 2: its spacer is not counted.
  terminal.feed("AB\r\n\xe4\xb8\x80", out);
  // The same FeedOutput serves several feeds, so it is emptied to leave just the replies of the
  // next step.
  out.replies.clear();
  // Rows 1-2, columns 1-3: 'A' + 'B' + ' ' + U+4E00 + ' ' (spacer skipped).
  terminal.feed("\x1b[3;1;1;1;2;3*y", out);
  // 0x41 + 0x42 + 0x20 for the first row and 0x4E00 + 0x20 for the second give 0x4EC3. The 3
  // before the ! is the request's own number, echoed back.
  EXPECT_EQ(out.replies, "\x1bP3!~4EC3\x1b\\");
  out.replies.clear();
  // Bottom above top sums nothing; zeros mean the whole screen.
  terminal.feed("\x1b[4;1;3;1;2;3*y\x1b[5;1;0;0;0;0*y", out);
  // The whole screen has 50 cells: A, B, the wide character, its skipped spacer and 46 blanks.
  // That is 0x83 + 0x4E00 + 46 * 0x20 = 0x5443.
  EXPECT_EQ(out.replies, "\x1bP4!~0000\x1b\\\x1bP5!~5443\x1b\\");
}

TEST(Answers, ChecksumIgnoredUnlessEnabled) {
  VtTerminal terminal({5, 10, 0, 0}, TerminalOptions{});
  FeedOutput out;
  terminal.feed("\x1b[3;1;1;1;2;3*y", out);
  EXPECT_EQ(out.replies, "");
}

TEST(Answers, SoftResetKeepsTheCursorAndResetsModes) {
  VtTerminal terminal({10, 20, 0, 0}, TerminalOptions{});
  FeedOutput out;
  // The cursor is placed after the margins are set, because setting margins moves it home. The
  // soft reset comes last, so what follows is compared with a state where each of these settings
  // had been changed.
  terminal.feed("\x1b[?25l\x1b[4h\x1b[3;8r\x1b[1;31m\x1b[5;6H\x1b[!p", out);
  const auto& engine = terminal.engine();
  // The engine counts from zero, so the position 5;6 is row 4, column 5.
  EXPECT_EQ(engine.cursor().row.value, 4);
  EXPECT_EQ(engine.cursor().col.value, 5);
  EXPECT_TRUE(engine.modes() & engine::mode::kShowCursor);
  EXPECT_FALSE(engine.modes() & engine::mode::kInsert);
  EXPECT_EQ(engine.scroll_region().top.value, 0);
  // The bottom is exclusive: 0 to 10 covers the ten rows of the screen.
  EXPECT_EQ(engine.scroll_region().bottom.value, 10);
  EXPECT_EQ(engine.pen().flags & engine::cell_flag::kAttributeMask, 0);
  EXPECT_EQ(out.replies, "");
}

TEST(Answers, StatusQueriesAreCountedAndEchoesSwallowed) {
  VtTerminal terminal({5, 10, 0, 0}, TerminalOptions{});
  FeedOutput out;
  terminal.feed("\x1b]7501;?\x07\x1b]7501;?\x07", out);
  EXPECT_EQ(out.status_answers, 2u);
  // The reply has the same bytes as the query, so a tty that echoes it would look like a new
  // query. This call announces two such echoes and must come before they are fed.
  terminal.expect_echoed_queries(out.status_answers);
  FeedOutput echo;
  terminal.feed("\x1b]7501;?\x07\x1b]7501;?\x07\x1b]7501;?\x07", echo);
  // Three are fed and the two announced ones are swallowed, so the third counts as a real query
  // and is answered.
  EXPECT_EQ(echo.status_answers, 1u);
  EXPECT_EQ(echo.replies, "\x1b]7501;?\x07");
}

TEST(Answers, SgrColorCodes) {
  // The second argument is the base, 30 for the foreground and 40 for the background. Named
  // colours 0 to 7 are added to it, so 3 gives 33; the bright ones from 8 use the range 60 higher,
  // so 12 gives 40 + 60 + 4 = 104. Indexed and RGB colours use base + 8. A default colour has no
  // code here and gives nullopt.
  EXPECT_EQ(sgr_color_code(engine::Color::named(3), 30), "33");
  EXPECT_EQ(sgr_color_code(engine::Color::named(12), 40), "104");
  EXPECT_EQ(sgr_color_code(engine::Color::indexed(200), 30), "38;5;200");
  EXPECT_EQ(sgr_color_code(engine::Color::rgb({1, 2, 3}), 40), "48;2;1;2;3");
  EXPECT_EQ(sgr_color_code(engine::Color::default_foreground(), 30), std::nullopt);
}

}  // namespace
}  // namespace marlinth::vt
