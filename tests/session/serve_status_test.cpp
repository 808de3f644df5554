// What a served session tells its clients about the program besides the
// screen: the notifications it asks for, its progress and statuses, the
// bell's attention mark, and what focus does to them. A real bash prints the
// sequences; test clients see the events.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "session_client_support.hpp"
#include "support/case_name.hpp"

namespace marlinth::session::testing {
namespace {

using test_support::PrintTo;

namespace event = ipc::session::event;
namespace request = ipc::session::request;
using ipc::session::Notification;
using ipc::session::SessionEvent;

using NotificationCheck = std::function<bool(const Notification&)>;

// A Notifications event whose newest entry passes `check`.
std::function<bool(const SessionEvent&)> newest_notification(NotificationCheck check) {
  // The check is captured by copy, so the returned predicate stays usable after this call has
  // returned, for instance inside a later wait.
  return [check](const SessionEvent& seen) {
    const auto* list = std::get_if<event::Notifications>(&seen);
    // The empty test has to come before back(), which is undefined on an empty vector. Only the
    // last entry counts: a matching notification with a newer one after it does not pass.
    return list && !list->notifications.empty() && check(list->notifications.back());
  };
}

// Builds a check that compares all four fields, so the same text from another source fails, and so
// does a notification already read unless `read` is passed as true.
NotificationCheck notice_is(std::string title, std::string body, ipc::session::NoticeSource source,
                            bool read = false) {
  return [=](const Notification& n) {
    return n.title == title && n.body == body && n.source == source && n.read == read;
  };
}

// The id is wrapped in an optional for the comparison, so a status line without an id never
// matches, not even when an empty id is asked for.
bool has_status(const SessionEvent& seen, std::string_view id) {
  const auto* statuses = std::get_if<event::Statuses>(&seen);
  return statuses && std::ranges::any_of(statuses->lines, [&](const auto& line) {
           return line.id == std::optional<std::string>(id);
         });
}

// The events a client connecting now gets before its first screen update:
// what the session keeps at this moment.
std::vector<SessionEvent> initial_events(const ServedSession& served) {
  // A failed connection and a missing update both give an empty list, the same as a session that
  // keeps nothing, so a caller checking that something is absent must first rule out an empty
  // result.
  auto client = TestClient::connect(served.socket_path());
  if (!client || !client->wait_for(is<event::Update>)) return {};
  auto events = client->events();
  // The update that ended the wait is the last event received; without it only the kept state
  // remains.
  events.pop_back();
  return events;
}

// What the newest notification the client saw says, for a failure message.
std::string newest_text(const std::vector<SessionEvent>& events) {
  // Searches from the latest event backwards and passes over empty lists, so the text may come
  // from an older list than the last one sent.
  for (auto seen = events.rbegin(); seen != events.rend(); ++seen) {
    const auto* list = std::get_if<event::Notifications>(&*seen);
    if (list && !list->notifications.empty())
      return list->notifications.back().title + " / " + list->notifications.back().body;
  }
  return "(none)";
}

struct NoticeCase {
  const char* name;
  const char* command;  // typed into bash
  NotificationCheck expected;
};

class ServeNotices : public ::testing::TestWithParam<NoticeCase> {};

// Each case starts its own session, so no notification from another case can satisfy the wait. The
// command is typed with its escapes spelled out as backslash sequences; only printf turns them
// into control bytes, so bash echoing the typed line raises nothing.
TEST_P(ServeNotices, ReachTheClientAsNotifications) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line(GetParam().command));
  EXPECT_TRUE(client->wait_for(newest_notification(GetParam().expected)))
      << client->screen_text() << "\nnewest: " << newest_text(client->events());
}

// In the chunked case d=0 holds "Hel" back until the second piece with the same i=1 completes it
// to "Hello". In the base64 case the inner printf makes "Ti", byte 1, "tle", the three bytes of
// U+202E and "X", and cleaning leaves "TitleX". That literal needs the x delimiter because its
// text contains a parenthesis followed by a quote, which would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ServeNotices,
    ::testing::Values(
        NoticeCase{"osc_9", R"(printf '\e]9;Build done\a')",
                   notice_is("", "Build done", ipc::session::notice_source::Osc{9})},
        NoticeCase{"osc_777", R"(printf '\e]777;notify;T;B\a')",
                   notice_is("T", "B", ipc::session::notice_source::Osc{777})},
        NoticeCase{"osc_99_in_two_chunks",
                   R"(printf '\e]99;i=1:d=0;Hel\a'; printf '\e]99;i=1;lo\a')",
                   notice_is("Hello", "", ipc::session::notice_source::Osc{99})},
        // Base64 carries what the terminal's own parser would not let through.
        NoticeCase{"control_and_bidi_characters_cleaned",
                   R"x(printf '\e]99;e=1;%s\a' "$(printf 'Ti\001tle\342\200\256X' | base64)")x",
                   notice_is("TitleX", "", ipc::session::notice_source::Osc{99})}),
    test_support::CaseName());

