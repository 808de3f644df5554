// `marlinthd bridge` from the build tree, spoken to in bridge frames over its
// standard input and output, with a private runtime folder and instance: its
// places (info, coordinator, session hosts, stand-in peers), its refusals and
// endings, and what happens to the bytes of channels that end or stall.
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "daemon/bridge_harness.hpp"
#include "ipc/hello.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "ipc/session/events.hpp"
#include "ipc/session/requests.hpp"
#include "support/case_name.hpp"

namespace marlinth::daemon::testing {
namespace {

using test_support::PrintTo;

using ipc::bridge::PlaceCoordinator;
using ipc::bridge::PlaceInfo;

// The span only views the vector, so the vector must outlive every use of it. Here the payloads
// belong to a case list that lasts for the whole loop.
std::span<const uint8_t> bytes_of(const std::vector<uint8_t>& bytes) {
  return bytes;
}

// Says hello through a channel and asks the coordinator one thing.
ipc::CoordinatorReply ask_through(ChannelStream& stream, const ipc::CoordinatorRequest& request,
                                  uint16_t* agreed = nullptr) {
  EXPECT_TRUE(ipc::write_hello(stream, ipc::Hello{1, ipc::PROTOCOL_NEWEST, "marlinth-app"}));
  auto hello = ipc::read_hello_reply(stream);
  // Failures throw because a gtest ASSERT can't be used in a function that returns a value. The
  // exception ends the calling test and is reported as its failure.
  if (!hello || !std::holds_alternative<ipc::HelloAccepted>(*hello))
    throw std::runtime_error("no hello through the channel");
  if (agreed) *agreed = std::get<ipc::HelloAccepted>(*hello).version;
  EXPECT_TRUE(ipc::send_request(stream, request));
  auto reply = ipc::read_reply(stream);
  if (!reply) throw std::runtime_error("no reply through the channel");
  return std::move(*reply);
}

// Gives each test its own sandbox and bridges started from it. A bridge is a local of the test
// body, so it is already destroyed when TearDown runs, while the sandbox lives until after it.
class BridgeOverPipes : public ::testing::Test {
 protected:
  // Both results are dropped on purpose: many tests never start a coordinator, and then the Stop
  // has nobody to reach. Waiting until connecting fails keeps a coordinator from still running
  // while the sandbox is taken down.
  void TearDown() override {
    // A coordinator the bridge started outlives it, as it would on a server.
    (void)ask(sandbox.coordinator_endpoint(), ipc::request::Stop{}, 5s);
    (void)wait_for("the coordinator to go",
                   [&] { return !ipc::connect(sandbox.coordinator_endpoint()); });
  }

  std::unique_ptr<BridgeRun> start_bridge() {
    return std::make_unique<BridgeRun>(sandbox.bin("marlinthd"),
                                       std::vector<std::string>{"bridge"});
  }

  // Reads the whole log anew on each call, so a later call also sees later lines. A log that
  // doesn't exist yet gives an empty string, which makes a search for text fail rather than the
  // read.
  std::string bridge_log() const {
    std::ifstream log(sandbox.root() + "/state/marlinth/marlinthd-bridge-t.log");
    return std::string(std::istreambuf_iterator<char>(log), {});
  }

  Sandbox sandbox;
};

TEST_F(BridgeOverPipes, InfoChannelGivesSixLinesThenCloseAndDiscardsWhatItIsSent) {
  auto bridge = start_bridge();
  bridge->open(1, PlaceInfo{});
  // Sent before anything is read: if the bridge echoed these bytes or took them for a request, the
  // exact text or the Close expected below would differ.
  bridge->send_text(BridgeFrameKind::Data, 1, "thrown away");
  auto opened = bridge->next(1);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->kind, BridgeFrameKind::Opened);
  auto text = bridge->next(1);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->kind, BridgeFrameKind::Data);
  // Compared whole, so the order of the lines and the absence of others are checked too. The
  // version and protocol are written out here and have to change together with the program's.
  EXPECT_EQ(text->text(), "version=0.9.14\nprotocol=36\nos=linux\narch=x86_64\nplace=" +
                              sandbox.root() + "/bin\nwritable=true\n");
  auto closed = bridge->next(1);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->kind, BridgeFrameKind::Close);
  bridge->close_input();
  EXPECT_EQ(bridge->wait_exit(), 0);
  // The write test behind `writable=` uses a file in the bin folder named after the bridge's
  // process id; it must not be left there.
  EXPECT_FALSE(std::filesystem::exists(
      sandbox.bin(".marlinth-write-test-" + std::to_string(bridge->pid()))));
}

