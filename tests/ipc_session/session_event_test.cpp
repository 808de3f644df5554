/*
 * Tests the events a session sends to its clients, from single bodies up to frames on a real
 * socket. Fixed byte strings pin the layout, every_event supplies one event of each kind for round
 * trips and cut bodies, and a table of malformed bodies pins the error kinds. Further tests cover
 * the nesting bound of tmux layouts, image chunks that share a buffer, and what a client of a
 * given version may be sent. A body starts with the index of its event, so the order of the
 * variant is part of the protocol.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/frame.hpp"
#include "ipc/session/events.hpp"
#include "ipc/socket_pair.hpp"
#include "ipc/test_support.hpp"
#include "ipc_session/session_support.hpp"

namespace marlinth::ipc::session {
namespace {

using codec::CodecErrorKind;
using testing::hex;

// Takes a SessionEvent, so a bare event such as ImageData is converted first and its index byte is
// written too.
std::vector<uint8_t> encoded(const SessionEvent& event) {
  codec::BodyEncoder out;
  encode_session_event(out, event);
  return out.bytes();
}

// Bytes after the event are not an error here; later tests rely on that.
codec::Decoded<SessionEvent> decoded(std::span<const uint8_t> bytes) {
  codec::BodyDecoder in(bytes);
  return decode_session_event(in);
}

// Leaves the colours and width at their defaults, so a test sets only what its case is about.
core::Cell plain(char32_t ch) {
  core::Cell cell;
  cell.ch = ch;
  return cell;
}

struct EventBytes {
  const char* name;
  const char* bytes;
  SessionEvent event;
};

TEST(SessionEvent, KnownBodiesEncodeAndDecode) {
  // No base is set, which makes this a complete update; the one below names update 1 as its base
  // and carries changes against it.
  core::ScreenUpdate first;
  first.number = 1;
  first.size = {1, 2, 0, 0};
  first.rows = {{0, {plain(U'a'), plain(U' ')}, false}};
  first.cursor = {0, 1, core::CursorShape::Block, false, true};

  core::Cell accented = plain(U'e');
  // The combining accent is kept beside the base letter, not merged with it: e is 01 65 in the
  // cell, and U+0301 follows among the extras as 02 CC 81.
  accented.extra.emplace(core::CellExtra{{U'\u0301'}, std::nullopt});
  core::Cell linked = plain(U'x');
  linked.extra.emplace(core::CellExtra{{}, core::Hyperlink{"i", "u"}});
  // A wide character takes two columns, so a spacer cell follows it. The row thus has four cells
  // for the four columns of the size.
  core::Cell wide = plain(U'\u4e2d');
  wide.width = core::CellWidth::Wide;
  core::Cell spacer = plain(U' ');
  spacer.width = core::CellWidth::Spacer;
  core::ScreenUpdate delta;
  delta.number = 2;
  delta.base = 1;
  delta.size = {1, 4, 0, 0};
  delta.scroll = 1;
  delta.rows = {{0, {accented, linked, wide, spacer}, true}};
  delta.cursor = {0, 3, core::CursorShape::Beam, true, true};
  delta.modes = core::mode::kNoEcho;
  delta.title = "t";
  delta.colors = {{core::CellColor::background(), 0x0A, 0x0B, 0x0C}};

  // Integers are varints, so 1234 is D2 09 (82 + 9 * 128). Signed ones are zigzag coded first:
  // exit status 1 is 02, after an 01 that says a status is present. In the delta update the scroll
  // of 1 is likewise 02, just before the row count.
  const EventBytes cases[] = {
      {"description", "05 D2 09 04 62 61 73 68", event::Description{1234, "bash"}},
      {"exited, no status", "03 00", event::Exited{}},
      {"exited 1", "03 01 02", event::Exited{1}},
      {"size not followed", "1B 01", event::SizeNotFollowed{true}},
      {"nothing running", "11 00", event::Running{}},
      {"tmux ended", "1E 00", event::TmuxState{}},
      {"no highlights", "0E 00", event::Highlights{}},
      {"live client, empty recording", "0A 00 00 00 00 00 00 00", event::ReplayInfo{}},
      {"first block", "07 AC 02", event::FirstBlock{300}},
      {"primary selection", "12 01 61 01", event::ClipboardStore{"a", ClipboardTarget::Primary}},
      {"busy progress", "14 01 01 00",
       event::Progress{core::ProgressReport{core::ProgressKind::Indeterminate, {}}}},
      {"top status", "18 01 02 01 00 00 00 00 00",
       event::TopStatus{core::StatusSummary{
           core::ProgramState::Blocked, core::BlockedKind::Permission, {}, {}, {}, {}}}},
      {"folds", "16 01 09 01 0B 28", event::Folds{{9}, {{11, 40}}}},
      // Plain ASCII cells are 8 bytes each: length, character, default
      // foreground and background, no underline colour, no flags, normal
      // width, no extras.
      {"complete update",
       "00 01 00 01 02 00 00 00 00 00 00 01 00 02 01 61 00 01 00 00 00 00 01 20 00 01 00 00 00 00 "
       "00 "
       "00 01 00 00 01 00 00 00",
       event::Update{first}},
      {"delta update with extras, wide cell and a colour change",
       "00 02 01 01 01 04 00 00 00 00 00 02 01 00 04 "
       "01 65 00 01 00 00 00 01 01 02 CC 81 00 "
       "01 78 00 01 00 00 00 01 00 01 01 69 01 75 "
       "03 E4 B8 AD 00 01 00 00 01 00 "
       "01 20 00 01 00 00 02 00 "
       "01 00 03 02 01 01 80 80 80 01 01 01 74 01 01 0A 0B 0C",
       event::Update{delta}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encoded(c.event), hex(c.bytes));
    auto back = decoded(hex(c.bytes));
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, c.event);
  }
}

TEST(SessionEvent, EveryVariantRoundTripsAndEveryCutBodyEndsEarly) {
  const auto events = testing::every_event();
  // Fails when a new event is added to the variant without an example in every_event, which would
  // otherwise leave it untested.
  ASSERT_EQ(events.size(), std::variant_size_v<SessionEvent>);
  for (size_t index = 0; index < events.size(); ++index) {
    SCOPED_TRACE(index);
    auto body = encode_session_event(events[index]);
    ASSERT_TRUE(body.has_value());
    ASSERT_FALSE(body->empty());
    // The events must come in the order of the variant. The index fits in one byte because there
    // are fewer than 128 of them.
    EXPECT_EQ((*body)[0], index);
    auto back = decoded(*body);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, events[index]);

    // Extra bytes at the end are skipped, so a sender can append fields to an event without
    // breaking a reader that doesn't know them.
    auto with_extra = *body;
    with_extra.insert(with_extra.end(), {0x1F, 0x02});
    auto extra = decoded(with_extra);
    ASSERT_TRUE(extra.has_value());
    EXPECT_EQ(*extra, events[index]);

    // Every shorter prefix must fail, and with EndOfInput: "03 01 02" cut to two bytes, for
    // instance, says that a status follows and then stops. A field that quietly defaulted when
    // missing would be caught here.
    for (size_t cut = 0; cut < body->size(); ++cut) {
      auto partial = decoded(std::span(*body).first(cut));
      ASSERT_FALSE(partial.has_value()) << "cut at " << cut;
      EXPECT_EQ(partial.error().kind, CodecErrorKind::EndOfInput) << "cut at " << cut;
    }
  }
}

TEST(SessionEvent, MalformedBodiesAreRefused) {
  struct RefusedBody {
    const char* name;
    const char* bytes;
    CodecErrorKind error;
  };
  // The bytes before the bad one are valid, so the decoder has to get as far as the field under
  // test. The first unknown index is 1F, as 1E is TmuxState. Clipboard targets are coded as a
  // bool, with 01 for the primary selection, which is why 02 there gives InvalidBool and not
  // UnknownVariant.
  const RefusedBody cases[] = {
      {"empty body", "", CodecErrorKind::EndOfInput},
      {"index 31", "1F", CodecErrorKind::UnknownVariant},
      {"progress kind 4", "14 01 04 00", CodecErrorKind::UnknownVariant},
      {"legacy status 3", "15 01 03", CodecErrorKind::UnknownVariant},
      {"clipboard store target 2", "12 00 02", CodecErrorKind::InvalidBool},
      {"clipboard load target 2", "13 00 02", CodecErrorKind::InvalidBool},
      {"status state 5", "18 01 05", CodecErrorKind::UnknownVariant},
      {"status need 3", "18 01 02 01 03", CodecErrorKind::UnknownVariant},
      {"trigger tint 4", "0E 01 00 00 00 04 00", CodecErrorKind::UnknownVariant},
      {"notice source 4", "08 01 00 00 00 00 04", CodecErrorKind::UnknownVariant},
      {"problem severity 2", "1A 01 00 00 00 00 00 00 00 00 00 01 02",
       CodecErrorKind::UnknownVariant},
      {"placement kind 2", "0C 01 00 00 00 02", CodecErrorKind::UnknownVariant},
      {"tmux node 2", "1E 01 00 01 00 00 02", CodecErrorKind::UnknownVariant},
      {"cell colour 8", "00 01 00 01 01 00 00 00 00 00 00 01 00 01 01 61 08",
       CodecErrorKind::UnknownVariant},
      {"cell width 4", "00 01 00 01 01 00 00 00 00 00 00 01 00 01 01 61 00 01 00 00 04",
       CodecErrorKind::UnknownVariant},
      {"cursor shape 4", "00 01 00 01 01 00 00 00 00 00 00 00 00 00 04",
       CodecErrorKind::UnknownVariant},
      {"cell character of 5 bytes", "00 01 00 01 01 00 00 00 00 00 00 01 00 01 05 61 61 61 61 61",
       CodecErrorKind::InvalidChar},
      {"wrapped flag 2", "00 01 00 01 01 00 00 00 00 00 00 01 00 00 02",
       CodecErrorKind::InvalidBool},
      {"title not utf-8", "00 01 00 01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 01 01 FF",
       CodecErrorKind::InvalidUtf8},
      {"image bytes longer than the body", "0B 01 01 01 00 FF FF 03 00",
       CodecErrorKind::EndOfInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto event = decoded(hex(c.bytes));
    ASSERT_FALSE(event.has_value());
    EXPECT_EQ(event.error().kind, c.error);
  }
}

TEST(SessionEvent, TmuxLayoutsNestUpToTheDepthBound) {
  // The window's layout is one level, each split below it one more.
  const auto deepest =
      event::TmuxState{TmuxView{"s", {{1, "w", testing::nested_splits(255), std::nullopt}}, 1}};
  auto body = encode_session_event(deepest);
  ASSERT_TRUE(body.has_value());
  auto back = decoded(*body);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, SessionEvent(deepest));

  // The encoder keeps the same bound as the decoder, so it refuses a layout that the other side
  // couldn't read. A body that is too deep therefore has to be built by hand below.
  const auto too_deep =
      event::TmuxState{TmuxView{"s", {{1, "w", testing::nested_splits(256), std::nullopt}}, 1}};
  auto refused = encode_session_event(too_deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, CodecErrorKind::TooDeep);

  // A hostile body that only opens splits stops at the bound, long before
  // its end.
  std::vector<uint8_t> hostile = hex("1E 01 00 01 00 00");
  // Each round adds three bytes that open one more split. TooDeep, where running out of bytes
  // would give EndOfInput, proves that the bound stopped the decoder and not the end of the body.
  for (int level = 0; level < 100000; ++level) hostile.insert(hostile.end(), {0x01, 0x00, 0x01});
  auto hostile_event = decoded(hostile);
  ASSERT_FALSE(hostile_event.has_value());
  EXPECT_EQ(hostile_event.error().kind, CodecErrorKind::TooDeep);
}

// A chunk sliced from a shared buffer is written as that slice alone, the
// bytes a copied chunk would give, and holds the buffer instead of a copy.
TEST(SessionEvent, ImageChunksAreSlicesOfASharedBuffer) {
  auto pixels =
      std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
  // Offset 2 and length 3 select the bytes 3, 4 and 5 of the six.
  const event::ImageData sliced{7, 1, 1, 2, codec::SharedBytes(pixels, 2, 3)};
  EXPECT_EQ(sliced.bytes.buffer(), pixels);
  EXPECT_EQ(encoded(sliced), encoded(event::ImageData{7, 1, 1, 2, std::vector<uint8_t>{3, 4, 5}}));
  // A slice past the end is cut to what the buffer holds.
  EXPECT_EQ(codec::SharedBytes(pixels, 4, 10).size(), 2u);
  // A slice that starts past the end is empty, not an error.
  EXPECT_TRUE(codec::SharedBytes(pixels, 9, 1).empty());
  const auto back = decoded(encoded(sliced));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, SessionEvent(sliced));
  // Its frame is written from the buffer itself, with the same bytes as any
  // other frame of that body.
  testing::VectorWriter framed;
  ASSERT_TRUE(write_session_event(framed, sliced));
  const auto body = encoded(sliced);
  // A frame is a four-byte length, low byte first, and then the body. This body is far below 256
  // bytes, so the other three length bytes are zero.
  std::vector<uint8_t> expected{static_cast<uint8_t>(body.size()), 0, 0, 0};
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(framed.bytes(), expected);
}

TEST(SessionEvent, EachEventReachesOnlyClientsThatKnowIt) {
  struct Case {
    SessionEvent event;
    uint16_t refused_at;
    uint16_t allowed_at;
  };
  // The two versions of a case are neighbours, so each pair pins the exact version at which an
  // event becomes known. An event sent too early would reach a client that has no decoder for its
  // index.
  const Case cases[] = {
      {event::Update{}, 0, 1},
      {event::WorkingDirectory{}, 2, 3},
      {event::Blocks{}, 5, 6},
      {event::Notifications{}, 6, 7},
      {event::ShellId{}, 8, 9},
      {event::ImageData{}, 12, 13},
      {event::Highlights{}, 13, 14},
      {event::ClipboardLoad{}, 17, 18},
      {event::LegacyStatus{}, 20, 21},
      {event::TopStatus{}, 25, 26},
      {event::Statuses{}, 26, 27},
      {event::Problems{}, 28, 29},
      {event::SizeNotFollowed{}, 30, 31},
      {event::Viewers{}, 31, 32},
      {event::TmuxState{}, 35, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.index());
    EXPECT_FALSE(event_allowed(c.event, c.refused_at));
    EXPECT_TRUE(event_allowed(c.event, c.allowed_at));
    // The legacy status is left out because it is withdrawn again at version 26; the other events
    // stay allowed once they are known.
    if (!std::holds_alternative<event::LegacyStatus>(c.event)) {
      EXPECT_TRUE(event_allowed(c.event, 36));
    }
  }
  // The top status in its older form is for 21 to 25 only.
  EXPECT_TRUE(event_allowed(event::LegacyStatus{}, 25));
  // Version 26 switches from one form of the status to the other: TopStatus is refused at 25 and
  // allowed at 26, so a client at the switch gets one form and not both.
  EXPECT_FALSE(event_allowed(event::LegacyStatus{}, 26));
  EXPECT_FALSE(event_allowed(event::LegacyStatus{}, 36));
  EXPECT_TRUE(event_allowed(event::TopStatus{}, 36));
}

TEST(SessionEvent, TriggerNoticesLookLikeCommandNoticesBeforeVersion14) {
  const std::vector<Notification> kept{{1, "t", "b", 5, notice_source::Trigger{}, false},
                                       {2, "t", "b", 6, notice_source::Osc{9}, false}};
  // Only the trigger source is replaced for version 13; the Osc notice passes through unchanged.
  // The encoded bytes below confirm it: the sources are 02 for the command and 00 09 for Osc 9.
  const auto old_client = notifications_for_version(kept, 13);
  EXPECT_EQ(old_client[0].source, NoticeSource(notice_source::Command{}));
  EXPECT_EQ(old_client[1].source, NoticeSource(notice_source::Osc{9}));
  EXPECT_EQ(notifications_for_version(kept, 14), kept);
  EXPECT_EQ(encoded(event::Notifications{old_client, false}),
            hex("08 02 01 01 74 01 62 05 02 00 02 01 74 01 62 06 00 09 00 00"));
}

TEST(SessionEvent, EventsCrossARealSocketInOrder) {
  testing::SocketPair pair;
  // The constructor of the pair reports failures without stopping the test, so both ends are
  // checked before they are used.
  ASSERT_TRUE(pair.client && pair.server);
  const auto events = testing::every_event();
  // The events are all written before the first is read, on this one thread, so together they have
  // to fit in the socket's buffers. Large examples in every_event could block the test here.
  for (const auto& event : events)
    ASSERT_TRUE(write_session_event(pair.server->connection.writer, event).has_value());
  // A frame whose body carries bytes after the event.
  ASSERT_TRUE(write_frame_body(pair.server->connection.writer, hex("03 01 02 FF FF")).has_value());
  for (const auto& expected : events) {
    auto got = read_session_event(pair.client->reader);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ(*got, expected);
  }
  // The body is Exited with status 1 and two bytes more. Reading it as that event shows that the
  // extra bytes are dropped along with their frame.
  auto with_extra = read_session_event(pair.client->reader);
  ASSERT_TRUE(with_extra.has_value()) << with_extra.error().text();
  EXPECT_EQ(*with_extra, SessionEvent(event::Exited{1}));

  // An empty body is a well-formed frame, so the failure comes from decoding: the frame error is
  // of kind Codec and keeps the codec's own error inside.
  ASSERT_TRUE(write_frame_body(pair.server->connection.writer, {}).has_value());
  auto empty = read_session_event(pair.client->reader);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind, FrameErrorKind::Codec);
  EXPECT_EQ(empty.error().codec.kind, CodecErrorKind::EndOfInput);
}

}  // namespace
}  // namespace marlinth::ipc::session
