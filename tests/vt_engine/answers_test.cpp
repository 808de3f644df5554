// What the engine tells its listener: answers written back to the program,
// titles, bell, clipboard and colour requests with their answer callbacks.

#include <gtest/gtest.h>

#include <vector>

#include "vt/engine/terminal.hpp"

namespace marlinth::vt::engine {
namespace {

// Keeps events in the order they arrive. Tests declare the log before the terminal, so it outlives
// the terminal that holds its address.
class EventLog : public Listener {
 public:
  std::vector<Event> events;
  void on_event(Event e) override { events.push_back(std::move(e)); }

  // Everything written back, concatenated.
  std::string replies() const {
    std::string out;
    // Events of other kinds are passed over, so a case compared through replies() does not notice
    // an extra title or bell.
    for (const auto& e : events) {
      if (const auto* w = std::get_if<WriteToProgram>(&e)) out += w->bytes;
    }
    return out;
  }
};

// One exchange on a fresh terminal: `input` is fed whole and `reply` must equal all bytes written
// back, with an empty string meaning silence. `name` appears only when the case fails.
struct AnswerCase {
  const char* name;
  std::string input;
  std::string reply;
};

// In the mode answers, the number before $y is 0 for unknown, 1 for set, 2 for reset and 4 for
// permanently reset. In the origin mode case the region starts at row 2, so the cursor stands on
// screen row 3 yet reports row 2. In the kitty case "=1u" sets 1, "=4;2u" adds 4 to make 5, and
// "=1;3u" takes 1 away, leaving 4.
const AnswerCase kAnswers[] = {
    {"primary device attributes", "\x1b[c", "\x1b[?6c"},
    {"primary device attributes with 0", "\x1b[0c", "\x1b[?6c"},
    {"secondary device attributes", "\x1b[>c", "\x1b[>0;2600;1c"},
    {"status report", "\x1b[5n", "\x1b[0n"},
    {"cursor position report", "\x1b[3;7H\x1b[6n", "\x1b[3;7R"},
    {"cursor report in origin mode counts from the region", "\x1b[2;5r\x1b[?6h\x1b[2;3H\x1b[6n",
     "\x1b[2;3R"},
    {"cursor report in origin mode counts from the left margin",
     "\x1b[?69h\x1b[5;10s\x1b[?6h\x1b[1;1H\x1b[6n", "\x1b[1;1R"},
    {"decrqm of a set private mode", "\x1b[?25$p", "\x1b[?25;1$y"},
    {"decrqm of a reset private mode", "\x1b[?2004$p", "\x1b[?2004;2$y"},
    {"decrqm after setting", "\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
    {"decrqm of an unknown mode", "\x1b[?31337$p", "\x1b[?31337;0$y"},
    {"decrqm of colour-scheme reports", "\x1b[?2031h\x1b[?2031$p\x1b[?2031l\x1b[?2031$p",
     "\x1b[?2031;1$y\x1b[?2031;2$y"},
    {"decrqm of screen reverse video", "\x1b[?5$p\x1b[?5h\x1b[?5$p", "\x1b[?5;2$y\x1b[?5;1$y"},
    {"decrqm of sixel modes", "\x1b[?80h\x1b[?80$p\x1b[?8452$p", "\x1b[?80;1$y\x1b[?8452;2$y"},
    {"decrqm of win32-input-mode unless followed", "\x1b[?9001h\x1b[?9001$p", "\x1b[?9001;0$y"},
    {"decrqm of modes never supported answers as xterm",
     "\x1b[1$p\x1b[2$p\x1b[3$p\x1b[12$p\x1b[?3$p\x1b[?35$p\x1b[?60$p\x1b[?67$p",
     "\x1b[1;4$y\x1b[2;2$y\x1b[3;2$y\x1b[12;1$y\x1b[?3;2$y\x1b[?35;1$y\x1b[?60;0$y\x1b[?67;1$y"},
    {"decrqm of unknown ansi modes", "\x1b[6$p\x1b[21$p", "\x1b[6;0$y\x1b[21;0$y"},
    {"decrqm of a reset ansi mode", "\x1b[20$p", "\x1b[20;2$y"},
    {"decrqm of insert mode", "\x1b[4h\x1b[4$p", "\x1b[4;1$y"},
    {"decrqm of grapheme clustering", "\x1b[?2027h\x1b[?2027$p", "\x1b[?2027;1$y"},
    {"text area in cells", "\x1b[18t", "\x1b[8;24;80t"},
    {"kitty flags start at zero", "\x1b[?u", "\x1b[?0u"},
    {"kitty flags pushed", "\x1b[>5u\x1b[?u", "\x1b[?5u"},
    {"kitty flags pushed and popped", "\x1b[>1u\x1b[>3u\x1b[<u\x1b[?u", "\x1b[?1u"},
    {"kitty flags set, or-ed and removed", "\x1b[=1u\x1b[=4;2u\x1b[=1;3u\x1b[?u", "\x1b[?4u"},
    {"kitty flags are per screen", "\x1b[>7u\x1b[?1049h\x1b[?u\x1b[?1049l\x1b[?u",
     "\x1b[?0u\x1b[?7u"},
    {"cursor report of the owner is not answered here", "\x1b[?6n\x1b[?996n", ""},
};

TEST(Answers, Replies) {
  for (const auto& c : kAnswers) {
    EventLog log;
    // A new terminal for each case, so modes, margins and keyboard flags set by one cannot change
    // the answers of the next.
    Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
    t.feed(c.input);
    EXPECT_EQ(log.replies(), c.reply) << c.name;
  }
}

TEST(Answers, KittyFlagsIgnoredWhenTheOwnerTurnsThemOff) {
  EventLog log;
  TerminalOptions options;
  options.kitty_keyboard = false;
  Terminal t(RowCount{24}, ColumnCount{80}, options, &log);
  // With the option off the query gets no answer at all, not even the "\x1b[?0u" that a terminal
  // with no flags set would give.
  t.feed("\x1b[>1u\x1b[?u");
  EXPECT_EQ(log.replies(), "");
  EXPECT_EQ(t.kitty_keyboard_flags(), 0);
}

TEST(Answers, KittyFlagsShowInTheModeWord) {
  Terminal t(RowCount{24}, ColumnCount{80});
  t.feed("\x1b[>21u");
  // 21 is 16 + 4 + 1, a value with gaps, so a flag lost or moved on its way into the mode word
  // would show. The mask removes the other modes before the shift brings the flags down to bit 0.
  EXPECT_EQ((t.modes() & mode::kKittyMask) >> mode::kKittyShift, 21u);
}

TEST(Answers, TextAreaInPixelsAsksTheOwner) {
  EventLog log;
  Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
  t.feed("\x1b[14t");
  ASSERT_EQ(log.events.size(), 1u);
  // The engine counts in cells only, so the request carries a callback that builds the reply once
  // the owner supplies the cell size. The reply gives height first: 24 rows of 20 pixels are 480,
  // and 80 columns of 10 are 800.
  const auto& req = std::get<TextAreaSizeRequest>(log.events[0]);
  EXPECT_EQ(req.answer(base::TermSize{24, 80, 10, 20}), "\x1b[4;480;800t");
  // The largest sizes a client can give multiply past a 32-bit int.
  EXPECT_EQ(req.answer(base::TermSize{65535, 65535, 65535, 65535}),
            "\x1b[4;4294836225;4294836225t");
}

TEST(Answers, TitleSetAndReset) {
  EventLog log;
  Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
  t.feed("\x1b]2;hello \xc3\xa9\x07\x1b]0;\x1b\\\x1b]2;bad\xff\x07");
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(std::get<TitleSet>(log.events[0]).text, "hello \xc3\xa9");
  EXPECT_TRUE(std::holds_alternative<TitleReset>(log.events[1]));
  EXPECT_EQ(std::get<TitleSet>(log.events[2]).text, "bad\xef\xbf\xbd");
}

TEST(Answers, TitleStackPushAndPop) {
  EventLog log;
  Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
  t.feed("\x1b]2;one\x07\x1b[22t\x1b]2;two\x07\x1b[23t");
  // Set, set and pop give one event each; the push gives none. The pop announces the restored
  // title as a TitleSet, so a listener needs no title stack of its own.
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(std::get<TitleSet>(log.events[2]).text, "one");
  EXPECT_EQ(t.title(), "one");
}

TEST(Answers, Bell) {
  EventLog log;
  Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
  t.feed("a\x07");
  // Exactly one event: printing the "a" raises none.
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Bell>(log.events[0]));
}

TEST(Answers, ClipboardStoreDecodesBase64) {
  EventLog log;
  Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
  // The second text lacks its closing "=" and is still decoded. The third has characters outside
  // the base64 alphabet and is dropped without an event, hence two events from three sequences.
  t.feed("\x1b]52;c;aGVsbG8=\x07\x1b]52;p;d29ybGQ\x1b\\\x1b]52;c;not base64!\x07");
  ASSERT_EQ(log.events.size(), 2u);
  const auto& first = std::get<ClipboardStore>(log.events[0]);
  EXPECT_EQ(first.target, ClipboardTarget::Clipboard);
  EXPECT_EQ(first.text, "hello");
  const auto& second = std::get<ClipboardStore>(log.events[1]);
  EXPECT_EQ(second.target, ClipboardTarget::Primary);
  EXPECT_EQ(second.text, "world");
}

TEST(Answers, ClipboardStoreOfOneMebibyteFits) {
  EventLog log;
  Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
  // 1048576 is 3 * 349525 + 1, so the loop appends 349525 groups and one byte is left for the
  // padded group. The sequence carries 1398104 base64 characters, which the parser must take
  // without cutting.
  const std::string text(1048576, 'x');
  std::string b64;
  // 3 'x' bytes encode as "eHh4".
  for (std::size_t i = 0; i + 3 <= text.size(); i += 3) b64 += "eHh4";
  b64 += "eA==";  // the last byte
  t.feed("\x1b]52;c;" + b64 + "\x07");
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(std::get<ClipboardStore>(log.events[0]).text.size(), 1048576u);
}

TEST(Answers, ClipboardLoadAnswersWithTheTerminator) {
  EventLog log;
  Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
  t.feed("\x1b]52;c;?\x07\x1b]52;p;?\x1b\\");
  ASSERT_EQ(log.events.size(), 2u);
  const auto& a = std::get<ClipboardLoad>(log.events[0]);
  EXPECT_EQ(a.target, ClipboardTarget::Clipboard);
  EXPECT_EQ(a.answer("hi"), "\x1b]52;c;aGk=\x07");
  const auto& b = std::get<ClipboardLoad>(log.events[1]);
  EXPECT_EQ(b.target, ClipboardTarget::Primary);
  EXPECT_EQ(b.answer(""), "\x1b]52;p;\x1b\\");
}

TEST(Answers, ColorQueriesNameTheirSlot) {
  EventLog log;
  Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
  // A single OSC 4 may ask for several colours and yields one event for each, so four sequences
  // make five events.
  t.feed("\x1b]4;1;?;200;?\x07\x1b]10;?\x1b\\\x1b]11;?\x07\x1b]12;?\x07");
  ASSERT_EQ(log.events.size(), 5u);
  const auto& idx = std::get<ColorRequest>(log.events[0]);
  EXPECT_EQ(idx.slot, 1);
  // Each 8-bit channel is written twice to make 16 bits: 0xab becomes abab and 0x01 becomes 0101.
  EXPECT_EQ(idx.answer(Rgb{0xab, 0x01, 0xff}), "\x1b]4;1;rgb:abab/0101/ffff\x07");
  EXPECT_EQ(std::get<ColorRequest>(log.events[1]).slot, 200);
  const auto& fg = std::get<ColorRequest>(log.events[2]);
  EXPECT_EQ(fg.slot, slot::kForeground);
  EXPECT_EQ(fg.answer(Rgb{1, 2, 3}), "\x1b]10;rgb:0101/0202/0303\x1b\\");
  EXPECT_EQ(std::get<ColorRequest>(log.events[3]).slot, slot::kBackground);
  EXPECT_EQ(std::get<ColorRequest>(log.events[4]).slot, slot::kCursor);
}

TEST(Answers, ColorOverridesSetAndReset) {
  Terminal t(RowCount{24}, ColumnCount{80});
  // Covers channels of two and four hex digits and both # forms. Four digits reduce to the upper
  // byte, so 8080 gives 0x80. In the short # form a digit fills only the high half: #abc is a0 b0
  // c0, not aa bb cc.
  t.feed("\x1b]4;1;rgb:ff/80/00;2;#102030\x07\x1b]11;rgb:ffff/0000/8080\x07\x1b]10;#abc\x07");
  EXPECT_EQ(t.color_override(1), (Rgb{0xff, 0x80, 0x00}));
  EXPECT_EQ(t.color_override(2), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(t.color_override(slot::kBackground), (Rgb{0xff, 0x00, 0x80}));
  EXPECT_EQ(t.color_override(slot::kForeground), (Rgb{0xa0, 0xb0, 0xc0}));
  // OSC 104 with a number clears that palette slot alone, so slot 2 must survive; without a
  // number, as in the next feed, it clears the palette overrides.
  t.feed("\x1b]104;1\x07\x1b]111\x07");
  EXPECT_FALSE(t.color_override(1));
  EXPECT_TRUE(t.color_override(2));
  EXPECT_FALSE(t.color_override(slot::kBackground));
  t.feed("\x1b]104\x07\x1b]110\x07");
  EXPECT_FALSE(t.color_override(2));
  EXPECT_FALSE(t.color_override(slot::kForeground));
  // Colour texts that do not parse, and slots out of range, change nothing.
  t.feed("\x1b]4;3;rgb:zz/00/00\x07\x1b]4;999;#fff\x07\x1b]11;red\x07");
  EXPECT_FALSE(t.color_override(3));
  // The background override was cleared above, so a value here could only come from the unparsable
  // "red".
  EXPECT_FALSE(t.color_override(slot::kBackground));
}

TEST(Answers, HyperlinksMarkCells) {
  Terminal t(RowCount{24}, ColumnCount{80});
  // The link applies to text printed between the two OSC 8 sequences, and the one with an empty
  // target ends it. Cells 1 and 2 (b, c) share a link, while a and d keep 0, which means no link.
  t.feed("a\x1b]8;id=x1;https://example.test/\x1b\\bc\x1b]8;;\x1b\\d");
  const Row& row = t.grid().row(0);
  EXPECT_EQ(row[0].link, 0);
  ASSERT_NE(row[1].link, 0);
  EXPECT_EQ(row[1].link, row[2].link);
  EXPECT_EQ(row[3].link, 0);
  // Cells hold only a number; the id and target are looked up through the terminal. The lookup can
  // come back empty, so it is asserted before use.
  const auto link = t.hyperlink(row[1].link);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->id, "x1");
  EXPECT_EQ(link->uri, "https://example.test/");
}

TEST(Answers, HyperlinkTableIsBoundedInBytes) {
  // Each different 1,900,000-byte target costs about 3.8 MB of table (it is
  // held twice): four fit in 16 MiB, the fifth prints without a link, and
  // known links still work.
  Terminal t(RowCount{24}, ColumnCount{80});
  const std::string target(1900000, 'u');
  // The targets differ only in their last character, and the same digit is then printed, so cells
  // 0 to 4 show 1 to 5. Four entries take about 15.2 million bytes of the 16,777,216; a fifth
  // would reach 19 million.
  for (char c = '1'; c <= '5'; ++c) t.feed("\x1b]8;;" + target + c + "\x1b\\" + c);
  t.feed("\x1b]8;;" + target + "1\x1b\\x\x1b]8;;\x1b\\");
  const Row& row = t.grid().row(0);
  for (std::size_t c = 0; c < 4; ++c) EXPECT_NE(row[c].link, 0) << c;
  EXPECT_EQ(row[4].ch, U'5');
  // The refused link must leave the cell unlinked, not carry on the fourth link that was active
  // before it.
  EXPECT_EQ(row[4].link, 0);
  EXPECT_EQ(row[5].ch, U'x');
  // Repeating the first target must find the existing entry: a full table refuses new targets, not
  // known ones.
  EXPECT_EQ(row[5].link, row[0].link);
}

TEST(Answers, CursorStyle) {
  TerminalOptions options;
  // Differs from both styles set below, so the return to the default after "0 q" cannot be
  // mistaken for a style left in place.
  options.default_cursor = CursorStyle{CursorShape::Underline, false};
  Terminal t(RowCount{24}, ColumnCount{80}, options);
  EXPECT_EQ(t.cursor_style(), options.default_cursor);
  t.feed("\x1b[6 q");
  EXPECT_EQ(t.cursor_style(), (CursorStyle{CursorShape::Beam, false}));
  t.feed("\x1b[1 q");
  EXPECT_EQ(t.cursor_style(), (CursorStyle{CursorShape::Block, true}));
  t.feed("\x1b[0 q");
  EXPECT_EQ(t.cursor_style(), options.default_cursor);
  // Style 0 removes the program's choice instead of storing the default as one, so a caller can
  // tell that the program has no preference.
  EXPECT_FALSE(t.program_cursor_style());
}

}  // namespace
}  // namespace marlinth::vt::engine