// The write test's file name can be foretold from the process id. The bridge is therefore started
// first, the link is placed at that name, and only then does the Open make the bridge try the
// folder.
TEST_F(BridgeOverPipes, ALinkPlantedAtTheWriteTestNameIsNotFollowed) {
  auto bridge = start_bridge();
  const std::string target = sandbox.root() + "/home/precious";
  std::ofstream(target) << "keep me";
  const std::string planted = sandbox.bin(".marlinth-write-test-" + std::to_string(bridge->pid()));
  std::filesystem::create_symlink(target, planted);

  bridge->open(1, PlaceInfo{});
  ASSERT_EQ(bridge->next(1)->kind, BridgeFrameKind::Opened);
  const std::string info = bridge->next(1)->text();
  // The folder itself can be written, but the name is taken by the link, so the test file can't be
  // made and the answer is false.
  EXPECT_NE(info.find("\nwritable=false\n"), std::string::npos) << info;
  std::ifstream kept(target);
  // Writing through the link would have changed or emptied the target. The check after it shows
  // that the link was not removed or replaced by a plain file either.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

struct RefusalCase {
  std::string name;
  std::vector<uint8_t> payload;
  // Compared as a prefix because the refusal for a session goes on with a reason after the colon,
  // which the table doesn't fix.
  std::string refusal;  // the start of the text
};

// One bridge takes all the cases in turn, which also shows that a refusal ends neither the bridge
// nor its reading of later frames.
TEST_F(BridgeOverPipes, RefusesUnknownPlacesAndSessionsNotRunningHere) {
  // A well-formed payload for a session nobody listens for. In the hand-written ones the first
  // byte picks the place: 0 is the coordinator and takes nothing more, 1 is a session with its id
  // after it. So {1, 0xab, 0, 0, 0} stops after four bytes of the id.
  std::vector<uint8_t> ended_session = ipc::bridge::place_payload(session_place(0xab));
  const std::vector<RefusalCase> cases = {
      {"empty payload", {}, "a channel to an unknown place"},
      {"unknown place byte", {3}, "a channel to an unknown place"},
      {"session id cut short", {1, 0xab, 0, 0, 0}, "a channel to an unknown place"},
      {"coordinator byte with more", {0, 0}, "a channel to an unknown place"},
      {"session not running", ended_session, "session 00000000000000ab isn't running here: "},
  };
  auto bridge = start_bridge();
  // Every case gets a fresh channel number, so an answer can't be mistaken for a late one to the
  // case before.
  uint32_t channel = 10;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    bridge->send(BridgeFrameKind::Open, channel, bytes_of(row.payload));
    auto answer = bridge->next(channel);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, BridgeFrameKind::Refused);
    EXPECT_EQ(answer->text().substr(0, row.refusal.size()), row.refusal) << answer->text();
    ++channel;
  }
  bridge->close_input();
  // Refusals are ordinary answers: the bridge still ends with status 0.
  EXPECT_EQ(bridge->wait_exit(), 0);
}

