/*
 * Models each request as a plain value record and joins them in one variant, so sending means
 * building a record, converting it to the variant, encoding index then fields, and framing the
 * result; reading runs the same path backwards. Records with members list them in a `fields`
 * tuple, and that tuple, not the order of declaration, sets the bytes. A new member has to be
 * added there as well, and changing the tuple changes the protocol for both ends.
 */
#pragma once
// SessionRequest: what a client sends a session host after the hello, one per
// frame. Alternative order is the wire index (0-32) and field order the wire
// order. The host decodes every variant whatever version was agreed; a client
// checks `request_min_version` before sending to an older host.
//
//   send_session_request(connection.writer, request::Describe{});  // 01 00 00 00 0D
//   auto request = read_session_request(connection.reader);

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "base/term_size.hpp"
#include "core/status_word.hpp"
#include "ipc/byte_stream.hpp"
#include "ipc/codec/codec.hpp"
#include "ipc/frame_error.hpp"
#include "ipc/protocol/records.hpp"
#include "ipc/session/core_wire.hpp"
#include "ipc/session/input_events.hpp"
#include "ipc/session/request_records.hpp"
#include "ipc/variant_class.hpp"

namespace marlinth::ipc::session {

namespace request {
// Lets one screen update through the next time the client's view changes;
// from then on the client gets updates only this way.
MARLINTH_IPC_EMPTY_RECORD(RequestUpdate);
MARLINTH_IPC_EMPTY_RECORD(Redraw);
struct Resize {
  base::TermSize size;
  static constexpr auto fields = std::tuple{&Resize::size};
  friend bool operator==(const Resize&, const Resize&) = default;
};
// Inside this namespace the name hides core's Key, which the session namespace also imports; the
// key itself sits within the event.
struct Key {
  KeyEvent event;
  static constexpr auto fields = std::tuple{&Key::event};
  friend bool operator==(const Key&, const Key&) = default;
};
struct Text {
  std::string text;
  static constexpr auto fields = std::tuple{&Text::text};
  friend bool operator==(const Text&, const Text&) = default;
};
// The target is a variant of its own, so two indexes travel: scrolling to Bottom is 5 for the
// request, then 4 for the target, with no fields after it.
struct Scroll {
  ScrollTarget target;
  static constexpr auto fields = std::tuple{&Scroll::target};
  friend bool operator==(const Scroll&, const Scroll&) = default;
};
struct Mouse {
  MouseEvent event;
  static constexpr auto fields = std::tuple{&Mouse::event};
  friend bool operator==(const Mouse&, const Mouse&) = default;
};
struct Focus {
  bool focused = false;
  static constexpr auto fields = std::tuple{&Focus::focused};
  friend bool operator==(const Focus&, const Focus&) = default;
};
// Has the same shape as Text; only the index, 8 against 4, lets the host tell the two apart.
struct Paste {
  std::string text;
  static constexpr auto fields = std::tuple{&Paste::text};
  friend bool operator==(const Paste&, const Paste&) = default;
};
// The record puts no order on the two points, so a reader may not assume that start comes before
// end.
struct Copy {
  uint32_t id = 0;
  Point start;
  Point end;
  bool rectangular = false;
  static constexpr auto fields =
      std::tuple{&Copy::id, &Copy::start, &Copy::end, &Copy::rectangular};
  friend bool operator==(const Copy&, const Copy&) = default;
};
// The pattern travels as plain text even when regex is set. Decoding does not compile it, so a
// malformed expression arrives as a valid request and shows up only where it is used.
struct Search {
  uint32_t id = 0;
  std::string pattern;
  bool regex = false;
  bool case_sensitive = false;
  static constexpr auto fields =
      std::tuple{&Search::id, &Search::pattern, &Search::regex, &Search::case_sensitive};
  friend bool operator==(const Search&, const Search&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(End);
struct SetAppearance {
  TermAppearance appearance;
  static constexpr auto fields = std::tuple{&SetAppearance::appearance};
  friend bool operator==(const SetAppearance&, const SetAppearance&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Describe);
struct Notify {
  std::string title;
  std::string body;
  NoticeSource source;
  static constexpr auto fields = std::tuple{&Notify::title, &Notify::body, &Notify::source};
  friend bool operator==(const Notify&, const Notify&) = default;
};
// A Step target is relative, so the same request sent twice moves twice: Step{-3} goes back three
// frames each time. Time and Frame targets name a position instead.
struct ReplaySeek {
  ReplayTarget target;
  static constexpr auto fields = std::tuple{&ReplaySeek::target};
  friend bool operator==(const ReplaySeek&, const ReplaySeek&) = default;
};
// The budget is 64 bits wide, so it can exceed the 4 GiB that a 32-bit count would stop at.
struct SetReplayBudget {
  uint64_t bytes = 0;  // 0 stops recording
  static constexpr auto fields = std::tuple{&SetReplayBudget::bytes};
  friend bool operator==(const SetReplayBudget&, const SetReplayBudget&) = default;
};
struct SetCursorSetting {
  bool blinking = false;
  static constexpr auto fields = std::tuple{&SetCursorSetting::blinking};
  friend bool operator==(const SetCursorSetting&, const SetCursorSetting&) = default;
};
// An empty list is a legal value and travels like any other.
struct SetTriggers {
  std::vector<Trigger> triggers;
  static constexpr auto fields = std::tuple{&SetTriggers::triggers};
  friend bool operator==(const SetTriggers&, const SetTriggers&) = default;
};
struct LabelBlock {
  uint64_t block = 0;
  std::string label;
  static constexpr auto fields = std::tuple{&LabelBlock::block, &LabelBlock::label};
  friend bool operator==(const LabelBlock&, const LabelBlock&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(AskRunning);
// An empty string and none are different answers. The id is sent in both cases, so an answer
// without text can still be matched to its question.
struct ClipboardAnswer {
  uint32_t id = 0;
  std::optional<std::string> text;  // none: no text
  static constexpr auto fields = std::tuple{&ClipboardAnswer::id, &ClipboardAnswer::text};
  friend bool operator==(const ClipboardAnswer&, const ClipboardAnswer&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Clear);
// A default-constructed record holds none and therefore clears the status.
struct SetStatus {
  std::optional<core::StatusWord> status;  // none clears it
  static constexpr auto fields = std::tuple{&SetStatus::status};
  friend bool operator==(const SetStatus&, const SetStatus&) = default;
};
// Carries the wanted state rather than a toggle, so a repeated request asks for the same result.
struct Fold {
  uint64_t block = 0;
  bool folded = false;
  static constexpr auto fields = std::tuple{&Fold::block, &Fold::folded};
  friend bool operator==(const Fold&, const Fold&) = default;
};
struct SetImageFiles {
  bool on = false;
  static constexpr auto fields = std::tuple{&SetImageFiles::on};
  friend bool operator==(const SetImageFiles&, const SetImageFiles&) = default;
};
struct SetGuessAgents {
  bool on = false;
  static constexpr auto fields = std::tuple{&SetGuessAgents::on};
  friend bool operator==(const SetGuessAgents&, const SetGuessAgents&) = default;
};
struct DismissProblems {
  std::optional<uint64_t> block;  // none: every block
  static constexpr auto fields = std::tuple{&DismissProblems::block};
  friend bool operator==(const DismissProblems&, const DismissProblems&) = default;
};
struct SetFindErrors {
  bool on = false;
  static constexpr auto fields = std::tuple{&SetFindErrors::on};
  friend bool operator==(const SetFindErrors&, const SetFindErrors&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Activate);
struct SetClientName {
  std::string name;
  static constexpr auto fields = std::tuple{&SetClientName::name};
  friend bool operator==(const SetClientName&, const SetClientName&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(WriteRecording);
// Nests like Scroll: KillPane for pane 7 is request index 32, action index 3, then the pane
// number.
struct Tmux {
  TmuxAction action;
  static constexpr auto fields = std::tuple{&Tmux::action};
  friend bool operator==(const Tmux&, const Tmux&) = default;
};
}  // namespace request

// Add new requests at the end only. One inserted before Describe would move it from 13 to 14,
// which a peer built with the old list reads as Notify, and all later requests would shift with
// it.
MARLINTH_IPC_VARIANT_CLASS(SessionRequest, request::RequestUpdate, request::Redraw, request::Resize,
                           request::Key, request::Text, request::Scroll, request::Mouse,
                           request::Focus, request::Paste, request::Copy, request::Search,
                           request::End, request::SetAppearance, request::Describe, request::Notify,
                           request::ReplaySeek, request::SetReplayBudget, request::SetCursorSetting,
                           request::SetTriggers, request::LabelBlock, request::AskRunning,
                           request::ClipboardAnswer, request::Clear, request::SetStatus,
                           request::Fold, request::SetImageFiles, request::SetGuessAgents,
                           request::DismissProblems, request::SetFindErrors, request::Activate,
                           request::SetClientName, request::WriteRecording, request::Tmux);
// Stops the build when a request is added or removed, as a prompt to update the index range and
// the minimum versions. It does not notice a reordering, since two swapped alternatives still
// count 33.
static_assert(std::variant_size_v<SessionRequest> == 33);

}  // namespace marlinth::ipc::session

// Compiled once, in requests.cpp.
namespace marlinth::ipc::codec {
MARLINTH_IPC_DECLARE_WIRE(session::SessionRequest);
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc::session {

// The lowest agreed version at which a host understands the request: 4 for
// Describe, 7 for Notify, 21 for SetStatus, 1 for every other.
uint16_t request_min_version(const SessionRequest& request);

// Writes the body alone: for Describe that is the single byte 0D, without the four length bytes
// that precede it in a frame.
void encode_session_request(const SessionRequest& request, codec::BodyEncoder& out);
// Reads from the start of the body; bytes after the request are ignored.
[[nodiscard]] codec::Decoded<SessionRequest> decode_session_request(std::span<const uint8_t> body);

// Takes one frame from the reader, so call it again for the next request. Failures come back as a
// FrameError, unlike decode_session_request, which reports the codec's own error.
[[nodiscard]] std::expected<SessionRequest, FrameError> read_session_request(ByteReader& reader);
// Encodes into a fresh buffer and writes one frame (TooLarge: nothing written).
[[nodiscard]] std::expected<void, FrameError> send_session_request(ByteWriter& writer,
                                                                   const SessionRequest& request);

}  // namespace marlinth::ipc::session
