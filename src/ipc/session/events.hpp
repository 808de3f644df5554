#pragma once
// SessionEvent: what a session host sends its clients, one per frame.
// Alternative order is the wire index (0-30) and field order the wire order;
// an index of 31 or more is refused. Every event is decoded in full, also by
// a client that then drops it, so a malformed field anywhere refuses the
// frame.
//
// Which client may receive which event depends on the agreed version
// (`event_allowed`); senders check it where events are made, never in the
// encoder. Screen updates are built by core's `screen_update`; see
// core_wire.hpp for their bytes.
//
//   write_session_event(connection.writer, event::Exited{1});  // body 03 01 02
//   auto event = read_session_event(connection.reader);

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/notifications.hpp"
#include "core/replay.hpp"
#include "core/screen_update.hpp"
#include "core/status_list.hpp"
#include "ipc/byte_stream.hpp"
#include "ipc/codec/codec.hpp"
#include "ipc/codec/shared_bytes.hpp"
#include "ipc/frame_error.hpp"
#include "ipc/protocol/records.hpp"
#include "ipc/session/core_wire.hpp"
#include "ipc/session/event_records.hpp"
#include "ipc/variant_class.hpp"

namespace marlinth::ipc::session {

// Image pixels travel in chunks of at most this many bytes (8 MiB), so that
// a chunk and its frame stay far below the frame limit.
inline constexpr uint32_t kMaxImageChunk = 0x800000;

namespace event {
struct Update {
  core::ScreenUpdate update;
  static constexpr auto fields = std::tuple{&Update::update};
  friend bool operator==(const Update&, const Update&) = default;
};
struct Copied {
  uint32_t id = 0;
  std::string text;
  std::string html;
  static constexpr auto fields = std::tuple{&Copied::id, &Copied::text, &Copied::html};
  friend bool operator==(const Copied&, const Copied&) = default;
};
struct SearchResults {
  uint32_t id = 0;
  std::vector<SearchMatch> matches;
  bool truncated = false;
  std::optional<std::string> error;  // with an error there are no matches
  static constexpr auto fields = std::tuple{&SearchResults::id, &SearchResults::matches,
                                            &SearchResults::truncated, &SearchResults::error};
  friend bool operator==(const SearchResults&, const SearchResults&) = default;
};
struct Exited {
  std::optional<int32_t> exit_code;
  static constexpr auto fields = std::tuple{&Exited::exit_code};
  friend bool operator==(const Exited&, const Exited&) = default;
};
struct WorkingDirectory {
  std::string path;
  std::optional<std::string> host_path;  // in the host's spelling, when it differs
  static constexpr auto fields = std::tuple{&WorkingDirectory::path, &WorkingDirectory::host_path};
  friend bool operator==(const WorkingDirectory&, const WorkingDirectory&) = default;
};
struct Description {
  uint32_t pid = 0;
  std::string label;
  static constexpr auto fields = std::tuple{&Description::pid, &Description::label};
  friend bool operator==(const Description&, const Description&) = default;
};
struct Blocks {
  std::vector<Block> blocks;
  static constexpr auto fields = std::tuple{&Blocks::blocks};
  friend bool operator==(const Blocks&, const Blocks&) = default;
};
// The oldest command block still kept (or the next ID when none is).
struct FirstBlock {
  uint64_t block = 0;
  static constexpr auto fields = std::tuple{&FirstBlock::block};
  friend bool operator==(const FirstBlock&, const FirstBlock&) = default;
};
struct Notifications {
  std::vector<Notification> notifications;
  bool attention = false;  // a bell rang while no client had focus
  static constexpr auto fields =
      std::tuple{&Notifications::notifications, &Notifications::attention};
  friend bool operator==(const Notifications&, const Notifications&) = default;
};
struct ShellId {
  std::string shell_id;
  static constexpr auto fields = std::tuple{&ShellId::shell_id};
  friend bool operator==(const ShellId&, const ShellId&) = default;
};
struct ReplayInfo {
  core::ReplayInfo info;
  static constexpr auto fields = std::tuple{&ReplayInfo::info};
  friend bool operator==(const ReplayInfo&, const ReplayInfo&) = default;
};
// One chunk of an image's RGBA pixels, rows top to bottom. The host's
// chunks are slices of the stored pixels themselves, shared with the image
// store, so a queued chunk costs no copy of them.
struct ImageData {
  uint64_t key = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t offset = 0;  // of this chunk; 0xFFFFFFFF from 4 GiB on
  codec::SharedBytes bytes;
  static constexpr auto fields = std::tuple{&ImageData::key, &ImageData::width, &ImageData::height,
                                            &ImageData::offset, &ImageData::bytes};
  friend bool operator==(const ImageData&, const ImageData&) = default;
};
struct Placements {
  std::vector<ImagePlacement> placements;
  static constexpr auto fields = std::tuple{&Placements::placements};
  friend bool operator==(const Placements&, const Placements&) = default;
};
struct ImagesRemoved {
  std::vector<uint64_t> keys;
  static constexpr auto fields = std::tuple{&ImagesRemoved::keys};
  friend bool operator==(const ImagesRemoved&, const ImagesRemoved&) = default;
};
struct Highlights {
  std::vector<TriggerHit> hits;
  static constexpr auto fields = std::tuple{&Highlights::hits};
  friend bool operator==(const Highlights&, const Highlights&) = default;
};
struct HighlightsRemoved {
  std::vector<core::LineRange> ranges;
  static constexpr auto fields = std::tuple{&HighlightsRemoved::ranges};
  friend bool operator==(const HighlightsRemoved&, const HighlightsRemoved&) = default;
};
struct BlockLabels {
  std::vector<BlockLabel> labels;
  static constexpr auto fields = std::tuple{&BlockLabels::labels};
  friend bool operator==(const BlockLabels&, const BlockLabels&) = default;
};
struct Running {
  std::optional<std::string> name;  // none when nothing runs in the foreground
  static constexpr auto fields = std::tuple{&Running::name};
  friend bool operator==(const Running&, const Running&) = default;
};
struct ClipboardStore {
  std::string text;
  ClipboardTarget target = ClipboardTarget::Clipboard;
  static constexpr auto fields = std::tuple{&ClipboardStore::text, &ClipboardStore::target};
  friend bool operator==(const ClipboardStore&, const ClipboardStore&) = default;
};
struct ClipboardLoad {
  uint32_t id = 0;
  ClipboardTarget target = ClipboardTarget::Clipboard;
  static constexpr auto fields = std::tuple{&ClipboardLoad::id, &ClipboardLoad::target};
  friend bool operator==(const ClipboardLoad&, const ClipboardLoad&) = default;
};
struct Progress {
  std::optional<core::ProgressReport> progress;
  static constexpr auto fields = std::tuple{&Progress::progress};
  friend bool operator==(const Progress&, const Progress&) = default;
};
struct LegacyStatus {
  std::optional<LegacyState> state;
  static constexpr auto fields = std::tuple{&LegacyStatus::state};
  friend bool operator==(const LegacyStatus&, const LegacyStatus&) = default;
};
struct Folds {
  std::vector<uint64_t> blocks;         // ascending IDs
  std::vector<core::LineRange> ranges;  // sorted by start
  static constexpr auto fields = std::tuple{&Folds::blocks, &Folds::ranges};
  friend bool operator==(const Folds&, const Folds&) = default;
};
struct Restricted {
  std::string text;
  static constexpr auto fields = std::tuple{&Restricted::text};
  friend bool operator==(const Restricted&, const Restricted&) = default;
};
struct TopStatus {
  std::optional<core::StatusSummary> status;
  static constexpr auto fields = std::tuple{&TopStatus::status};
  friend bool operator==(const TopStatus&, const TopStatus&) = default;
};
struct Statuses {
  std::vector<StatusLine> lines;
  static constexpr auto fields = std::tuple{&Statuses::lines};
  friend bool operator==(const Statuses&, const Statuses&) = default;
};
struct Problems {
  std::vector<CommandProblems> commands;
  static constexpr auto fields = std::tuple{&Problems::commands};
  friend bool operator==(const Problems&, const Problems&) = default;
};
struct SizeNotFollowed {
  bool not_followed = false;  // the terminal has another client's size
  static constexpr auto fields = std::tuple{&SizeNotFollowed::not_followed};
  friend bool operator==(const SizeNotFollowed&, const SizeNotFollowed&) = default;
};
struct Viewers {
  std::optional<std::string> from;  // the computer the session was started from
  std::vector<std::string> names;   // the other clients' names, sorted, each once
  static constexpr auto fields = std::tuple{&Viewers::from, &Viewers::names};
  friend bool operator==(const Viewers&, const Viewers&) = default;
};
struct Recording {
  std::optional<std::string> asciicast;  // none: not written, or too large
  static constexpr auto fields = std::tuple{&Recording::asciicast};
  friend bool operator==(const Recording&, const Recording&) = default;
};
struct TmuxState {
  std::optional<TmuxView> view;  // none when control mode ended
  static constexpr auto fields = std::tuple{&TmuxState::view};
  friend bool operator==(const TmuxState&, const TmuxState&) = default;
};
}  // namespace event

MARLINTH_IPC_VARIANT_CLASS(SessionEvent, event::Update, event::Copied, event::SearchResults,
                           event::Exited, event::WorkingDirectory, event::Description,
                           event::Blocks, event::FirstBlock, event::Notifications, event::ShellId,
                           event::ReplayInfo, event::ImageData, event::Placements,
                           event::ImagesRemoved, event::Highlights, event::HighlightsRemoved,
                           event::BlockLabels, event::Running, event::ClipboardStore,
                           event::ClipboardLoad, event::Progress, event::LegacyStatus, event::Folds,
                           event::Restricted, event::TopStatus, event::Statuses, event::Problems,
                           event::SizeNotFollowed, event::Viewers, event::Recording,
                           event::TmuxState);
static_assert(std::variant_size_v<SessionEvent> == 31);

}  // namespace marlinth::ipc::session