// Encodes a frame with the program's own writer, into memory. The header is nine bytes: the kind,
// four of channel and four of payload length, low byte first. {4, 1, 0, 0, 0, 10, 0, 0, 0} is kind
// 4 on channel 1, announcing 10 bytes.
std::vector<uint8_t> frame_bytes(BridgeFrameKind kind, uint32_t channel,
                                 const std::vector<uint8_t>& payload = {}) {
  std::vector<uint8_t> out;
  struct Into final : ipc::ByteWriter {
    std::vector<uint8_t>& out;
    explicit Into(std::vector<uint8_t>& o) : out(o) {}
    std::expected<void, ipc::IoError> write_all(std::span<const uint8_t> bytes) override {
      out.insert(out.end(), bytes.begin(), bytes.end());
      return {};
    }
  } into(out);
  (void)ipc::bridge::write_bridge_frame(into, kind, channel, payload);
  return out;
}

// Joins the parts without adding anything, so a case can send several frames in one go, or a
// header followed by fewer bytes than it announces.
std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

struct BridgeEndingCase {
  std::string name;
  std::vector<uint8_t> input;
  std::optional<std::string> instance;  // MARLINTH_INSTANCE, when not the sandbox's
  int status;
  std::string error;  // exactly what standard error shows
};

// The start shared by the failures of the connection itself; a case adds the last line, which
// names the cause. A bad instance is reported without it, since that fails before any frame
// matters.
const std::string kFailed = "Error: the bridge's connection failed\n\nCaused by:\n    ";

std::vector<BridgeEndingCase> ending_cases() {
  const auto over = frame_bytes(BridgeFrameKind::Data, 1, {});
  auto long_header = over;
  // Bytes 5 to 8 hold the length. Setting byte 5 to 0x01 and byte 7 to 0x10 gives 0x01 + 0x10 *
  // 65536 = 1048577, one more than 1 MiB. No payload follows, so the error expected for it also
  // shows that the length is judged before the payload is read.
  long_header[5] = 0x01;  // 0x100001, little-endian
  long_header[7] = 0x10;
  return {
      {"clean end after a frame", frame_bytes(BridgeFrameKind::Open, 1, {2}), {}, 0, ""},
      {"nothing at all", {}, {}, 0, ""},
      {"a frame of exactly 1 MiB is read",
       frame_bytes(BridgeFrameKind::Data, 9, std::vector<uint8_t>(0x100000, 'x')),
       {},
       0,
       ""},
      {"unknown kinds and channels are ignored",
       joined({frame_bytes(static_cast<BridgeFrameKind>(9), 1, {1, 2}),
               frame_bytes(BridgeFrameKind::Data, 77, {1}), frame_bytes(BridgeFrameKind::Close, 78),
               frame_bytes(BridgeFrameKind::Opened, 1), frame_bytes(BridgeFrameKind::Refused, 1)}),
       {},
       0,
       ""},
      {"a length over 1 MiB", long_header, {}, 1, kFailed + "a bridge frame is too long\n"},
      {"end inside a header", {4, 1, 0, 0}, {}, 1, kFailed + "the stream ended unexpectedly\n"},
      {"end inside a payload",
       joined({{4, 1, 0, 0, 0, 10, 0, 0, 0}, {1, 2, 3}}),
       {},
       1,
       kFailed + "the stream ended unexpectedly\n"},
      {"a bad instance",
       {},
       "not/valid",
       1,
       "Error: MARLINTH_INSTANCE must be at most 16 letters, digits, '-' or '_'\n"},
  };
}

class BridgeEndings : public BridgeOverPipes,
                      public ::testing::WithParamInterface<BridgeEndingCase> {};

TEST_P(BridgeEndings, EndWithTheirStatusAndReport) {
  const BridgeEndingCase& row = GetParam();
  // Must come before the bridge starts, because a running process no longer sees the change.
  if (row.instance) sandbox.set_env("MARLINTH_INSTANCE", row.instance);
  auto bridge = start_bridge();
  bridge->send_raw(row.input);
  bridge->close_input();
  // These two checks are EXPECTs, so a mismatch still reaches the line that puts the instance
  // back. The status comes first because standard error is complete only after the exit.
  EXPECT_EQ(bridge->wait_exit(), row.status);
  EXPECT_EQ(bridge->error_text(), row.error);
  // Puts the sandbox's own instance back before TearDown looks for the coordinator.
  if (row.instance) sandbox.set_env("MARLINTH_INSTANCE", "t");
}

