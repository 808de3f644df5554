// Triggers in a served session: a script with shell-integration marks prints
// a prompt, a command and its output, then a screenful of alternate-screen
// output scrolled far; highlights come only for output lines, reach clients
// as they are found and when they connect, and go when the session is
// cleared; a notifying trigger's match becomes the session's notification.

#include <gtest/gtest.h>

#include <fstream>

#include "session_client_support.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;
using ipc::session::TriggerHit;
using ipc::session::TriggerTint;

constexpr const char* kScript = R"SH(
printf '\033]133;A\007$ \033]133;B\007print error\n\033]133;C\007'
printf 'first error line\n'
printf '日本 error\n'
printf '%080d\n' 0 | tr 0 x
printf '\033]133;D;0\007'
printf '\033[?1049h'; seq 1 3000 | sed 's/$/ error x/'; printf '\033[?1049l'
echo triggers-$((2+3))
)SH";

std::vector<TriggerHit> hits_of(const std::vector<ipc::session::SessionEvent>& events) {
  std::vector<TriggerHit> hits;
  for (const auto& e : events)
    if (const auto* found = std::get_if<event::Highlights>(&e))
      hits.insert(hits.end(), found->hits.begin(), found->hits.end());
  return hits;
}

// The notifications from triggers in the last list a client was sent.
std::vector<ipc::session::Notification> trigger_notices(
    const std::vector<ipc::session::SessionEvent>& events) {
  std::vector<ipc::session::Notification> found;
  for (const auto& e : events)
    if (const auto* list = std::get_if<event::Notifications>(&e)) {
      found.clear();
      for (const auto& n : list->notifications)
        if (std::holds_alternative<ipc::session::notice_source::Trigger>(n.source))
          found.push_back(n);
    }
  return found;
}

TEST(ServeTriggers, HighlightOutputLinesOnlyAndReachEveryClient) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  std::ofstream(served->home() / "marks.sh") << kScript;
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client && client->acknowledge_updates());
  ASSERT_TRUE(client->type_line("cd " + served->home().string() + " && echo in-$((1))-home"));
  ASSERT_TRUE(client->wait_for_text("in-1-home")) << client->screen_text();
  ASSERT_TRUE(client->send(request::SetTriggers{{
      {"errors", "error", TriggerTint::Danger, false},
      {"", "x", TriggerTint::Warning, true},
      {"broken", "(", TriggerTint::Info, false},  // skipped: does not compile
  }}));
  ASSERT_TRUE(client->type_line("bash marks.sh"));
  ASSERT_TRUE(client->wait_for_text("triggers-5")) << client->screen_text();
  // 1 + 1 hits of "error", then the cap of 64 on the line of 80 x's.
  ASSERT_TRUE(test_support::wait_for("the highlights", [&] {
    (void)client->next(TestClock::now() + std::chrono::milliseconds(50));
    return hits_of(client->events()).size() >= 66;
  }));
  const auto hits = hits_of(client->events());
  ASSERT_EQ(hits.size(), 66u);
  const uint64_t first_line = hits[0].line;
  EXPECT_EQ(hits[0], (TriggerHit{first_line, 6, 11, TriggerTint::Danger, "error"}));
  // After two wide characters and a space.
  EXPECT_EQ(hits[1], (TriggerHit{first_line + 1, 5, 10, TriggerTint::Danger, "error"}));
  for (uint16_t i = 0; i < 64; ++i)
    EXPECT_EQ(hits[2 + i], (TriggerHit{first_line + 2, i, static_cast<uint16_t>(i + 1),
                                       TriggerTint::Warning, "x"}));
  // The notifying trigger has no name, so it notifies under its pattern,
  // once: the other lines with an x come within ten seconds.
  ASSERT_TRUE(test_support::wait_for("the trigger's notification", [&] {
    (void)client->next(TestClock::now() + std::chrono::milliseconds(50));
    return !trigger_notices(client->events()).empty();
  }));
  const auto notices = trigger_notices(client->events());
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "x");
  EXPECT_EQ(notices[0].body, std::string(80, 'x'));

  // A client that connects now gets them all at once, though the alternate
  // screen scrolled far past them meanwhile.
  auto late = TestClient::connect(served->socket_path());
  ASSERT_TRUE(late);
  auto kept = late->wait_for(is<event::Highlights>);
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::get<event::Highlights>(*kept).hits, hits);

  ASSERT_TRUE(client->send(request::Clear{}));
  for (auto* viewer : {&*client, &*late}) {
    auto removed = viewer->wait_for(is<event::HighlightsRemoved>);
    ASSERT_TRUE(removed);
    const auto& ranges = std::get<event::HighlightsRemoved>(*removed).ranges;
    ASSERT_FALSE(ranges.empty());
    EXPECT_LE(ranges.front().start, first_line);
    EXPECT_GT(ranges.front().end, first_line + 2);
  }
  auto after_clear = TestClient::connect(served->socket_path());
  ASSERT_TRUE(after_clear);
  ASSERT_TRUE(after_clear->wait_for(is<event::Update>));
  EXPECT_TRUE(hits_of(after_clear->events()).empty());
}

}  // namespace
}  // namespace marlinth::session::testing
