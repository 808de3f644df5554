// Screen updates while output floods: a client is sent fewer screens, and
// the last one, once the flood is over, always.

#include <gtest/gtest.h>

#include <string>

#include "session_client_support.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;

// The flood's last screen is held while the flood goes on; it must still
// arrive when the flood stops, with nothing after it to wake the host.
TEST(ServePacing, FloodEndsOnTheLastScreenForEveryClient) {
  auto served = ServedSession::start(ServeOptions{});
  ASSERT_TRUE(served);
  auto asking = TestClient::connect(served->socket_path());
  auto counted = TestClient::connect(served->socket_path());
  ASSERT_TRUE(asking && counted);
  ASSERT_TRUE(asking->acknowledge_updates());
  ASSERT_TRUE(asking->wait_for(is<event::Update>));
  ASSERT_TRUE(counted->wait_for(is<event::Update>));

  // The marker is computed, so the typed line never shows it.
  ASSERT_TRUE(asking->type_line("stty -echo; seq 1 20000; echo FLOOD-$((6*7))-END"));
  for (TestClient* client : {&*asking, &*counted}) {
    ASSERT_TRUE(client->wait_for_text("FLOOD-42-END")) << client->screen_text();
    EXPECT_NE(client->screen_text().find("20000\nFLOOD-42-END"), std::string::npos)
        << client->screen_text();
  }
}

}  // namespace
}  // namespace marlinth::session::testing
