/*
 * Runs the session probe against small hosts on real sockets and compares the outcome it returns.
 * A scripted host listens before its thread starts, agrees on a version, plays back prepared event
 * bodies and records what the probe sends until the probe hangs up. The table test then joins that
 * thread before it reads the record, since the two threads share it without a lock. The last two
 * tests set up their own endpoints, for a socket nobody serves any more and for a host that turns
 * down the hello.
 */
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/frame.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session/events.hpp"
#include "ipc/session/probe.hpp"
#include "ipc/test_support.hpp"

namespace marlinth::ipc::session {
namespace {

using testing::hex;

std::vector<uint8_t> body_of(const SessionEvent& event) {
  // The result is dereferenced unchecked, so pass only events that are known to encode.
  return *encode_session_event(event);
}

enum class HostEnd { WaitForClose, CloseAtOnce };

// A session host on a real socket that answers one connection from a script:
// the hello up to `max_version`, then (when asked) the events, then it waits
// for the probe to hang up, keeping what the probe sent.
class ScriptedHost {
 public:
  // Listening happens here, on the caller's thread, so a probe may connect as soon as the
  // constructor returns, even if the new thread has not reached accept yet. The thread uses the
  // members through this, which is why it starts in the body, after they have all been
  // constructed.
  ScriptedHost(uint16_t max_version, std::vector<std::vector<uint8_t>> events, HostEnd end)
      : endpoint_(endpoint_for_test(dir_ / "host.sock")) {
    auto listener = listen(endpoint_);
    EXPECT_TRUE(listener.has_value());
    if (!listener) return;
    listener_.emplace(std::move(*listener));
    thread_ = std::thread([this, max_version, events = std::move(events), end] {
      auto accepted = accept(*listener_);
      if (!accepted) return;
      Connection& connection = accepted->connection;
      auto agreed = accept_hello(connection, "marlinth-session 0.9.14", max_version);
      // Returning destroys the accepted connection, so the probe sees the stream end straight
      // after the hello, before its request is read or recorded.
      if (!agreed || end == HostEnd::CloseAtOnce) return;
      // Generous: the probe under test gives up well before this.
      connection.set_deadline(Clock::now() + std::chrono::seconds(60));
      // Describe exists from version 4 on. An older host skips to the loop below, which would
      // still record a request sent by mistake, so the check for an empty record means something.
      if (agreed->version >= 4) {
        auto request = read_frame_body(connection.reader);
        if (!request) return;
        received_.emplace_back(request->begin(), request->end());
        for (const auto& event : events) {
          // A failed write is normal when the probe has already given up, as it may with events
          // left in the script. The request was recorded before this, so the later comparison
          // still holds.
          if (!write_frame_body(connection.writer, event)) return;
        }
      }
      for (;;) {
        auto more = read_frame_body(connection.reader);
        if (!more) break;
        received_.emplace_back(more->begin(), more->end());
      }
    });
  }
  ~ScriptedHost() {
    // Not joinable when listening failed or finish already ran. Otherwise the thread must end
    // here, before the members it uses are destroyed.
    if (thread_.joinable()) thread_.join();
  }
  // The running thread holds a pointer to this object, so a copy would not receive what it
  // records.
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  const Endpoint& endpoint() const { return endpoint_; }
  // What the probe sent after the hello; read only after `finish`.
  const std::vector<std::vector<uint8_t>>& received() const { return received_; }
  void finish() { thread_.join(); }

