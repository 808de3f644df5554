// What a served session tells its clients besides the screen: the working
// directory, the program's clipboard requests, the other viewers, and the
// Instant Replay recording.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include "base/base64.hpp"
#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "support/text_files.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {
namespace {

using test_support::PrintTo;

namespace event = ipc::session::event;
namespace request = ipc::session::request;

// Each ask makes the host write the whole recording: pause between asks.
constexpr std::chrono::milliseconds kBroadcastAskPause{20};

struct BroadcastCase {
  const char* name;
  const char* command;  // typed into bash
  std::function<bool(const ipc::session::SessionEvent&)> expected;
};

class ServeBroadcast : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(ServeBroadcast, ReachesEveryClient) {
  const BroadcastCase& test = GetParam();
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto first = TestClient::connect(served->socket_path());
  auto second = TestClient::connect(served->socket_path());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->wait_for(is<event::Update>));
  ASSERT_TRUE(second->wait_for(is<event::Update>));
  ASSERT_TRUE(first->type_line(test.command));
  EXPECT_TRUE(first->wait_for(test.expected));
  EXPECT_TRUE(second->wait_for(test.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Events, ServeBroadcast,
    ::testing::Values(BroadcastCase{"working_directory", R"(printf '\e]7;file://localhost/tmp\a')",
                                    [](const ipc::session::SessionEvent& e) {
                                      const auto* folder = std::get_if<event::WorkingDirectory>(&e);
                                      return folder && folder->path == "file://localhost/tmp" &&
                                             folder->host_path ==
                                                 std::optional<std::string>("/tmp");
                                    }},
                      BroadcastCase{"clipboard_store", R"(printf '\e]52;c;aGVsbG8=\a')",
                                    [](const ipc::session::SessionEvent& e) {
                                      const auto* store = std::get_if<event::ClipboardStore>(&e);
                                      return store && store->text == "hello" &&
                                             store->target ==
                                                 ipc::session::ClipboardTarget::Clipboard;
                                    }}),
    test_support::CaseName());

TEST(ServeBroadcast, AClipboardReadWithNoClientToAnswerIsAnsweredEmptyAtOnce) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  // A client from before clipboard events cannot answer for the program.
  auto client = TestClient::connect(served->socket_path(), 1, 17);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line(
      R"(printf '\e]52;c;?\a'; IFS= read -r -s -d $'\a' -t 10 reply; echo "got ${reply:1}-end")"));
  // The answer is an OSC 52 reply with no text; a read that timed out would
  // show nothing after "got".
  EXPECT_TRUE(client->wait_for_text("got ]52;c;-end")) << client->screen_text();
}

// The clipboard texts a client has been sent so far, in order.
std::vector<std::string> stored_texts(const TestClient& client) {
  std::vector<std::string> texts;
  for (const auto& e : client.events())
    if (const auto* store = std::get_if<event::ClipboardStore>(&e)) texts.push_back(store->text);
  return texts;
}

// Waits until the client was sent `count` clipboard writes.
bool wait_for_stores(TestClient& client, size_t count) {
  size_t seen = 0;
  return client
      .wait_for([&](const ipc::session::SessionEvent& e) {
        return is<event::ClipboardStore>(e) && ++seen == count;
      })
      .has_value();
}