// Compiled once, in events.cpp.
namespace marlinth::ipc::codec {
MARLINTH_IPC_DECLARE_WIRE(session::SessionEvent);
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc::session {

// Whether a client at the agreed `version` may be sent the event: each kind
// has a lowest version, and LegacyStatus is only for 21 to 25 (later clients
// get TopStatus instead).
bool event_allowed(const SessionEvent& event, uint16_t version);

// The notifications as a client at `version` may see them: before 14 a
// trigger's notice is shown as a command's.
std::vector<Notification> notifications_for_version(std::vector<Notification> notifications,
                                                    uint16_t version);

void encode_session_event(codec::BodyEncoder& out, const SessionEvent& event);
// The frame body of one event, for a sender that writes it to several clients
// (`write_frame_body`). Fails only for a tmux layout nested past the codec's
// depth bound, which no peer would accept.
[[nodiscard]] std::expected<std::vector<uint8_t>, codec::CodecError> encode_session_event(
    const SessionEvent& event);
[[nodiscard]] codec::Decoded<SessionEvent> decode_session_event(codec::BodyDecoder& in);

[[nodiscard]] std::expected<SessionEvent, FrameError> read_session_event(ByteReader& reader);
// One frame, header and body in one write (TooLarge: nothing written).
[[nodiscard]] std::expected<void, FrameError> write_session_event(ByteWriter& writer,
                                                                  const SessionEvent& event);

}  // namespace marlinth::ipc::session
