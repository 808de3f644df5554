// What connections can make a session host hold while their frames arrive:
// many clients each announce a frame near the limit and send most of it.
// The host's connections together hold a bounded amount, the ones past the
// bound are read without being kept and told why, and a client the host
// restricts cannot send a large frame at all. A real host and real sockets.

#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "ipc/hello.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session/events.hpp"
#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "support/harness/process_status.hpp"
#include "support/harness/wait_for.hpp"

namespace marlinth::session::testing {
namespace {

using test_support::kMiB;
using test_support::PrintTo;
using test_support::status_field;
using test_support::wait_for;

namespace event = ipc::session::event;

constexpr uint32_t kAnnounced = 60 * kMiB;
constexpr size_t kSent = 48 * kMiB;

// Says hello, announces a frame of kAnnounced bytes and sends kSent of it.
// The connection while the host still holds it; none once the host closed it.
std::unique_ptr<ipc::Connection> send_most_of_a_frame(const std::string& path) {
  auto connection = ipc::connect_path(path, ipc::ReadBuffering::Buffered);
  if (!connection) return nullptr;
  auto owned = std::make_unique<ipc::Connection>(std::move(*connection));
  if (!ipc::hello(*owned, "marlinth-test")) return nullptr;
  owned->writer.set_deadline(TestClock::now() + kPatience);
  const uint8_t header[4] = {kAnnounced & 0xff, (kAnnounced >> 8) & 0xff, (kAnnounced >> 16) & 0xff,
                             kAnnounced >> 24};
  if (!owned->writer.write_all(header)) return nullptr;
  const std::vector<uint8_t> chunk(kMiB, 0x2a);
  for (size_t sent = 0; sent < kSent; sent += chunk.size())
    if (!owned->writer.write_all(chunk)) return nullptr;
  owned->writer.set_deadline(std::nullopt);
  return owned;
}

// Whether the host has closed its side of the connection.
bool closed_by_host(const ipc::Connection& connection) {
  pollfd entry{connection.reader.fd(), POLLRDHUP, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// The last event of a connection the host closed its side of.
std::optional<ipc::session::SessionEvent> last_event(ipc::Connection& connection) {
  connection.reader.set_deadline(TestClock::now() + kPatience);
  std::optional<ipc::session::SessionEvent> last;
  for (;;) {
    auto event = ipc::session::read_session_event(connection.reader);
    if (!event) return last;
    last = std::move(*event);
  }
}

struct FrameFloodCase {
  const char* name;
  bool outside_programs;  // the host lets the test's connections in
  size_t connections;
  size_t read;         // connections whose frames the host reads to the end
  size_t most_kept;    // of those, the ones whose frames it may still hold
  size_t most_growth;  // of the host's peak resident memory
};

class ServeFrameMemory : public ::testing::TestWithParam<FrameFloodCase> {};

TEST_P(ServeFrameMemory, UnfinishedFramesHoldABoundedAmountAndTheHostStaysUp) {
  const FrameFloodCase& test = GetParam();
  ServeOptions options;
  options.program = {"/bin/sh", "-c", "exec sleep 600"};
  options.outside_programs = test.outside_programs;
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  const size_t peak_before = status_field(served->pid(), "VmHWM").value_or(0) * 1024;

  std::vector<std::future<std::unique_ptr<ipc::Connection>>> senders;
  for (size_t i = 0; i < test.connections; ++i)
    senders.push_back(std::async(std::launch::async, send_most_of_a_frame, served->socket_path()));
  std::vector<std::unique_ptr<ipc::Connection>> kept;
  for (auto& sender : senders)
    if (auto connection = sender.get()) kept.push_back(std::move(connection));

  const size_t peak_after = status_field(served->pid(), "VmHWM").value_or(SIZE_MAX / 1024) * 1024;
  std::printf("%zu connections: host peak resident memory %zu MiB before, %zu MiB after\n",
              test.connections, peak_before / kMiB, peak_after / kMiB);
  EXPECT_LT(peak_after, peak_before + test.most_growth)
      << peak_before / kMiB << " MiB before, " << peak_after / kMiB << " MiB after";
  EXPECT_NE(host_log(*served).find("closing client"), std::string::npos) << host_log(*served);
  // A frame past the budget is read to its end but not kept, and its client
  // is told why: the host closes its side once it has said so.
  EXPECT_EQ(kept.size(), test.read);
  std::vector<ipc::Connection*> told;
  EXPECT_TRUE(wait_for("the clients past the budget to be told", [&] {
    told.clear();
    for (auto& connection : kept)
      if (closed_by_host(*connection)) told.push_back(connection.get());
    return kept.size() - told.size() <= test.most_kept;
  }));
  for (auto* connection : told) {
    const auto last = last_event(*connection);
    ASSERT_TRUE(last && is<event::Restricted>(*last));
    EXPECT_EQ(std::get<event::Restricted>(*last).text,
              "this session is busy reading other large requests; try again once they have "
              "finished");
  }

  // The host goes on serving, and memory comes free once the rest leave.
  kept.clear();
  ASSERT_FALSE(served->wait_exit(std::chrono::milliseconds(0)));
  if (test.outside_programs) {
    auto client = TestClient::connect(served->socket_path());
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->wait_for(is<event::Update>));
  }
}

// A frame of 60 MiB grows its buffer to 60 MiB: four of them fit the host's
// 256 MiB for frames on the way, a fifth does not. A restricted client may
// send only small frames, so each of its announcements is refused at once.
INSTANTIATE_TEST_SUITE_P(Floods, ServeFrameMemory,
                         ::testing::Values(FrameFloodCase{"let_in", true, 20, 20, 4, 360 * kMiB},
                                           FrameFloodCase{"restricted", false, 10, 0, 0,
                                                          64 * kMiB}),
                         test_support::CaseName());

}  // namespace
}  // namespace marlinth::session::testing