// A client that does not read for a moment finds its queue full of the
// clipboard writes a program made in a burst: the writes that found no room
// wait for it, and it gets every one, in order, once it reads again.
TEST(ServeBroadcast, ClipboardWritesWaitForRoomInAClientsFullQueue) {
  // Enough writes of 5 kB to fill the socket (about 200 kB) and the queue
  // (16 events), and a few more: only those few wait, so the stalled client
  // reads again well inside their second of patience even on a busy machine.
  constexpr int kWrites = 64;
  std::vector<std::string> texts;
  std::string burst;
  for (int i = 0; i < kWrites; ++i) {
    texts.push_back(fmt::format("{:02}", i) + std::string(5000, 'x'));
    burst += fmt::format("\x1b]52;c;{}\a", base::base64_encode(texts.back()));
  }
  test_support::TempFolder folder("marlinth-clipboard");
  test_support::put_file(folder.path() / "burst", burst);
  auto served =
      serve_script("read go; cat '" + (folder.path() / "burst").string() + "'; exec sleep 600");
  ASSERT_TRUE(served);
  auto stalled = TestClient::connect(served->socket_path());
  auto reading = TestClient::connect(served->socket_path());
  ASSERT_TRUE(stalled && reading);
  ASSERT_TRUE(stalled->wait_for(is<event::Update>));
  ASSERT_TRUE(reading->wait_for(is<event::Update>));

  ASSERT_TRUE(reading->type_line("go"));
  // Each write goes to both clients in one pass: once the reading client has
  // them all, every write has been offered to the stalled one too.
  ASSERT_TRUE(wait_for_stores(*reading, kWrites));
  EXPECT_TRUE(stored_texts(*reading) == texts);
  EXPECT_TRUE(wait_for_stores(*stalled, kWrites))
      << stored_texts(*stalled).size() << " of " << kWrites << " writes came";
  EXPECT_TRUE(stored_texts(*stalled) == texts) << "the writes came out of order";
}

TEST(ServeViewers, NamedClientsHearOfEachOtherAndOfWhereTheSessionCameFrom) {
  ServeOptions options;
  options.serve_args = {"--from", "far-host"};
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto first = TestClient::connect(served->socket_path());
  auto second = TestClient::connect(served->socket_path());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->send(request::SetClientName{"laptop"}));
  ASSERT_TRUE(second->send(request::SetClientName{"desk"}));
  auto viewers_are = [](std::vector<std::string> names) {
    return [names](const ipc::session::SessionEvent& e) {
      const auto* viewers = std::get_if<event::Viewers>(&e);
      return viewers && viewers->from == std::optional<std::string>("far-host") &&
             viewers->names == names;
    };
  };
  EXPECT_TRUE(first->wait_for(viewers_are({"desk"})));
  EXPECT_TRUE(second->wait_for(viewers_are({"laptop"})));
  second->close();
  EXPECT_TRUE(first->wait_for(viewers_are({})));
}

TEST(ServeReplay, TheRecordingIsWrittenAsAnAsciicast) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line("echo recorded-$((6*6))"));
  ASSERT_TRUE(client->wait_for_text("recorded-36"));
  // The frame showing it is taken at most 50 ms after the change: ask again
  // until a recording holds it. What the recording holds is the point, not
  // how soon, so the wait is on time, not on a number of asks.
  std::string last;
  EXPECT_TRUE(test_support::wait_for(
      "a recording showing recorded-36",
      [&] {
        if (!client->send(request::WriteRecording{})) return false;
        auto written = client->wait_for(is<event::Recording>);
        if (!written) return false;
        const auto& text = std::get<event::Recording>(*written).asciicast;
        last = text.value_or("(no recording)");
        return text && text->starts_with("{\"version\": 2") &&
               text->find("recorded-36") != std::string::npos;
      },
      kPatience, kBroadcastAskPause))
      << "last recording:\n"
      << last;
}

TEST(ServeReplay, SeekingShowsAFrameAndLiveReturns) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line("echo seen-$((7*7))"));
  ASSERT_TRUE(client->wait_for_text("seen-49"));
  // Frames are taken at most every 50 ms: seek until the newest one exists.
  std::optional<core::ReplayInfo> at;
  ASSERT_TRUE(test_support::wait_for(
      "a replay frame to seek to",
      [&] {
        if (!client->send(request::ReplaySeek{ipc::session::replay_target::Latest{}})) return false;
        auto info = client->wait_for(is<event::ReplayInfo>);
        if (info) at = std::get<event::ReplayInfo>(*info).info;
        return at && at->at_time;
      },
      kPatience, kBroadcastAskPause));
  ASSERT_TRUE(at && at->at_time);
  EXPECT_GE(at->count, 1u);
  EXPECT_EQ(at->position + 1, at->count);
  ASSERT_TRUE(client->send(request::ReplaySeek{ipc::session::replay_target::Live{}}));
  auto live = client->wait_for(is<event::ReplayInfo>);
  ASSERT_TRUE(live);
  EXPECT_FALSE(std::get<event::ReplayInfo>(*live).info.at_time.has_value());
}

}  // namespace
}  // namespace marlinth::session::testing
