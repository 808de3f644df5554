/*
 * Puts the opening exchange of a connection through both of its ends: the client's hello names the
 * versions it speaks, and the server answers with the agreed one or with its own range. Several
 * tests join the ends by a socket pair; where both must act, one runs on a second thread, since
 * each waits for the other's frame. Others fix the bytes of the messages, the texts of errors, and
 * a full run over a listening socket. The expected numbers hold for a build that speaks versions 1
 * to 36.
 */
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "ipc/client.hpp"
#include "ipc/coordinator_request.hpp"
#include "ipc/frame.hpp"
#include "ipc/hello.hpp"
#include "ipc/socket_pair.hpp"
#include "ipc/test_support.hpp"

namespace marlinth::ipc {
namespace {

using testing::concat;
using testing::hex;

// Versions are varints and names carry their length in front: 01 and 24 are versions 1 and 36, 0C
// is the 12 bytes of "marlinth-cli". The reply starts with its variant index, 00 for accepted,
// then version 36 and a name of 16 bytes (10). A change to these bytes breaks peers of other
// builds.
TEST(Hello, BodiesOnTheWire) {
  codec::BodyEncoder hello_body;
  encode_hello(hello_body, Hello{PROTOCOL_OLDEST, PROTOCOL_NEWEST, "marlinth-cli"});
  EXPECT_EQ(hello_body.bytes(), concat(hex("01 24 0C"), "marlinth-cli"));
  codec::BodyEncoder reply_body;
  encode_hello_reply(reply_body, HelloAccepted{36, "marlinthd 0.9.14"});
  EXPECT_EQ(reply_body.bytes(), concat(hex("00 24 10"), "marlinthd 0.9.14"));
}

TEST(Hello, ServerAgreesOnTheHighestCommonVersion) {
  struct Case {
    uint16_t client_oldest, client_newest, server_max;
    std::optional<uint16_t> agreed;
  };
  // The agreed version is the lower of client_newest and server_max, provided the client still
  // speaks it: 36 against 10 gives 10, while 37 to 40 against 36 gives 36, which is below 37, so
  // there is none.
  const Case cases[] = {
      {1, 36, 36, 36}, {1, 20, 36, 20}, {1, 36, 40, 36},
      {1, 36, 10, 10}, {1, 1, 1, 1},    {37, 40, 36, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::SocketPair pair;
    ASSERT_TRUE(pair.client && pair.server);
    // The future is declared after the pair, so on an early return its destructor waits for the
    // task before the sockets the task refers to are destroyed.
    auto server = std::async(std::launch::async, [&] {
      return accept_hello(pair.server->connection, "marlinthd 0.9.14", c.server_max);
    });
    ASSERT_TRUE(write_hello(pair.client->writer, Hello{c.client_oldest, c.client_newest, "peer"})
                    .has_value());
    auto reply = read_hello_reply(pair.client->reader);
    auto result = server.get();
    ASSERT_TRUE(reply.has_value());
    if (c.agreed) {
      ASSERT_TRUE(result.has_value()) << result.error().text();
      EXPECT_EQ(result->version, *c.agreed);
      EXPECT_EQ(result->peer_name, "peer");
      EXPECT_EQ(*reply, HelloReply(HelloAccepted{*c.agreed, "marlinthd 0.9.14"}));
    } else {
      // A refusal is told to both sides: the server's own error names the client's range, and the
      // client still gets a reply, with the server's range in it.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().kind, IpcErrorKind::Incompatible);
      EXPECT_EQ(result.error().text(),
                "peer speaks protocol versions 37 to 40, but this build speaks 1 to 36; update the "
                "older one");
      EXPECT_EQ(*reply, HelloReply(HelloIncompatible{1, 36, "marlinthd 0.9.14"}));
    }
  }
}

TEST(Hello, ClientSeesAgreementOrRefusal) {
  struct Case {
    const char* what;
    HelloReply reply;
    std::optional<uint16_t> agreed;
  };
  // The client checks an accepted version against its own range as well: 30 lies within 1 to 36,
  // but 37 and 0 fall just outside it and count as incompatible although the server said yes.
  const Case cases[] = {
      {"accepted", HelloAccepted{30, "srv"}, 30},
      {"server refuses", HelloIncompatible{40, 50, "srv"}, std::nullopt},
      {"version above ours", HelloAccepted{37, "srv"}, std::nullopt},
      {"version zero", HelloAccepted{0, "srv"}, std::nullopt},
  };
  for (const auto& c : cases) {
    testing::SocketPair pair;
    ASSERT_TRUE(pair.client && pair.server);
    // The server is played by hand, so it can send the case's reply whatever the hello asked for.
    auto server = std::async(std::launch::async, [&] {
      auto hello = read_hello(pair.server->connection.reader);
      EXPECT_TRUE(hello.has_value()) << c.what;
      return write_hello_reply(pair.server->connection.writer, c.reply);
    });
    auto agreed = say_hello(*pair.client, "marlinth-cli");
    ASSERT_TRUE(server.get().has_value());
    if (c.agreed) {
      ASSERT_TRUE(agreed.has_value()) << c.what;
      EXPECT_EQ(agreed->version, *c.agreed);
      EXPECT_EQ(agreed->peer_name, "srv");
    } else {
      ASSERT_FALSE(agreed.has_value()) << c.what;
      EXPECT_EQ(agreed.error().kind, IpcErrorKind::Incompatible) << c.what;
      EXPECT_EQ(agreed.error().peer, "srv");
    }
  }
}

TEST(Hello, BrokenPeersGiveFrameErrors) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // what the peer sends, then it closes
    FrameErrorKind kind;
    std::optional<codec::CodecErrorKind> codec_kind;
  };
  // The first four bytes are the body's length, 4, lowest byte first. The varint FF FF 04 then
  // adds up to 127 + 16256 + 65536 = 81919, more than the 65535 a 16-bit version can hold.
  const Case cases[] = {
      {"closes without a frame", {}, FrameErrorKind::Closed, std::nullopt},
      {"oldest varint overflows", hex("04 00 00 00 FF FF 04 00"), FrameErrorKind::Codec,
       codec::CodecErrorKind::VarintOverflow},
  };
  for (const auto& c : cases) {
    testing::SocketPair pair;
    ASSERT_TRUE(pair.client && pair.server);
    // No second thread is needed: the few bytes wait in the socket until accept_hello reads them.
    // With no bytes the stream ends before a frame has begun, which is told as Closed and not as a
    // broken frame.
    if (!c.bytes.empty()) {
      ASSERT_TRUE(pair.client->writer.write_all(c.bytes).has_value());
    }
    pair.client->writer.release();
    auto result = accept_hello(pair.server->connection, "srv", 36);
    ASSERT_FALSE(result.has_value()) << c.what;
    ASSERT_EQ(result.error().kind, IpcErrorKind::Frame) << c.what;
    EXPECT_EQ(result.error().frame->kind, c.kind) << c.what;
    if (c.codec_kind) {
      EXPECT_EQ(result.error().frame->codec.kind, *c.codec_kind) << c.what;
    }
  }
  // A reply with variant index 2.
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  // The reply is queued before the client speaks, so say_hello finds it as soon as it reads. Its
  // body is the single byte 02, one past the indexes of accepted (0) and incompatible (1).
  ASSERT_TRUE(pair.server->connection.writer.write_all(hex("01 00 00 00 02")).has_value());
  auto agreed = say_hello(*pair.client, "marlinth-cli");
  ASSERT_FALSE(agreed.has_value());
  EXPECT_EQ(agreed.error().frame->codec.kind, codec::CodecErrorKind::UnknownVariant);
}

TEST(Hello, ClosedPeerShowsTheFrameTextAlone) {
  const auto error = IpcError::from_frame(FrameError::closed());
  EXPECT_EQ(error.text(), "the connection was closed");
  EXPECT_FALSE(error.cause().has_value());
}

// What a client says of a failed hello: only a peer of another user is said
// to be refused as one; the rest name what happened.
TEST(Hello, AFailedHelloIsToldByWhatHappened) {
  struct Case {
    IpcError cause;
    std::string said;
  };
  // A peer of another user and a timeout get sentences of their own; the other cases put the
  // error's text in parentheses after "didn't take the connection".
  const Case cases[] = {
      {IpcError::wrong_user(),
       "Marlinth refused the connection (the other process belongs to another user): it takes "
       "requests only from programs running as you, not as another user or as administrator"},
      {IpcError::from_frame(FrameError::closed()),
       "the server didn't take the connection (the connection was closed)"},
      {IpcError::from_frame(FrameError::from_io(IoError::unexpected_eof())),
       "the server didn't take the connection (the connection failed: the stream ended "
       "unexpectedly)"},
      {IpcError::incompatible("marlinthd 0.9.14", 40, 41),
       "the server didn't take the connection (marlinthd 0.9.14 speaks protocol versions 40 to "
       "41, but this build speaks 1 to 36; update the older one)"},
      {IpcError::from_frame(FrameError::from_io(IoError::timed_out())),
       "the server didn't answer in time; it may be stopped or too busy"},
  };
  for (const auto& c : cases) EXPECT_EQ(hello_error(c.cause, "the server").chain(), c.said);
}

// The server's end stays open but nobody serves it, so only the client's own time limit can end
// the wait. The test therefore lasts about kHelloTimeout.
TEST(Hello, ASilentServerCannotHangTheClient) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  const auto start = Clock::now();
  auto agreed = say_hello(*pair.client, "marlinth-cli");
  ASSERT_FALSE(agreed.has_value());
  EXPECT_EQ(agreed.error().frame->io.kind, IoErrorKind::TimedOut);
  // Only the lower bound is checked, as a busy machine may take longer; the 10 ms allow for a
  // timer that fires slightly early.
  EXPECT_GE(Clock::now() - start, kHelloTimeout - std::chrono::milliseconds(10));
}