INSTANTIATE_TEST_SUITE_P(Inputs, BridgeEndings, ::testing::ValuesIn(ending_cases()),
                         test_support::CaseName());

TEST_F(BridgeOverPipes, CoordinatorChannelStartsACoordinatorWhenNoneRuns) {
  // With a coordinator already there, the channel would open without the bridge having to start
  // one, and the test would show nothing.
  ASSERT_FALSE(ipc::connect(sandbox.coordinator_endpoint()));
  auto bridge = start_bridge();
  bridge->open(1, PlaceCoordinator{});
  auto opened = bridge->next(1);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->kind, BridgeFrameKind::Opened) << opened->text();
  ChannelStream stream(*bridge, 1);
  auto reply = ask_through(stream, ipc::request::ListSessions{});
  EXPECT_TRUE(std::holds_alternative<ipc::reply::SessionList>(reply));
  // The started coordinator serves others too, and the bridge is not it.
  EXPECT_TRUE(ask(sandbox.coordinator_endpoint(), ipc::request::ListSessions{}));
}

// A coordinator that speaks protocol 35 at most: it notes the name of each
// hello it agrees to, stops when asked, and answers anything else with an
// empty session list.
class OlderCoordinator {
 public:
  explicit OlderCoordinator(const ipc::Endpoint& endpoint)
      : peer_(endpoint, [this](ipc::Connection& connection, std::stop_token) {
          connection.set_deadline(std::chrono::steady_clock::now() + kPatience);
          auto agreed = ipc::accept_hello(connection, "marlinthd", 35);
          if (!agreed) return;  // the bridge's connects that only see whether it went
          auto request = ipc::read_request(connection.reader);
          const bool stop = request && std::holds_alternative<ipc::request::Stop>(*request);
          {
            // The name and the stop are recorded under one lock and before the reply is sent.
            // Whoever sees stopped() true, or has a reply in hand, therefore also finds the name
            // in hellos().
            std::lock_guard guard(lock_);
            hellos_.push_back(agreed->peer_name);
            stopped_ = stopped_ || stop;
          }
          // A request that couldn't be read gets no reply, though its hello stays noted.
          if (stop) {
            (void)ipc::send_reply(connection.writer, ipc::reply::Done{});
          } else if (request) {
            (void)ipc::send_reply(connection.writer, ipc::reply::SessionList{});
          }
        }) {}

  bool stopped() {
    std::lock_guard guard(lock_);
    return stopped_;
  }
  std::vector<std::string> hellos() {
    std::lock_guard guard(lock_);
    return hellos_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> hellos_;
  bool stopped_ = false;
  StandinPeer peer_;  // last: it serves with the fields above
};

// Runs the same bridge against an older coordinator twice: the first channel has it replaced, the
// second must leave it alone, because the check is done once per bridge and not per channel.
TEST_F(BridgeOverPipes, OlderCoordinatorIsStoppedAndReplacedAndCheckedOnlyOnce) {
  auto older = std::make_unique<OlderCoordinator>(sandbox.coordinator_endpoint());
  auto bridge = start_bridge();
  bridge->open(1, PlaceCoordinator{});
  ASSERT_TRUE(
      wait_for("the bridge to stop the older coordinator", [&] { return older->stopped(); }));
  // A single hello, although the bridge both learned the version and asked for the stop: it did
  // the two over one connection.
  EXPECT_EQ(older->hellos(), std::vector<std::string>{"marlinthd-bridge"});
  older.reset();  // gone, as a stopped coordinator goes

  auto opened = bridge->next(1);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->kind, BridgeFrameKind::Opened) << opened->text();
  ChannelStream first(*bridge, 1);
  uint16_t agreed = 0;
  (void)ask_through(first, ipc::request::ListSessions{}, &agreed);
  EXPECT_EQ(agreed, ipc::PROTOCOL_NEWEST);
  EXPECT_NE(bridge_log().find("replacing the coordinator of an older Marlinth (protocol 35)"),
            std::string::npos)
      << bridge_log();

