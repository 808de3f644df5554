/*
 * Joins a pane's session as a client and keeps a local copy of its screen that tests can search.
 * The constructor connects and says hello; wait_for_text then reads events, applies each update to
 * shown_ and asks for the next. shown_ stays empty until a first update is applied and is kept
 * between waits, so a later wait begins with the screen already held.
 */
#include "pane_screen.hpp"

#include <stdexcept>
#include <variant>

#include "core/screen.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/session/events.hpp"
#include "ipc/session/requests.hpp"

namespace marlinth::cli::testing {
namespace {

ipc::Connection connect_to(ipc::SessionId pane) {
  auto instance = ipc::read_instance();
  if (!instance) throw std::runtime_error("bad instance: " + instance.error().text());
  auto endpoint = ipc::session_endpoint(*instance, pane);
  if (!endpoint) throw std::runtime_error(endpoint.error().text());
  auto connection = ipc::connect(*endpoint);
  if (!connection) throw std::runtime_error("connect: " + connection.error().text());
  if (auto agreed = ipc::say_hello(*connection, "pane-screen"); !agreed) {
    throw std::runtime_error("hello: " + agreed.error().text());
  }
  return std::move(*connection);
}

}  // namespace

PaneScreen::PaneScreen(ipc::SessionId pane) : connection_(connect_to(pane)) {}

std::string PaneScreen::text() const {
  return shown_ ? core::screen_text(shown_->screen) : std::string();
}

std::string PaneScreen::wait_for_text(std::string_view text, std::chrono::milliseconds patience) {
  // A single point in time bounds the whole wait, so a stream of unrelated events can't extend it.
  // It is cleared again before returning.
  connection_.set_deadline(ipc::Clock::now() + patience);
  while (!shown_ || this->text().find(text) == std::string::npos) {
    auto event = ipc::session::read_session_event(connection_.reader);
    if (!event) break;
    const auto* update = std::get_if<ipc::session::event::Update>(&*event);
    // Other events are skipped without a request, since only an applied update earns the next one.
    if (update == nullptr) continue;
    if (!core::apply_update(shown_, update->update)) break;
    if (!ipc::session::send_session_request(connection_.writer,
                                            ipc::session::request::RequestUpdate{})) {
      break;
    }
  }
  connection_.set_deadline(std::nullopt);
  return this->text();
}

}  // namespace marlinth::cli::testing