TEST(ServeNotices, AClientsNotificationIsCleaned) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // Only the ESC, the U+202E and the BEL go. The printable rest of the colour sequence stays,
  // which is why the title is expected as "a[31mbc" and not "abc".
  ASSERT_TRUE(client->send(
      request::Notify{"a\x1b[31mb\u202ec", "line\x07", ipc::session::notice_source::Other{}}));
  EXPECT_TRUE(client->wait_for(
      newest_notification(notice_is("a[31mbc", "line", ipc::session::notice_source::Other{}))));
}

TEST(ServeNotices, ANotificationQueryIsAnsweredToTheProgram) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // The answer ends in ESC and a backslash, so read stops at the backslash, and -t 10 keeps a
  // missing answer from blocking the shell for good. IFS= and -r keep the bytes unchanged, -s
  // keeps them off the screen, and the substitution strips both ESCs so that the rest can be
  // matched as plain text.
  ASSERT_TRUE(client->type_line(R"(printf '\e]99;i=q:p=?;\a'; IFS= read -r -s -d '\' -t 10 reply; )"
                                R"(echo "got ${reply//$'\e'/}-end")"));
  // The echoed command has "${reply" after "got ", so this text can come only from the output.
  EXPECT_TRUE(client->wait_for_text("got ]99;i=q:p=?;a=focus:o=unfocused:p=title,body,?-end"))
      << client->screen_text();
}

TEST(ServeProgress, TheSameValueAgainSendsNothing) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // Both levels are checked: a Progress event that carries no progress does not match any percent.
  auto progress_is = [](std::optional<uint8_t> percent) {
    return [percent](const SessionEvent& seen) {
      const auto* progress = std::get_if<event::Progress>(&seen);
      return progress && progress->progress && progress->progress->percent == percent;
    };
  };
  ASSERT_TRUE(client->type_line(R"(printf '\e]9;4;1;50\a')"));
  ASSERT_TRUE(client->wait_for(progress_is(50)));
  ASSERT_TRUE(client->type_line(R"(printf '\e]9;4;1;50\a')"));
  // The 60 is a marker: output is handled in order, so once it arrives the repeated 50 has been
  // dealt with, and an extra event for it would already have been received.
  ASSERT_TRUE(client->type_line(R"(printf '\e]9;4;1;60\a')"));
  ASSERT_TRUE(client->wait_for(progress_is(60)));
  // Counts over everything the client has received, including events that earlier waits passed
  // over.
  EXPECT_EQ(std::ranges::count_if(client->events(), progress_is(50)), 1);
}

struct PromptCase {
  const char* name;
  // Pasted inside the single-quoted printf format, so it holds escapes for printf to expand and
  // must not contain a single quote.
  const char* between;  // between the status and the next prompt
  bool kept;
};

class ServeStatusAtPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(ServeStatusAtPrompt, KeepsTheStatusOnlyWithoutAFinishedCommandBetween) {
  const PromptCase& test = GetParam();
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // A last status after the prompt tells when the prompt was handled.
  ASSERT_TRUE(
      client->type_line(std::string(R"(printf '\e]9;4;1;50\a\e]7501;state=working:id=build\a)") +
                        test.between + R"(\e]133;A\a\e]7501;state=working:id=last\a')"));
  ASSERT_TRUE(client->wait_for([](const SessionEvent& seen) { return has_status(seen, "last"); }));
  // A new client is asked because the first one's history still holds the build status and the
  // progress even if the session has since dropped them.
  const auto kept = initial_events(*served);
  // The "last" status comes after the prompt and is kept in both cases, so an empty list means the
  // connection failed. Without this check the case that expects nothing kept would pass on such a
  // failure.
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(std::ranges::any_of(kept, [](const auto& e) { return has_status(e, "build"); }),
            test.kept);
  EXPECT_EQ(std::ranges::any_of(kept, is<event::Progress>), test.kept);
}

// A prompt mark alone leaves the status and the progress in place; a finished-command mark (133;D)
// before it makes the prompt drop both.
INSTANTIATE_TEST_SUITE_P(Marks, ServeStatusAtPrompt,
                         ::testing::Values(PromptCase{"prompt_only", "", true},
                                           PromptCase{"command_finished_first", R"(\e]133;D;0\a)",
                                                      false}),
                         test_support::CaseName());

TEST(ServeAttention, TheBellMarksAttentionUntilAClientHasFocus) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line(R"(printf '\e]9;unread\a'; printf '\a')"));
  // Waits for one list that has the unread entry and the attention mark together, passing over a
  // list that has only one of them.
  ASSERT_TRUE(client->wait_for([](const SessionEvent& seen) {
    const auto* list = std::get_if<event::Notifications>(&seen);
    return list && list->attention && list->notifications.size() == 1 &&
           !list->notifications[0].read;
  }));
  // Focus alone clears the mark and turns the existing entry read, and the client hears of it in a
  // new list.
  ASSERT_TRUE(client->send(request::Focus{true}));
  EXPECT_TRUE(client->wait_for([](const SessionEvent& seen) {
    const auto* list = std::get_if<event::Notifications>(&seen);
    return list && !list->attention && list->notifications.size() == 1 &&
           list->notifications[0].read;
  }));
  // While a client has focus, a notification arrives read and the bell
  // marks nothing.
  ASSERT_TRUE(client->type_line(R"(printf '\a'; printf '\e]9;seen\a')"));
  // The bell was printed before this notification, so its arrival shows that the bell has been
  // handled too and the attention check below is not made too early.
  EXPECT_TRUE(client->wait_for(newest_notification(
      notice_is("", "seen", ipc::session::notice_source::Osc{9}, /*read=*/true))));
  // The new client sends no focus of its own; the first one is still connected and focused.
  const auto now = initial_events(*served);
  const auto list = std::ranges::find_if(now, is<event::Notifications>);
  ASSERT_NE(list, now.end());
  EXPECT_FALSE(std::get<event::Notifications>(*list).attention);
}