  // With an older coordinator back, a second channel goes straight to it:
  // the only hello it sees is the application's, through the channel.
  ASSERT_TRUE(ask(sandbox.coordinator_endpoint(), ipc::request::Stop{}));
  ASSERT_TRUE(wait_for("the coordinator to go",
                       [&] { return !ipc::connect(sandbox.coordinator_endpoint()); }));
  OlderCoordinator again(sandbox.coordinator_endpoint());
  bridge->open(2, PlaceCoordinator{});
  ASSERT_EQ(bridge->next(2)->kind, BridgeFrameKind::Opened);
  ChannelStream second(*bridge, 2);
  EXPECT_TRUE(std::holds_alternative<ipc::reply::SessionList>(
      ask_through(second, ipc::request::ListSessions{}, &agreed)));
  // Agreeing on 35 shows that the bytes reached the old coordinator unchanged: the bridge neither
  // replaced it nor took part in the hello.
  EXPECT_EQ(agreed, 35);
  EXPECT_EQ(again.hellos(), std::vector<std::string>{"marlinth-app"});
  EXPECT_FALSE(again.stopped());
}

TEST_F(BridgeOverPipes, SessionChannelCarriesTheSessionProtocolToARealHost) {
  auto coordinator = sandbox.start_coordinator();
  auto started = ask(sandbox.coordinator_endpoint(), start_request("bash", {"--norc"}));
  ASSERT_TRUE(started && std::holds_alternative<ipc::reply::Started>(*started));
  const ipc::SessionInfo info = std::get<ipc::reply::Started>(*started).session;

  auto bridge = start_bridge();
  bridge->open(3, ipc::bridge::PlaceSession{info.id});
  ASSERT_EQ(bridge->next(3)->kind, BridgeFrameKind::Opened);
  ChannelStream stream(*bridge, 3);
  ASSERT_TRUE(ipc::write_hello(stream, ipc::Hello{1, ipc::PROTOCOL_NEWEST, "marlinth-app"}));
  auto hello = ipc::read_hello_reply(stream);
  ASSERT_TRUE(hello && std::holds_alternative<ipc::HelloAccepted>(*hello));
  ASSERT_TRUE(ipc::session::send_session_request(stream, ipc::session::request::Describe{}));
  // A host may send other events before the Description, and these are skipped. The bound turns a
  // stream that never brings it into a failure instead of an endless loop.
  for (int events = 0; events < 1024; ++events) {
    auto event = ipc::session::read_session_event(stream);
    ASSERT_TRUE(event);
    if (const auto* described = std::get_if<ipc::session::event::Description>(&*event)) {
      // The coordinator gave this process id when it started the session, so a match shows that
      // the channel leads to that very session.
      EXPECT_EQ(described->pid, info.pid);
      return;
    }
  }
  FAIL() << "no Description came through the channel";
}

TEST_F(BridgeOverPipes, LocalBytesComeBackInOrderInFramesOfAtMost64KiB) {
  // Three full frames of 65536 bytes hold 196608, which leaves 3392: the bridge needs at least
  // four frames, and the pattern shows one lost or out of turn. Declared before the peer, whose
  // thread reads it.
  const auto sent = pattern_bytes(200000);
  StandinPeer peer(sandbox_session_endpoint(0x200), [&](ipc::Connection& connection, auto) {
    (void)connection.writer.write_all(sent);
  });
  auto bridge = start_bridge();
  bridge->open(4, session_place(0x200));
  ASSERT_EQ(bridge->next(4)->kind, BridgeFrameKind::Opened);
  const Collected got = bridge->collect_until_close(4);
  EXPECT_TRUE(got.closed);
  EXPECT_LE(got.largest_frame, 65536u);
  EXPECT_EQ(got.bytes, sent);
}

