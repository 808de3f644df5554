// The session's record of statuses and notifications on its own: the bounds
// of its lists, the trigger notices' rate limit, and what focus and typing do.

#include "session/status_state.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/case_name.hpp"

namespace marlinth::session {
namespace {

using test_support::PrintTo;

using namespace std::chrono_literals;

const ipc::session::NoticeSource kCommand = ipc::session::notice_source::Command{};

TEST(StatusState, TheThirtyThirdNotificationPushesOutTheFirstAndIdsKeepGrowing) {
  StatusState state;
  // One push past the bound: 33 go in and n2 to n33 stay, so the list holds 32. Ids start at 1 and
  // stay with their notification when the front is dropped, which is why the front has id 2 and
  // not 1.
  for (int i = 1; i <= 33; ++i) notify_from_client(state, fmt::format("n{}", i), "", kCommand);
  ASSERT_EQ(state.notifications.size(), kKeptNotifications);
  EXPECT_EQ(state.notifications.front().title, "n2");
  EXPECT_EQ(state.notifications.front().id, 2u);
  EXPECT_EQ(state.notifications.back().id, 33u);
}

TEST(StatusState, FocusReadsEverythingAndWhatComesWhileFocusedArrivesRead) {
  StatusState state;
  notify_from_client(state, "before", "", kCommand);
  ring_bell(state);
  EXPECT_TRUE(state.attention);
  // Cleared by hand, since the notification above may have set it: the next check then shows that
  // gaining focus alone marks the list as changed, by turning an unread entry into a read one.
  state.notifications_changed = false;
  set_any_focused(state, true);
  EXPECT_TRUE(state.notifications_changed);
  EXPECT_FALSE(state.attention);
  EXPECT_TRUE(state.notifications.back().read);
  notify_from_client(state, "during", "", kCommand);
  EXPECT_TRUE(state.notifications.back().read);
  ring_bell(state);
  EXPECT_FALSE(state.attention);
  // Nothing unread: focus again changes nothing.
  state.notifications_changed = false;
  set_any_focused(state, true);
  EXPECT_FALSE(state.notifications_changed);
}

TEST(StatusState, NothingIsPushedForATextThatCleansToNothing) {
  StatusState state;
  // Escape and bell in the title, a right-to-left override in the body: both must come out empty
  // for the notification to be dropped. An empty body alone doesn't drop it, as the other tests
  // show.
  notify_from_client(state, "\x1b\x07", "\u202e", kCommand);
  EXPECT_TRUE(state.notifications.empty());
  EXPECT_FALSE(state.notifications_changed);
}

// The steps of a case run in order on one state, so what a step expects depends on the notices and
// focus before it.
struct TriggerStep {
  std::string name;
  std::chrono::milliseconds at;  // since the first notice
  bool focused;                  // some client has focus
  bool notified;
};

struct TriggerCase {
  const char* name;
  std::vector<TriggerStep> steps;
};

class TriggerNotices : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerNotices, OnePerNameEachTenSeconds) {
  StatusState state;
  // Read once and passed on with offsets, so the limit can be tested to the millisecond without
  // sleeping.
  const auto start = StatusClock::now();
  for (const TriggerStep& step : GetParam().steps) {
    // Focus is set before the notice because losing it lifts the limit for names already told.
    set_any_focused(state, step.focused);
    EXPECT_EQ(trigger_notice(state, step.name, "the line", start + step.at), step.notified)
        << step.name << " at " << step.at.count() << " ms";
  }
}

// The gap's end is inclusive: 9999 ms after a notice is too early, 10 s is not. Losing focus at 1
// s lets "build" through again, and that notice starts a new gap, so 2 s is refused. Gaining focus
// lifts nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerNotices,
    ::testing::Values(TriggerCase{"twice_within_ten_seconds",
                                  {{"build", 0ms, false, true},
                                   {"build", 9999ms, false, false},
                                   {"build", 10s, false, true}}},
                      TriggerCase{"each_name_on_its_own",
                                  {{"build", 0ms, false, true}, {"test", 1s, false, true}}},
                      // Shown while someone looked, then everyone looked away: told again.
                      TriggerCase{"focus_left_all_clients",
                                  {{"build", 0ms, true, true},
                                   {"build", 1s, false, true},
                                   {"build", 2s, false, false}}},
                      TriggerCase{"focus_came_instead",
                                  {{"build", 0ms, false, true}, {"build", 1s, true, false}}}),
    test_support::CaseName());

