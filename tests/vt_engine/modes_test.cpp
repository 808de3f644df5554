// The mode word: each mode a program sets and resets lands on its own bit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/engine/terminal.hpp"

namespace marlinth::vt::engine {
namespace {

// Feeds escape sequences to fresh terminals and compares what they leave behind, namely the mode
// word, the modify-other-keys level and the replies, with expected values. Most checks run from
// tables with a new Terminal per entry, so no entry inherits state from the one before. ReplyLog
// listens to a Terminal and gathers its replies, which lets one feed with several requests be
// checked as a single string.
struct ModeBitCase {
  const char* set;
  const char* reset;
  uint32_t bit;
};

// Several entries may share a bit: 47, 1047 and 1049 all land on kAlternateScreen, and both ESC =
// and ?66 on kAppKeypad. Each spelling must set and clear the bit without help from the others.
const ModeBitCase kModeBits[] = {
    {"\x1b[?25h", "\x1b[?25l", mode::kShowCursor},
    {"\x1b[?1h", "\x1b[?1l", mode::kAppCursor},
    {"\x1b=", "\x1b>", mode::kAppKeypad},
    {"\x1b[?66h", "\x1b[?66l", mode::kAppKeypad},
    {"\x1b[?1000h", "\x1b[?1000l", mode::kMouseClick},
    {"\x1b[?2004h", "\x1b[?2004l", mode::kBracketedPaste},
    {"\x1b[?1006h", "\x1b[?1006l", mode::kSgrMouse},
    {"\x1b[?1003h", "\x1b[?1003l", mode::kMouseMotion},
    {"\x1b[?7h", "\x1b[?7l", mode::kLineWrap},
    {"\x1b[20h", "\x1b[20l", mode::kLineFeedNewLine},
    {"\x1b[?6h", "\x1b[?6l", mode::kOrigin},
    {"\x1b[4h", "\x1b[4l", mode::kInsert},
    {"\x1b[?1004h", "\x1b[?1004l", mode::kFocusReports},
    {"\x1b[?47h", "\x1b[?47l", mode::kAlternateScreen},
    {"\x1b[?1047h", "\x1b[?1047l", mode::kAlternateScreen},
    {"\x1b[?1049h", "\x1b[?1049l", mode::kAlternateScreen},
    {"\x1b[?1002h", "\x1b[?1002l", mode::kMouseDrag},
    {"\x1b[?1005h", "\x1b[?1005l", mode::kUtf8Mouse},
    {"\x1b[?1007h", "\x1b[?1007l", mode::kAlternateScroll},
    {"\x1b[?1042h", "\x1b[?1042l", mode::kUrgencyHints},
    {"\x1b[?2027h", "\x1b[?2027l", mode::kGraphemeClustering},
    {"\x1b[?5h", "\x1b[?5l", mode::kReverseVideo},
    {"\x1b[?2031h", "\x1b[?2031l", mode::kColorSchemeReports},
    {"\x1b[?80h", "\x1b[?80l", mode::kSixelDisplay},
    {"\x1b[?8452h", "\x1b[?8452l", mode::kSixelCursorRight},
};

TEST(Modes, EachModeHasItsBit) {
  for (const auto& c : kModeBits) {
    Terminal t(RowCount{24}, ColumnCount{80});
    t.feed(c.set);
    EXPECT_EQ(t.modes() & c.bit, c.bit) << c.set;
    t.feed(c.reset);
    // The tested bit is masked out of the later comparison with the defaults, since a mode that
    // starts on ends this sequence off.
    EXPECT_EQ(t.modes() & c.bit, 0u) << c.reset;
    // No other bit moved, whatever the mode's default.
    EXPECT_EQ(t.modes() & ~c.bit, mode::kDefaults & ~c.bit) << c.set;
  }
}

TEST(Modes, MouseTrackingModesReplaceEachOther) {
  Terminal t(RowCount{24}, ColumnCount{80});
  // SGR reporting (1006) is set between two tracking modes and must survive the second: it selects
  // how reports are encoded, not which events are tracked.
  t.feed("\x1b[?1000h\x1b[?1006h\x1b[?1002h");
  EXPECT_EQ(t.modes() & (mode::kMouseAny | mode::kSgrMouse), mode::kMouseDrag | mode::kSgrMouse);
  t.feed("\x1b[?1003h");
  EXPECT_EQ(t.modes() & mode::kMouseAny, mode::kMouseMotion);
}

// Replies the engine writes back, concatenated.
class ReplyLog : public Listener {
 public:
  std::string text;
  void on_event(Event e) override {
    // get_if yields null for other kinds of event, so those are skipped. Appending keeps the
    // replies in the order they were written.
    if (const auto* w = std::get_if<WriteToProgram>(&e)) text += w->bytes;
  }
};

// For private mode 1 the feed is set, request, reset, request, and the log must read ESC[?1;1$y
// followed by ESC[?1;2$y. Equal after_set and after_reset values mean that setting and resetting
// do not alter the report. The prefix is part of a mode's identity: 6 has a state with "?" and
// reports 0 without it.
TEST(Modes, RequestsReportWhatWasSetAndReset) {
  struct Group {
    std::string prefix;  // "?" for DEC private modes
    std::vector<int> numbers;
    std::string after_set;    // the state a request reports after setting,
    std::string after_reset;  // and after resetting
  };
  const Group groups[] = {
      {"?",
       {1,    5,    6,    7,    25,   47,   66,   69,   80,   1000, 1002, 1003,
        1004, 1005, 1006, 1007, 1042, 1047, 1049, 2004, 2026, 2027, 2031, 8452},
       "1",
       "2"},
      {"", {4, 20}, "1", "2"},
      // No state of its own, not followed (9001 without the owner), or unknown.
      {"?", {1048, 9001, 9999}, "0", "0"},
      {"", {6, 21}, "0", "0"},
      // Never supported: the fixed state xterm reports.
      {"?", {3, 4, 18, 19, 42}, "2", "2"},
      {"?", {35, 67}, "1", "1"},
      {"?", {60}, "0", "0"},
      {"", {2, 3}, "2", "2"},
      {"", {12}, "1", "1"},
      {"", {1, 5, 7, 10, 11, 13, 14, 15, 16, 17, 18, 19}, "4", "4"},
  };
  for (const auto& group : groups) {
    for (int number : group.numbers) {
      // Declared before the terminal that holds its address, so it is destroyed after it.
      ReplyLog log;
      Terminal t(RowCount{24}, ColumnCount{80}, {}, &log);
      const std::string mode = "\x1b[" + group.prefix + std::to_string(number);
      t.feed(mode + "h" + mode + "$p" + mode + "l" + mode + "$p");
      EXPECT_EQ(log.text,
                mode + ";" + group.after_set + "$y" + mode + ";" + group.after_reset + "$y")
          << group.prefix << number;
    }
  }
}

TEST(Modes, FullResetRestoresTheDefaults) {
  Terminal t(RowCount{24}, ColumnCount{80});
  // The final ESC c is split over two literals because c is a hex digit and would otherwise be
  // read as part of the \x1b escape. The modify-other-keys level is raised too; it lives outside
  // the mode word and needs its own check below.
  t.feed(
      "\x1b[?1h\x1b[?2004h\x1b[?1000h\x1b[?7l\x1b[4h\x1b[?1049h\x1b[?5;80;8452;2031h\x1b[>4;2m"
      "\x1b"
      "c");
  EXPECT_EQ(t.modes(), mode::kDefaults);
  EXPECT_EQ(t.modify_other_keys(), 0);
  EXPECT_FALSE(t.alternate_screen());
}

TEST(Modes, Win32InputOnlyWhenTheOwnerFollowsItAndKeptOverAReset) {
  Terminal ignored(RowCount{24}, ColumnCount{80});
  ignored.feed("\x1b[?9001h");
  EXPECT_FALSE(ignored.modes() & mode::kWin32Input);

  TerminalOptions options;
  options.win32_input = true;
  Terminal followed(RowCount{24}, ColumnCount{80}, options);
  // The reset comes while the mode is on, so the bit can only be seen below if ESC c spares it. An
  // explicit ?9001l must still clear it.
  followed.feed(
      "\x1b[?9001h\x1b"
      "c");
  EXPECT_TRUE(followed.modes() & mode::kWin32Input);
  followed.feed("\x1b[?9001l");
  EXPECT_FALSE(followed.modes() & mode::kWin32Input);
}

struct ModifyOtherKeysCase {
  const char* input;
  uint8_t level;
};

TEST(Modes, ModifyOtherKeysLevel) {
  // Entries that expect 0 first raise the level to 2; otherwise a sequence that was merely ignored
  // could pass. Levels 3 and 70000 must drop to 0 instead of being clamped to 2.
  const ModifyOtherKeysCase cases[] = {
      {"\x1b[>4;2m", 2},
      {"\x1b[>4;1m", 1},
      {"\x1b[>4;2m\x1b[>4;3m", 0},
      {"\x1b[>4;2m\x1b[>4m", 0},
      {"\x1b[>4;2m\x1b[>4;70000m", 0},
      {"\x1b[>4;2m\x1b[>1;0m", 2},  // other resources leave it
  };
  for (const auto& c : cases) {
    Terminal t(RowCount{24}, ColumnCount{80});
    t.feed(c.input);
    EXPECT_EQ(t.modify_other_keys(), c.level) << c.input;
  }
}

}  // namespace
}  // namespace marlinth::vt::engine