// Reads the channel until the bridge ends it, then answers `answer`.
StandinPeer::Serve answer_after_end(std::vector<uint8_t> answer, std::string* heard) {
  // The answer moves into the returned function, while `heard` stays the caller's and must outlive
  // the peer that uses it.
  return [answer = std::move(answer), heard](ipc::Connection& connection, std::stop_token) {
    connection.set_deadline(std::chrono::steady_clock::now() + kPatience);
    uint8_t buffer[4096];
    for (;;) {
      auto got = connection.reader.read_some(buffer);
      // A read of 0 means that the bridge has ended its sending side; the other direction must
      // still be open for the answer to get through. An error or the deadline ends the loop as
      // well.
      if (!got || *got == 0) break;
      heard->append(reinterpret_cast<char*>(buffer), *got);
    }
    (void)connection.writer.write_all(answer);
  };
}

struct HalfCloseCase {
  std::string name;
  bool close_frame;  // the application's Close; otherwise its input ends
};

class BridgeHalfClose : public BridgeOverPipes,
                        public ::testing::WithParamInterface<HalfCloseCase> {};

// Ends the application's side in one of two ways while the peer has yet to answer. The peer
// answers only after it sees that end, so a bridge that dropped both directions at once would lose
// the whole reply.
TEST_P(BridgeHalfClose, RepliesAlreadyOnTheirWayStillArrive) {
  // At 1 MiB the answer is much larger than one 64 KiB frame, so a Close sent too early would cut
  // it short.
  const auto answer = pattern_bytes(1 << 20);
  std::string heard;
  StandinPeer peer(sandbox_session_endpoint(0x300), answer_after_end(answer, &heard));
  auto bridge = start_bridge();
  bridge->open(5, session_place(0x300));
  ASSERT_EQ(bridge->next(5)->kind, BridgeFrameKind::Opened);
  bridge->send_text(BridgeFrameKind::Data, 5, "the whole request");
  if (GetParam().close_frame) {
    bridge->send(BridgeFrameKind::Close, 5);
  } else {
    bridge->close_input();
  }
  const Collected got = bridge->collect_until_close(5);
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.bytes.size(), answer.size());
  EXPECT_EQ(got.bytes, answer);
  // Can be read without a lock here: the peer finished adding to it before it sent the answer that
  // has just arrived.
  EXPECT_EQ(heard, "the whole request");
  // Only the end of input ends the bridge. After a Close frame it keeps running for other
  // channels, and waiting for an exit would run out of time.
  if (!GetParam().close_frame) {
    EXPECT_EQ(bridge->wait_exit(), 0);
    EXPECT_NE(bridge_log().find("bridge ended"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, BridgeHalfClose,
                         ::testing::Values(HalfCloseCase{"close frame", true},
                                           HalfCloseCase{"end of input", false}),
                         test_support::CaseName());

// Echoes everything back until the end.
void echo(ipc::Connection& connection, std::stop_token) {
  uint8_t buffer[65536];
  for (;;) {
    auto got = connection.reader.read_some(buffer);
    if (!got || *got == 0) return;
    // Sends back just the bytes read, not the whole buffer, and gives up when the other side no
    // longer takes them.
    if (!connection.writer.write_all(std::span(buffer, *got))) return;
  }
}

// Takes the connection and never reads it, until the stand-in stops.
void never_read(ipc::Connection&, std::stop_token stop) {
  std::mutex lock;
  std::condition_variable_any stopped;
  std::unique_lock held(lock);
  // The predicate is never true, so nothing but the stop token ends the wait, even if the thread
  // wakes by itself. Until then the connection stays open: the bridge sees a peer that takes
  // nothing, not one that has gone.
  stopped.wait(held, stop, [] { return false; });
}

void round_trip(BridgeRun& bridge, uint32_t channel, const std::string& text) {
  bridge.send_text(BridgeFrameKind::Data, channel, text);
  std::string back;
  // The echo may come back in several frames, so they are gathered until the length is reached. A
  // failed ASSERT leaves this helper but not the test that called it.
  while (back.size() < text.size()) {
    auto frame = bridge.next(channel);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->kind, BridgeFrameKind::Data);
    back += frame->text();
  }
  EXPECT_EQ(back, text);
}

struct StuckCase {
  std::string name;
  size_t bytes_to_stuck_peer;
  std::string logged;  // why the channel was closed, as far as it is certain
};

class BridgeStuckPeer : public BridgeOverPipes, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(BridgeStuckPeer, OtherChannelsKeepFlowingAndTheStuckOneIsClosed) {
  // Three peers: one that stalls, one on a channel open at the same time, and one that later takes
  // over the stalled channel's number.
  StandinPeer stuck(sandbox_session_endpoint(0x400), never_read);
  StandinPeer echoing(sandbox_session_endpoint(0x401), echo);
  StandinPeer echoing_again(sandbox_session_endpoint(0x403), echo);
  auto bridge = start_bridge();
  bridge->open(6, session_place(0x400));
  bridge->open(7, session_place(0x401));
  ASSERT_EQ(bridge->next(6)->kind, BridgeFrameKind::Opened);
  ASSERT_EQ(bridge->next(7)->kind, BridgeFrameKind::Opened);

  // Past the queue's bound, sending waits until the bridge gives up on the
  // peer; the rest is for a channel that is gone and is dropped.
  const auto chunk = pattern_bytes(1 << 20);
  // Sent as frames of 1 MiB, the largest the bridge accepts: two of them for the 2 MiB case, six
  // for the 6 MiB one.
  for (size_t sent = 0; sent < GetParam().bytes_to_stuck_peer; sent += chunk.size())
    bridge->send(BridgeFrameKind::Data, 6, chunk);
  round_trip(*bridge, 7, "still flowing");

  // The bridge gives a peer 10 seconds without progress before it closes the channel, so this wait
  // has to be well beyond that.
  auto closed = bridge->next(6, 60s);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->kind, BridgeFrameKind::Close);
  EXPECT_NE(bridge_log().find("closed channel 6: " + GetParam().logged), std::string::npos)
      << bridge_log();
  round_trip(*bridge, 7, "and after");

  // That Close was the channel's only word after it gave up: the number opened
  // again serves the new peer, with no late frame of the old one in between.
  bridge->open(6, session_place(0x403));
  auto reopened = bridge->next(6);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->kind, BridgeFrameKind::Opened);
  round_trip(*bridge, 6, "the number again");
}