// Each flag says whether an event of that kind must come before the client's first update; false
// means it must be absent.
struct ConnectCase {
  uint16_t version;
  bool notifications, progress, legacy_status, top_status, statuses;
};

// What a client is told at connect follows the protocol it speaks.
TEST(ServeStatusAtConnect, EachProtocolGetsTheEventsItKnows) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line(
      R"(printf '\e]9;hi\a\e]7501;state=working:id=build\a'; printf '\e]9;4;1;50\a')"));
  // The progress is printed last, so by now the notification and the status are kept as well and
  // the late clients can be told of all three.
  ASSERT_TRUE(client->wait_for(is<event::Progress>));
  // The versions sit on both sides of each change: notifications start at 7, progress at 20 and
  // the list of statuses at 27, while the legacy status covers 21 to 25 and gives way to the top
  // status at 26.
  const ConnectCase cases[] = {
      {6, false, false, false, false, false}, {7, true, false, false, false, false},
      {19, true, false, false, false, false}, {20, true, true, false, false, false},
      {21, true, true, true, false, false},   {25, true, true, true, false, false},
      {26, true, true, false, true, false},   {27, true, true, false, true, true},
  };
  for (const ConnectCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << "protocol " << test.version);
    auto late = TestClient::connect(served->socket_path(), 1, test.version);
    ASSERT_TRUE(late);
    // What a client is told at connect comes before its first update, so after this wait a missing
    // event counts as not sent.
    ASSERT_TRUE(late->wait_for(is<event::Update>));
    const auto& seen = late->events();
    EXPECT_EQ(std::ranges::any_of(seen, is<event::Notifications>), test.notifications);
    EXPECT_EQ(std::ranges::any_of(seen, is<event::Progress>), test.progress);
    EXPECT_EQ(std::ranges::any_of(seen, is<event::LegacyStatus>), test.legacy_status);
    EXPECT_EQ(std::ranges::any_of(seen, is<event::TopStatus>), test.top_status);
    EXPECT_EQ(std::ranges::any_of(seen, is<event::Statuses>), test.statuses);
  }
}

TEST(ServeFocus, TheProgramHearsOnlyWhenTheFirstWindowGainsOrTheLastLosesFocus) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto first = TestClient::connect(served->socket_path());
  auto second = TestClient::connect(served->socket_path());
  ASSERT_TRUE(first && second);
  // Mode 1004 asks the terminal for focus reports. Without -icanon off, cat would see nothing
  // until a newline, and without -echo off the terminal would print the input a second time. cat
  // -v shows ESC as ^[, which makes the reports readable on the screen.
  ASSERT_TRUE(
      first->type_line(R"(printf '\e[?1004h'; stty -icanon -echo; echo "re""ady"; cat -v)"));
  // Only the output shows the word whole, not the typed command.
  ASSERT_TRUE(first->wait_for_text("ready"));
  ASSERT_TRUE(first->send(request::Focus{true}));
  ASSERT_TRUE(first->wait_for_text("^[[I"));
  // The second's focus is handled before the first loses its own: its
  // Describe is answered after it.
  ASSERT_TRUE(second->send(request::Focus{true}));
  ASSERT_TRUE(second->send(request::Describe{}));
  ASSERT_TRUE(second->wait_for(is<event::Description>));
  ASSERT_TRUE(first->send(request::Focus{false}));
  ASSERT_TRUE(first->send(request::Text{"m"}));
  ASSERT_TRUE(first->wait_for_text("^[[Im"));
  // The second client never sends Focus{false}; its disconnect alone has to count as losing focus.
  second->close();
  // The last window left: focus-out, then nothing more before the last text.
  ASSERT_TRUE(first->wait_for_text("^[[Im^[[O"));
  ASSERT_TRUE(first->send(request::Text{"z"}));
  EXPECT_TRUE(first->wait_for_text("^[[Im^[[Oz")) << first->screen_text();
}

}  // namespace
}  // namespace marlinth::session::testing