TEST(Hello, ClientOpensSendsAndReceives) {
  testing::TempDir dir;
  auto listener = listen(endpoint_for_test(dir / "c.sock"));
  ASSERT_TRUE(listener.has_value());
  // Each failure is returned as its text, so the last comparison of the test shows what went wrong
  // on the server's thread.
  auto server = std::async(std::launch::async, [&]() -> std::string {
    auto accepted = accept(*listener);
    if (!accepted) return accepted.error().text();
    auto agreed = accept_hello(accepted->connection, "marlinthd 0.9.14", 36);
    if (!agreed) return agreed.error().text();
    // After the handshake a Hello serves as an ordinary message; the added "!" shows that the
    // answer was made from the request.
    auto request = read_frame<Hello>(accepted->connection.reader);
    if (!request) return request.error().text();
    request->name += "!";
    (void)write_frame(accepted->connection.writer, *request);
    return agreed->peer_name;
  });
  // The socket already listens, so the client may connect before the other thread has reached
  // accept.
  auto client = Client::open(endpoint_for_test(dir / "c.sock"), "marlinth-cli");
  ASSERT_TRUE(client.has_value()) << client.error().text();
  EXPECT_EQ(client->version(), 36);
  EXPECT_EQ(client->server_name(), "marlinthd 0.9.14");
  ASSERT_TRUE(client->send(Hello{3, 4, "ping"}).has_value());
  auto answer = client->receive<Hello>(std::chrono::seconds(30));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->name, "ping!");
  EXPECT_EQ(server.get(), "marlinth-cli");
}

}  // namespace
}  // namespace marlinth::ipc
