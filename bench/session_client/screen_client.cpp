/*
 * Keeps a local copy of a session's screen, fed by the host's events, which are read one at a time
 * on the caller's thread. Opening connects, says hello and sends the view size, in that order.
 * Every wait then loops over read_event, which applies updates, adds up image bytes and stores the
 * replay description in members that the waits test. Events of each kind are handled whichever
 * wait is running, so a wait for text also moves the image state on. Between waits nothing is
 * read, and pending events are left for the next one.
 */
#include "screen_client.hpp"

#include <variant>

#include "ipc/hello.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/session/events.hpp"

namespace marlinth::bench {
namespace {

// A host takes requests as fast as its receiver thread reads them; a write
// blocked this long means the host is stuck, not busy.
constexpr auto kSendPatience = std::chrono::seconds(30);

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator lacks its text; the return
// after it covers values outside the enum.
std::string_view describe(ClientError error) {
  switch (error) {
    case ClientError::NoInstance:
      return "MARLINTH_INSTANCE is not an instance name";
    case ClientError::NoEndpoint:
      return "no endpoint for the session";
    case ClientError::Connect:
      return "connecting to the session failed";
    case ClientError::Hello:
      return "the session refused the hello";
    case ClientError::Send:
      return "sending to the session failed";
    case ClientError::Read:
      return "reading from the session failed";
    case ClientError::SessionEnded:
      return "the session ended";
    case ClientError::BadUpdate:
      return "the session sent an update that does not apply";
    case ClientError::TimedOut:
      return "the screen did not show what was awaited in time";
  }
  return "unknown client error";
}

// Each step that fails gives its own ClientError, mostly with the lower layer's text as the cause.
// No event is read here, so screen() is still null when the client is handed out.
base::Result<ScreenClient> ScreenClient::open(ipc::SessionId session, base::TermSize size) {
  auto instance = ipc::read_instance();
  if (!instance) return std::unexpected(base::Error(ClientError::NoInstance));
  auto endpoint = ipc::session_endpoint(*instance, session);
  if (!endpoint) {
    return std::unexpected(base::Error(ClientError::NoEndpoint).because(endpoint.error().text()));
  }
  auto connection = ipc::connect(*endpoint);
  if (!connection) {
    return std::unexpected(base::Error(ClientError::Connect).because(connection.error().text()));
  }
  if (auto agreed = ipc::say_hello(*connection, "session-client"); !agreed) {
    return std::unexpected(base::Error(ClientError::Hello).because(agreed.error().text()));
  }
  ScreenClient client(std::move(*connection));
  // Goes out ahead of any request the caller makes, since the client is not returned until it is
  // sent.
  if (auto sent = client.send(ipc::session::request::Resize{size}); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  return client;
}

// Sets a fresh write deadline on each call, counted from now and independent of the deadline of a
// wait that may be running. It reads no answer; that is left to the next wait.
base::Status ScreenClient::send(const ipc::session::SessionRequest& request) {
  connection_.writer.set_deadline(Clock::now() + kSendPatience);
  if (auto sent = ipc::session::send_session_request(connection_.writer, request); !sent) {
    return std::unexpected(base::Error(ClientError::Send).because(sent.error().text()));
  }
  return {};
}

// Handles exactly one event. True means an update was applied and shown_ is set; false means
// another kind of event was handled or dropped. An error ends the wait that called it.
base::Result<bool> ScreenClient::read_event(Clock::time_point deadline) {
  connection_.reader.set_deadline(deadline);
  auto event = ipc::session::read_session_event(connection_.reader);
  if (!event) {
    // A closed connection and an Exited event are reported alike, as the end of the session.
    if (event.error().kind == ipc::FrameErrorKind::Closed) {
      return std::unexpected(base::Error(ClientError::SessionEnded));
    }
    return std::unexpected(base::Error(ClientError::Read).because(event.error().text()));
  }
  if (std::holds_alternative<ipc::session::event::Exited>(*event)) {
    return std::unexpected(base::Error(ClientError::SessionEnded));
  }
  if (const auto* chunk = std::get_if<ipc::session::event::ImageData>(&*event)) {
    // A key seen for the first time starts at zero, so chunks of several images may be mixed.
    uint64_t& arrived = image_bytes_[chunk->key];
    arrived += chunk->bytes.size();
    // Complete when the sum reaches four bytes per pixel: a 100x50 image needs 20000. Widening the
    // width first makes the whole product 64-bit, so large sizes do not wrap.
    if (arrived == uint64_t{chunk->width} * chunk->height * 4) image_complete_ = true;
    return false;
  }
  if (std::holds_alternative<ipc::session::event::Placements>(*event)) {
    // A list that comes before the last chunk leaves this false; once true, it stays so until the
    // next wait_for_image.
    placed_ = placed_ || image_complete_;
    return false;
  }
  if (auto* replay = std::get_if<ipc::session::event::ReplayInfo>(&*event)) {
    replay_info_ = replay->info;
    return false;
  }
  auto* update = std::get_if<ipc::session::event::Update>(&*event);
  if (update == nullptr) return false;
  if (auto applied = core::apply_update(shown_, update->update); !applied) {
    return std::unexpected(base::Error(ClientError::BadUpdate).because(applied.error().chain()));
  }
  // Counted only after it was applied, so updates() is the number of screens really taken in.
  ++updates_;
  // Asked right away, so the host never waits on us longer than applying takes.
  if (auto asked = send(ipc::session::request::RequestUpdate{}); !asked) {
    return std::unexpected(std::move(asked.error()));
  }
  return true;
}

// The condition is tested on the current screen first and then only after an update, as other
// events leave the screen unchanged.
base::Status ScreenClient::wait_for(const Done& done, Clock::time_point deadline) {
  if (shown_ && done(shown_->screen)) return {};
  for (;;) {
    auto changed = read_event(deadline);
    if (!changed) {
      // The clock decides how a failed read is reported: at or past the deadline it is a timeout,
      // before it the read's own error is passed on.
      if (Clock::now() >= deadline) return std::unexpected(base::Error(ClientError::TimedOut));
      return std::unexpected(std::move(changed.error()));
    }
    if (*changed && done(shown_->screen)) return {};
  }
}

base::Status ScreenClient::wait_for_image(Clock::time_point deadline) {
  // Cleared so that only an image completed during this call counts. The byte counts are kept, so
  // an image that was partly received earlier can still be completed here.
  image_complete_ = false;
  placed_ = false;
  while (!placed_) {
    if (auto read = read_event(deadline); !read) {
      if (Clock::now() >= deadline) return std::unexpected(base::Error(ClientError::TimedOut));
      return std::unexpected(std::move(read.error()));
    }
  }
  return {};
}

base::Result<core::ReplayInfo> ScreenClient::replay_info(Clock::time_point deadline) {
  // Forgets an earlier description, which would otherwise end the loop below before the new answer
  // came.
  replay_info_.reset();
  // Seeking the live screen leaves the view as it is; the host answers any
  // seek with the ring's description.
  if (auto sent = send(ipc::session::request::ReplaySeek{ipc::session::replay_target::Live{}});
      !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  // Updates that arrive ahead of the answer are still applied, so the screen may be newer
  // afterwards than before the call.
  while (!replay_info_) {
    if (auto read = read_event(deadline); !read) {
      if (Clock::now() >= deadline) return std::unexpected(base::Error(ClientError::TimedOut));
      return std::unexpected(std::move(read.error()));
    }
  }
  return *replay_info_;
}

// The text must lie within a single row. An empty text is found in any row, so it holds as soon as
// the screen has one.
bool screen_shows(const core::Screen& screen, std::string_view text) {
  for (const auto& row : screen.rows) {
    if (core::row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace marlinth::bench