// Below the bound only the writer sees the peer stall; above it the relay
// waits for room too, and whichever gives up first closes the channel.
INSTANTIATE_TEST_SUITE_P(Amounts, BridgeStuckPeer,
                         ::testing::Values(StuckCase{"2 MiB waits for the peer", 2 << 20,
                                                     "its local peer took nothing for 10 seconds"},
                                           StuckCase{"6 MiB fills the queue", 6 << 20, "its "}),
                         test_support::CaseName());

// Reads in small pieces with a pause between them, far more slowly than the
// bridge is sent to, and keeps all it got until the end of its input.
class SlowReader {
 public:
  void serve(ipc::Connection& connection, std::stop_token stop) {
    uint8_t buffer[16384];
    while (!stop.stop_requested()) {
      // Read outside the lock, so that ended() and received() don't have to wait for bytes to
      // come.
      auto got = connection.reader.read_some(buffer);
      std::lock_guard guard(mutex_);
      // An error counts as the end too; the comparison of sizes in the test then shows whether
      // bytes were missing.
      if (!got || *got == 0) {
        ended_ = true;
        return;
      }
      received_.insert(received_.end(), buffer, buffer + *got);
      // With at most 16 KiB a read, 32 MiB takes at least 2048 rounds, so the pauses alone last
      // about two seconds.
      std::this_thread::sleep_for(1ms);  // the pace of a slow peer, not a wait
    }
  }
  bool ended() {
    std::lock_guard guard(mutex_);
    return ended_;
  }
  std::vector<uint8_t> received() {
    std::lock_guard guard(mutex_);
    return received_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> received_;
  bool ended_ = false;
};

TEST_F(BridgeOverPipes, ASlowPeerGetsEveryByteOfATransferFarBeyondTheQueue) {
  // Declared before the peer, so that the peer's thread has ended before the reader it uses is
  // destroyed.
  SlowReader slow;
  StandinPeer peer(
      sandbox_session_endpoint(0x402),
      [&](ipc::Connection& connection, std::stop_token stop) { slow.serve(connection, stop); });
  auto bridge = start_bridge();
  bridge->open(6, session_place(0x402));
  ASSERT_EQ(bridge->next(6)->kind, BridgeFrameKind::Opened);

  // Many times what the queue holds, as 6 MiB already fills it. The bridge must therefore hold
  // back its own input while the peer catches up, rather than drop bytes or keep them all.
  const auto transfer = pattern_bytes(32 << 20);
  for (size_t at = 0; at < transfer.size(); at += 1 << 20)
    bridge->send(BridgeFrameKind::Data, 6, std::span(transfer).subspan(at, 1 << 20));
  // Sent right behind the data, while much of it is still on its way. The Close has to take effect
  // after the last byte and not overtake what is queued.
  bridge->send(BridgeFrameKind::Close, 6);

  ASSERT_TRUE(test_support::wait_for(
      "the slow peer to read to the end", [&] { return slow.ended(); }, 120s));
  const auto received = slow.received();
  EXPECT_EQ(received.size(), transfer.size());
  // A plain comparison keeps gtest from printing the contents of two 32 MiB vectors on a mismatch.
  EXPECT_TRUE(received == transfer) << "the bytes differ";
  // Slow is not stuck: a peer that keeps taking a little must not be closed for taking nothing.
  EXPECT_EQ(bridge_log().find("closed channel 6"), std::string::npos) << bridge_log();
}

TEST_F(BridgeOverPipes, AnOpenBeyond1024LiveChannelsIsRefused) {
  // Two sockets per channel (the bridge's and the stand-in's) in two processes.
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_max < 4096) GTEST_SKIP() << "the descriptor limit is below 4096";
  // The tests after this one in the process, and what they start, keep the
  // limit they had.
  struct RestoreLimit {
    rlimit limit;
    // Holds a copy of the limits made before the soft one is raised below. Being declared ahead of
    // the peer and the bridge, it is destroyed after them.
    ~RestoreLimit() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{files};
  files.rlim_cur = files.rlim_max;
  // Raised before the bridge starts, because a child process inherits the limit in force at that
  // moment. The soft limit can go up to the hard one without privileges.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);

  // Keeps the accepted connections open. The peer serves one at a time, so its function must
  // return at once for the next to be accepted, and a connection not moved out would end and free
  // its channel's place. Declared before the peer, whose thread fills it.
  std::vector<ipc::Connection> held;
  StandinPeer peer(sandbox_session_endpoint(0x500), [&](ipc::Connection& connection, auto) {
    held.push_back(std::move(connection));
  });
  auto bridge = start_bridge();
  // Channels 0 to 1023 make 1024 live ones. Waiting for each Opened makes sure that a channel
  // counts before the next is asked for.
  for (uint32_t channel = 0; channel < 1024; ++channel) {
    bridge->open(channel, session_place(0x500));
    auto opened = bridge->next(channel);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->kind, BridgeFrameKind::Opened) << channel << ": " << opened->text();
  }
  // The 1025th channel at once. Its number is unused and its peer is one that has just accepted
  // all the others, so the count is what is left to refuse it.
  bridge->open(5000, session_place(0x500));
  auto refused = bridge->next(5000);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, BridgeFrameKind::Refused);
  // The text tells this refusal from one for an unknown place or a session that isn't running.
  EXPECT_EQ(refused->text(), "too many channels are open");
}

}  // namespace
}  // namespace marlinth::daemon::testing
