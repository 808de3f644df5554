// Synchronized updates (mode 2026): output is held until the update ends,
// by the program, by the owner after the deadline, or in part on overflow.

#include <gtest/gtest.h>

#include "support/vt_diff/dump.hpp"

namespace marlinth::vt::engine {
namespace {

TEST(SyncUpdate, HeldUntilTheProgramEndsIt) {
  Terminal t(RowCount{3}, ColumnCount{20});
  t.feed("before\x1b[?2026h\r\nduring");
  EXPECT_TRUE(t.synchronized_update_active());
  EXPECT_TRUE(t.synchronized_update_deadline());
  EXPECT_EQ(testing::screen_text(t), "before");
  // The closing sequence may arrive in pieces.
  t.feed("\x1b[?20");
  EXPECT_EQ(testing::screen_text(t), "before");
  t.feed("26lafter");
  EXPECT_FALSE(t.synchronized_update_active());
  EXPECT_FALSE(t.synchronized_update_deadline());
  EXPECT_EQ(testing::screen_text(t), "before\nduringafter");
}

TEST(SyncUpdate, DeadlineIsAtMostTheTimeoutAhead) {
  Terminal t(RowCount{3}, ColumnCount{20});
  const auto before = Terminal::Clock::now();
  t.feed("\x1b[?2026hx");
  const auto deadline = t.synchronized_update_deadline();
  ASSERT_TRUE(deadline);
  EXPECT_GE(*deadline, before + kSyncTimeout);
  EXPECT_LE(*deadline, Terminal::Clock::now() + kSyncTimeout);
}

TEST(SyncUpdate, OwnerEndsItAndHeldSequencesStayWhole) {
  Terminal t(RowCount{3}, ColumnCount{20});
  t.feed("\x1b[?2026habc\x1b[3");
  t.end_synchronized_update();
  EXPECT_FALSE(t.synchronized_update_active());
  EXPECT_EQ(testing::screen_text(t), "abc");
  // The cut sequence continues where it stopped.
  t.feed("Gx");
  EXPECT_EQ(testing::screen_text(t), "abx");
}

TEST(SyncUpdate, OverflowPlaysWhatIsHeldAndLosesNothing) {
  TerminalOptions options;
  options.scrollback = 1000000;
  Terminal t(RowCount{5}, ColumnCount{20}, options);
  t.feed("\x1b[?2026h");
  std::string chunk;
  for (int i = 0; i < 1000; ++i) chunk += "0123456789abcdef\r\n";
  const int chunks = static_cast<int>(kSyncBufferLimit / chunk.size()) + 3;
  for (int i = 0; i < chunks; ++i) t.feed(chunk);
  // Some lines were played while the update stays open.
  EXPECT_TRUE(t.synchronized_update_active());
  EXPECT_GT(t.top_line().value, 0u);
  t.feed("\x1b[?2026l");
  EXPECT_EQ(t.top_line().value, static_cast<uint64_t>(chunks) * 1000 - 4);
}

TEST(SyncUpdate, RepliesComeWhenTheUpdateIsPlayed) {
  struct Replies : Listener {
    std::string text;
    void on_event(Event e) override {
      if (auto* w = std::get_if<WriteToProgram>(&e)) text += w->bytes;
    }
  } replies;
  Terminal t(RowCount{3}, ColumnCount{20}, {}, &replies);
  t.feed("\x1b[?2026h\x1b[?2026$p");
  EXPECT_EQ(replies.text, "");
  t.feed("\x1b[?2026l\x1b[?2026$p");
  EXPECT_EQ(replies.text, "\x1b[?2026;1$y\x1b[?2026;2$y");
}

}  // namespace
}  // namespace marlinth::vt::engine