 private:
  // Declared before endpoint_, whose initializer builds the socket path from it.
  testing::TempDir dir_;
  Endpoint endpoint_;
  std::optional<Listener> listener_;
  std::thread thread_;
  std::vector<std::vector<uint8_t>> received_;
};

std::vector<std::vector<uint8_t>> repeated(const SessionEvent& event, size_t count) {
  return std::vector<std::vector<uint8_t>>(count, body_of(event));
}

// The rows below fill this by position, so the field order must match them.
struct ProbeCase {
  const char* name;
  uint16_t max_version;
  std::vector<std::vector<uint8_t>> events;
  HostEnd end;
  ProbeLimits limits;
  ProbeOutcome expected;
};

TEST(SessionProbe, OutcomeFollowsWhatTheHostSays) {
  core::ScreenUpdate screen;
  screen.number = 1;
  screen.size = {1, 1, 0, 0};
  screen.rows = {{0, {core::Cell{}}, false}};
  const auto description = body_of(event::Description{4321, "zsh"});
  // The long time limit keeps the clock from deciding a case, leaving the count of 8 other events
  // as the limit that matters. The silent host replaces it with 200 ms, because there only the
  // clock can end the wait.
  const ProbeLimits patient{std::chrono::seconds(60), 8};

  // In the raw bodies the first byte is the event's index: 1E is 30, the last known event, so it
  // may be skipped, while 1F is 31 and unknown. Wherever a description follows the bad or final
  // event, NoAnswer shows that the probe stopped before reaching it.
  const ProbeCase cases[] = {
      {"answers at once",
       36,
       {description},
       HostEnd::WaitForClose,
       patient,
       probe::Answered{4321, "zsh"}},
      {"other events come first",
       36,
       {body_of(event::Update{screen}), body_of(event::Blocks{{Block{}}}),
        body_of(event::Notifications{{}, true}), hex("1E 00"), description},
       HostEnd::WaitForClose,
       patient,
       probe::Answered{4321, "zsh"}},
      {"oldest hosts are not asked",
       3,
       {},
       HostEnd::WaitForClose,
       patient,
       probe::Answered{0, "session"}},
      {"session ending",
       36,
       {body_of(event::Exited{0}), description},
       HostEnd::WaitForClose,
       patient,
       probe::NoAnswer{}},
      {"malformed event before the answer",
       36,
       {hex("14 01 04 00"), description},
       HostEnd::WaitForClose,
       patient,
       probe::NoAnswer{}},
      {"unknown event before the answer",
       36,
       {hex("1F"), description},
       HostEnd::WaitForClose,
       patient,
       probe::NoAnswer{}},
      {"closed after the hello", 36, {}, HostEnd::CloseAtOnce, patient, probe::NoAnswer{}},
      {"silent host",
       36,
       {},
       HostEnd::WaitForClose,
       {std::chrono::milliseconds(200), 8},
       probe::NoAnswer{}},
      {"as many other events as allowed", 36,
       [&] {
         // Eight skipped events use up the limit exactly, and the description, ninth in line,
         // still counts as the answer.
         auto events = repeated(event::Running{"vim"}, 8);
         events.push_back(description);
         return events;
       }(),
       HostEnd::WaitForClose, patient, probe::Answered{4321, "zsh"}},
      {"more other events than allowed", 36,
       [&] {
         // The ninth skipped event exceeds the limit of 8, so the description behind it no longer
         // helps.
         auto events = repeated(event::Running{"vim"}, 9);
         events.push_back(description);
         return events;
       }(),
       HostEnd::WaitForClose, patient, probe::NoAnswer{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost host(c.max_version, c.events, c.end);
    EXPECT_EQ(probe_session(host.endpoint(), c.limits), c.expected);
    host.finish();
    if (c.end == HostEnd::CloseAtOnce) continue;
    // Exactly one request, Describe, and only to a host that knows it.
    const auto expected_requests = c.max_version >= 4 ? std::vector<std::vector<uint8_t>>{hex("0D")}
                                                      : std::vector<std::vector<uint8_t>>{};
    EXPECT_EQ(host.received(), expected_requests);
  }
}

TEST(SessionProbe, RefusedOnlyWhenNothingListensOnTheSocketFile) {
  testing::TempDir dir;
  const Endpoint stale = endpoint_for_test(dir / "stale.sock");
  {
    auto listener = listen(stale);
    ASSERT_TRUE(listener.has_value());
  }
  // The listener is gone with its block, and Refused depends on its socket file staying behind.
  // The missing path below has no file at all and gives NoAnswer instead.
  EXPECT_EQ(probe_session(stale), ProbeOutcome(probe::Refused{}));

  EXPECT_EQ(probe_session(endpoint_for_test(dir / "missing.sock")),
            ProbeOutcome(probe::NoAnswer{}));
}

TEST(SessionProbe, IncompatibleHostGivesNoAnswer) {
  testing::TempDir dir;
  const Endpoint endpoint = endpoint_for_test(dir / "new.sock");
  auto listener = listen(endpoint);
  ASSERT_TRUE(listener.has_value());
  // The lambda borrows listener by reference, so the thread is joined before the test's locals go
  // away.
  std::thread host([&] {
    auto accepted = accept(*listener);
    if (!accepted) return;
    if (!read_hello(accepted->connection.reader)) return;
    (void)write_hello_reply(accepted->connection.writer,
                            HelloIncompatible{37, 40, "marlinth-session 9"});
  });
  EXPECT_EQ(probe_session(endpoint), ProbeOutcome(probe::NoAnswer{}));
  host.join();
}

}  // namespace
}  // namespace marlinth::ipc::session
