// Statuses and notifications set from outside the program: the real
// `marlinth` client run in the pane (as a script or an agent's hook runs it)
// reaches the session host, and every attached client sees the change.

#include <gtest/gtest.h>

#include <functional>
#include <variant>

#include "session_client_support.hpp"
#include "support/case_name.hpp"

namespace marlinth::session::testing {
namespace {

using test_support::PrintTo;

namespace event = ipc::session::event;
namespace request = ipc::session::request;
using ipc::session::SessionEvent;

const request::Key kKeyA{{core::key::Character{"a"}, core::key::Character{"a"}, std::nullopt, 0,
                          core::KeyState::Pressed, core::KeyLocation::Standard, std::nullopt}};

// Typed into the pane, or a key pressed in it.
using Action = std::variant<std::string, request::Key>;

struct Step {
  Action action;
  std::function<bool(const SessionEvent&)> expected;
};

struct ClientStatusCase {
  const char* name;
  uint16_t protocol;  // the newest the test client offers
  std::vector<Step> steps;
};

std::string cli(const std::string& args) {
  return "\"$MARLINTH_CLI\" " + args;
}

std::function<bool(const SessionEvent&)> top_status_is(std::optional<core::ProgramState> state) {
  return [=](const SessionEvent& seen) {
    const auto* top = std::get_if<event::TopStatus>(&seen);
    return top && (top->status ? std::optional(top->status->state) : std::nullopt) == state;
  };
}

std::function<bool(const SessionEvent&)> legacy_is(std::optional<ipc::session::LegacyState> state) {
  return [=](const SessionEvent& seen) {
    const auto* legacy = std::get_if<event::LegacyStatus>(&seen);
    return legacy && legacy->state == state;
  };
}

bool command_notice(const SessionEvent& seen) {
  const auto* list = std::get_if<event::Notifications>(&seen);
  if (!list || list->notifications.empty()) return false;
  const auto& newest = list->notifications.back();
  return newest.title == "Build" && newest.body == "finished" &&
         std::holds_alternative<ipc::session::notice_source::Command>(newest.source) &&
         !newest.read;
}

class ServeClientStatus : public ::testing::TestWithParam<ClientStatusCase> {};

TEST_P(ServeClientStatus, ReachesAnAttachedClient) {
  const ClientStatusCase& test = GetParam();
  ServeOptions options;
  options.env["MARLINTH_CLI"] = MARLINTH_BUILD_DIR "/src/cli/marlinth";
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path(), 1, test.protocol);
  ASSERT_TRUE(client);
  for (const Step& step : test.steps) {
    if (const auto* line = std::get_if<std::string>(&step.action))
      ASSERT_TRUE(client->type_line(*line));
    else
      ASSERT_TRUE(client->send(std::get<request::Key>(step.action)));
    ASSERT_TRUE(client->wait_for(step.expected)) << client->screen_text();
  }
  // The other kind of status event never comes to the same client.
  for (const auto& seen : client->events()) {
    if (test.protocol >= 26)
      EXPECT_FALSE(is<event::LegacyStatus>(seen));
    else
      EXPECT_FALSE(is<event::TopStatus>(seen));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ServeClientStatus,
    ::testing::Values(
        ClientStatusCase{"notify", 36, {{cli("notify --title Build finished"), command_notice}}},
        ClientStatusCase{"status_working",
                         36,
                         {{cli("status working"), top_status_is(core::ProgramState::Working)}}},
        ClientStatusCase{"status_clear",
                         36,
                         {{cli("status waiting"), top_status_is(core::ProgramState::Blocked)},
                          {cli("status clear"), top_status_is(std::nullopt)}}},
        ClientStatusCase{"status_at_protocol_21",
                         21,
                         {{cli("status working"), legacy_is(ipc::session::LegacyState::Working)},
                          {cli("status clear"), legacy_is(std::nullopt)}}},
        // Typing the command is text, which leaves a finished status; a key
        // pressed in the pane removes it.
        ClientStatusCase{"done_then_typing",
                         36,
                         {{cli("status done"), top_status_is(core::ProgramState::Done)},
                          {kKeyA, top_status_is(std::nullopt)}}}),
    test_support::CaseName());

}  // namespace
}  // namespace marlinth::session::testing
