/*
 * Pins the wire format of session requests in three layers. Exact bytes and malformed bodies
 * exercise the codec alone, a collecting writer shows how a body is framed, and a socket pair
 * carries whole frames from sender to reader. The shared list of sample requests, one per variant
 * in index order, drives both the round trips and the socket test, so a new variant needs an entry
 * there. Results are asserted to hold a value or an error before that side is read, because
 * reading the wrong side of an expected is undefined.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/frame.hpp"
#include "ipc/session/requests.hpp"
#include "ipc/socket_pair.hpp"
#include "ipc/test_support.hpp"
#include "ipc_session/session_support.hpp"

namespace marlinth::ipc::session {
namespace {

using codec::CodecErrorKind;
using testing::hex;

// Gives the bare body, without the length that framing puts in front.
std::vector<uint8_t> encoded(const SessionRequest& request) {
  codec::BodyEncoder out;
  encode_session_request(request, out);
  return out.bytes();
}

// After the index 03 this encodes as 00 01 61 twice, for the two characters (kind, length,
// letter), then five zero bytes: no layout key, three zero fields and no text. The key cases below
// change only parts of it.
KeyEvent letter_a() {
  return {key::Character{"a"}, key::Character{"a"}, std::nullopt, 0, {}, {}, std::nullopt};
}

struct RequestBytes {
  const char* name;
  const char* bytes;
  SessionRequest request;
};

TEST(SessionRequest, KnownBodiesEncodeAndDecode) {
  KeyEvent f5 = letter_a();
  // F is the named key that carries a number: 01 for named, 0F for F, then 05.
  f5.key = f5.bare_key = key::Named{NamedKey::F, 5};
  KeyEvent enter = letter_a();
  enter.key = key::Named{NamedKey::Enter};
  enter.bare_key = key::Unidentified{};
  enter.text = "\r";
  // Integers are varints with the low seven bits first: 777 is 6 * 128 + 9, giving 89 06, and 132
  // gives 84 01. Signed values are zigzagged first, so -3 becomes 5. Optional fields start with 00
  // when absent or 01 when present.
  const RequestBytes cases[] = {
      {"key a", "03 00 01 61 00 01 61 00 00 00 00 00", request::Key{letter_a()}},
      {"key F5", "03 01 0F 05 01 0F 05 00 00 00 00 00", request::Key{f5}},
      {"key enter", "03 01 00 02 00 00 00 00 01 01 0D", request::Key{enter}},
      {"end", "0B", request::End{}},
      {"describe", "0D", request::Describe{}},
      {"scroll up -3", "05 00 05", request::Scroll{scroll_target::Lines{-3}}},
      {"resize", "02 18 50 09 12", request::Resize{{24, 80, 9, 18}}},
      {"notify osc 777", "0E 01 74 01 62 00 89 06",
       request::Notify{"t", "b", notice_source::Osc{777}}},
      {"notify command", "0E 00 00 02", request::Notify{"", "", notice_source::Command{}}},
      {"plain mouse move", "06 02 00 00 05 07", request::Mouse{{mouse_action::Move{}, 0, 5, 7}}},
      {"set status waiting", "17 01 01", request::SetStatus{core::StatusWord::Waiting}},
      {"clear status", "17 00", request::SetStatus{}},
      {"dismiss all problems", "1B 00", request::DismissProblems{}},
      {"tmux resize", "20 00 84 01 32", request::Tmux{tmux_action::ResizeClient{132, 50}}},
      {"triggers", "12 01 01 6E 01 70 01 03 01",
       request::SetTriggers{{{"n", "p", TriggerTint::Info, true}}}},
      {"appearance", "0C 01 01 02 03 0A 0B 0C 00 00 00 FF FF FF 00 01 04 05 06 02 00",
       request::SetAppearance{{{{1, 2, 3}},
                               {10, 11, 12},
                               {0, 0, 0},
                               {255, 255, 255},
                               std::nullopt,
                               Rgb{4, 5, 6},
                               CursorShape::Beam,
                               std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoded(c.request), hex(c.bytes));
    auto back = decode_session_request(hex(c.bytes));
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, c.request);
  }
}

TEST(SessionRequest, EveryVariantRoundTripsAndEveryCutBodyEndsEarly) {
  const auto requests = testing::every_request();
  // Stops a variant added without a sample from going untested.
  ASSERT_EQ(requests.size(), std::variant_size_v<SessionRequest>);
  for (size_t index = 0; index < requests.size(); ++index) {
    SCOPED_TRACE(index);
    const auto bytes = encoded(requests[index]);
    ASSERT_FALSE(bytes.empty());
    // The index is itself the first byte, so moving a variant within the list changes the wire
    // format for hosts and clients already in use.
    EXPECT_EQ(bytes[0], index);
    auto back = decode_session_request(bytes);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, requests[index]);

    // Bytes after the last known field are ignored, not refused, so a longer body still decodes to
    // the same request.
    auto with_extra = bytes;
    with_extra.insert(with_extra.end(), {0xFF, 0x00, 0x13});
    auto extra = decode_session_request(with_extra);
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(*extra, requests[index]);

    // Tries each strict prefix, from the empty body to one byte short. The error must be
    // EndOfInput even where the cut falls inside a string or a number, so a short body is not
    // mistaken for a malformed one.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      auto partial = decode_session_request(std::span(bytes).first(cut));
      ASSERT_FALSE(partial.has_value()) << "cut at " << cut;
      EXPECT_EQ(partial.error().kind, CodecErrorKind::EndOfInput) << "cut at " << cut;
    }
  }
}

TEST(SessionRequest, LayoutKeyTakesTheFirstCharacterOfItsBytes) {
  // The layout key is sent as a string: 01 for present, 02 for its length, then 61 62. Only the a
  // is kept and the b is dropped without an error.
  auto two_letters = decode_session_request(hex("03 00 01 61 00 01 61 01 02 61 62 00 00 00 00"));
  ASSERT_TRUE(two_letters.has_value()) << two_letters.error().text();
  EXPECT_EQ(std::get<request::Key>(*two_letters).event.layout_key, U'a');
}

TEST(SessionRequest, MalformedBodiesAreRefused) {
  struct RefusedBody {
    const char* name;
    const char* bytes;
    CodecErrorKind error;
  };
  // The overflow rows sit just past what the last byte may hold. Nine bytes carry 63 bits of a
  // u64, leaving one bit, so a tenth byte of 02 is too big. A u16 has two bits left for its third
  // byte, so 04 fails, and an i32 has four left for its fifth, so 10 fails. In the row with C3 28,
  // C3 needs a continuation byte and 28 is not one. A layout key of five bytes is refused even
  // though its letters are valid, unlike the two-byte key above.
  const RefusedBody cases[] = {
      {"empty body", "", CodecErrorKind::EndOfInput},
      {"index 33", "21", CodecErrorKind::UnknownVariant},
      {"focus flag 2", "07 02", CodecErrorKind::InvalidBool},
      {"layout key of 5 bytes", "03 00 01 61 00 01 61 01 05 61 62 63 64 65 00 00 00 00",
       CodecErrorKind::InvalidChar},
      {"layout key not utf-8", "03 00 01 61 00 01 61 01 01 FF 00 00 00 00",
       CodecErrorKind::InvalidChar},
      {"text longer than the body", "04 0A 61 62 63", CodecErrorKind::EndOfInput},
      {"text not utf-8", "04 02 C3 28", CodecErrorKind::InvalidUtf8},
      {"named key 41", "03 01 29", CodecErrorKind::UnknownVariant},
      {"F without its number", "03 01 0F", CodecErrorKind::EndOfInput},
      {"key state 3", "03 02 02 00 00 03 00 00", CodecErrorKind::UnknownVariant},
      {"key location 4", "03 02 02 00 00 00 04 00", CodecErrorKind::UnknownVariant},
      {"mouse button 9", "06 00 09 00 00 00", CodecErrorKind::UnknownVariant},
      {"mouse action 3", "06 03", CodecErrorKind::UnknownVariant},
      {"scroll target 6", "05 06", CodecErrorKind::UnknownVariant},
      {"cursor shape 4", "0C 00 00 00 00 00 00 00 00 00 00 00 00 04 00",
       CodecErrorKind::UnknownVariant},
      {"notice source 4", "0E 00 00 04", CodecErrorKind::UnknownVariant},
      {"replay target 5", "0F 05", CodecErrorKind::UnknownVariant},
      {"trigger tint 4", "12 01 00 00 01 04 00", CodecErrorKind::UnknownVariant},
      {"status word 3", "17 01 03", CodecErrorKind::UnknownVariant},
      {"tmux action 7", "20 07", CodecErrorKind::UnknownVariant},
      {"option tag 2", "1B 02", CodecErrorKind::InvalidOptionTag},
      {"u64 tenth byte 02", "10 FF FF FF FF FF FF FF FF FF 02", CodecErrorKind::VarintOverflow},
      {"u16 third byte 04", "02 FF FF 04 00 00 00", CodecErrorKind::VarintOverflow},
      {"i32 fifth byte 10", "05 00 FF FF FF FF 10", CodecErrorKind::VarintOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = decode_session_request(hex(c.bytes));
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error().kind, c.error);
  }
}

TEST(SessionRequest, OlderHostsAreAskedOnlyWhatTheyKnow) {
  // A sender can compare these with the version agreed in the hello. Requests without a later
  // introduction report 1.
  EXPECT_EQ(request_min_version(request::Describe{}), 4);
  EXPECT_EQ(request_min_version(request::Notify{}), 7);
  EXPECT_EQ(request_min_version(request::SetStatus{}), 21);
  EXPECT_EQ(request_min_version(request::End{}), 1);
  EXPECT_EQ(request_min_version(request::Tmux{}), 1);
}

TEST(SessionRequest, DescribeIsAFiveByteFrameInOneWrite) {
  testing::VectorWriter writer;
  ASSERT_TRUE(send_session_request(writer, request::Describe{}).has_value());
  // The frame is a four-byte little-endian length, here 1, followed by the body 0D.
  EXPECT_EQ(writer.bytes(), hex("01 00 00 00 0D"));
  EXPECT_EQ(writer.writes(), 1);
}

TEST(SessionRequest, OversizedRequestIsRefusedBeforeAnythingIsWritten) {
  testing::VectorWriter writer;
  // The text alone fills MAX_FRAME, so the index and the string length push the body over it.
  // Refusing before the first write matters because a partial frame would leave the reader out of
  // step with the stream.
  auto sent = send_session_request(writer, request::Paste{std::string(MAX_FRAME, 'x')});
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().kind, FrameErrorKind::TooLarge);
  EXPECT_TRUE(writer.bytes().empty());
}

TEST(SessionRequest, RequestsCrossARealSocketInOrder) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  const auto requests = testing::every_request();
  // Everything is written before the first read on this same thread, so the samples together must
  // fit in the socket's buffers or the test would block.
  for (const auto& request : requests)
    ASSERT_TRUE(send_session_request(pair.client->writer, request).has_value());
  // Gives up the sending side, so the final read below finds the end of the stream instead of
  // waiting for another frame.
  pair.client->writer.release();
  for (const auto& expected : requests) {
    auto got = read_session_request(pair.server->connection.reader);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ(*got, expected);
  }
  auto end = read_session_request(pair.server->connection.reader);
  ASSERT_FALSE(end.has_value());
  // The stream ends between two frames, which is reported as Closed and not as a codec error.
  EXPECT_EQ(end.error().kind, FrameErrorKind::Closed);
}

TEST(SessionRequest, UndecodableFrameIsACodecError) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  // Goes around the request encoder, which has no variant to produce index 33. The frame itself is
  // valid, so the failure comes from decoding its body, and the precise cause is in the nested
  // codec error.
  ASSERT_TRUE(write_frame_body(pair.client->writer, hex("21")).has_value());
  auto got = read_session_request(pair.server->connection.reader);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, FrameErrorKind::Codec);
  EXPECT_EQ(got.error().codec.kind, CodecErrorKind::UnknownVariant);
}

}  // namespace
}  // namespace marlinth::ipc::session