TEST(TriggerNotices, ANoticeIsTitledWithTheTriggersName) {
  StatusState state;
  // The name is taken as it is, pattern characters included, while the line loses its outer
  // spaces.
  ASSERT_TRUE(trigger_notice(state, "err.*", "  failed  ", StatusClock::now()));
  EXPECT_EQ(state.notifications.back().title, "err.*");
  EXPECT_EQ(state.notifications.back().body, "failed");
  EXPECT_EQ(state.notifications.back().source,
            ipc::session::NoticeSource(ipc::session::notice_source::Trigger{}));
}

TEST(TriggerNotices, NamesOlderThanTheGapAreForgotten) {
  StatusState state;
  const auto start = StatusClock::now();
  // A hundred names share one time. The late notice comes exactly one gap after them, which is old
  // enough to forget them all, so its own entry is the one left.
  for (int i = 0; i < 100; ++i) (void)trigger_notice(state, fmt::format("t{}", i), "x", start);
  (void)trigger_notice(state, "late", "x", start + kTriggerNoticeGap);
  EXPECT_EQ(state.notice_times.size(), 1u);
}

TEST(StatusState, AGuessIsListedOnlyWhenGuessingIsOnAndNothingIsReported) {
  StatusState state;
  state.agent_guess.agent = core::agent_by_name("claude");
  state.agent_guess.state = core::GuessState::Working;
  // The guess was written straight into the state, so the published list and top status have to be
  // rebuilt here; the setters below do that themselves.
  update_statuses(state);
  ASSERT_EQ(state.published_statuses.size(), 1u);
  EXPECT_FALSE(state.published_statuses[0].id);
  ASSERT_TRUE(state.top_status);
  EXPECT_EQ(state.top_status->app, std::optional<std::string>("claude-code"));

  // The guess is still Working but gives way to the report, which is published as Blocked and
  // without an app.
  set_client_status(state, core::StatusWord::Waiting);
  ASSERT_EQ(state.published_statuses.size(), 1u);
  EXPECT_EQ(state.published_statuses[0].summary.state, core::ProgramState::Blocked);
  EXPECT_FALSE(state.published_statuses[0].summary.app);

  set_client_status(state, std::nullopt);
  // With the report gone the guess would be listed again, so guessing is turned off too before the
  // list is expected empty.
  set_guess_agents(state, false);
  EXPECT_TRUE(state.published_statuses.empty());
  EXPECT_FALSE(state.top_status);
}

TEST(StatusState, TypingDropsFinishedStatusesAndEndsADoneGuess) {
  StatusState state;
  state.agent_guess.agent = core::agent_by_name("claude");
  state.agent_guess.state = core::GuessState::Done;
  set_client_status(state, core::StatusWord::Done);
  // Typing moves the guess from Done to Idle even when finished statuses are kept; the reported
  // Done stays on top until the second call drops it.
  note_typing(state, StatusClock::now(), /*drop_finished=*/false);
  EXPECT_EQ(state.agent_guess.state, core::GuessState::Idle);
  EXPECT_TRUE(state.agent_guess.armed);
  ASSERT_TRUE(state.top_status);
  note_typing(state, StatusClock::now(), /*drop_finished=*/true);
  EXPECT_FALSE(state.top_status);
}

}  // namespace
}  // namespace marlinth::session
