// Programs outside the system may only notify, set the status or end the
// session, unless the settings allow them more.

#include <gtest/gtest.h>

#include "session_client_support.hpp"
#include "support/case_name.hpp"

namespace marlinth::session::testing {
namespace {

using test_support::PrintTo;

namespace event = ipc::session::event;
namespace request = ipc::session::request;

struct RestrictedCase {
  const char* name;
  uint16_t version;
  bool told;  // gets SessionEvent::Restricted first
  ipc::session::SessionRequest request;
  bool host_ends;  // the request ends the session's program
};

class ServeRestricted : public ::testing::TestWithParam<RestrictedCase> {};

TEST_P(ServeRestricted, OnlyEndNotifyAndStatusAreTaken) {
  const RestrictedCase& test = GetParam();
  ServeOptions options;
  options.outside_programs = false;
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path(), 1, test.version);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->version(), test.version);
  if (test.told) {
    auto first = client->next(TestClock::now() + kPatience);
    ASSERT_TRUE(first);
    ASSERT_TRUE(is<event::Restricted>(*first));
    EXPECT_NE(std::get<event::Restricted>(*first).text.find("control.outside_programs"),
              std::string::npos);
  }
  ASSERT_TRUE(client->send(test.request));
  // The host closes the connection after what it may not do, and after End;
  // a restricted client never gets screen updates.
  while (!client->ended())
    ASSERT_TRUE(client->next(TestClock::now() + kPatience) || client->ended());
  for (const auto& seen : client->events()) EXPECT_FALSE(is<event::Update>(seen));
  if (test.host_ends) {
    EXPECT_EQ(served->wait_exit(), 0);
  } else {
    EXPECT_FALSE(served->wait_exit(std::chrono::milliseconds(500)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeRestricted,
    ::testing::Values(RestrictedCase{"key_at_23", 23, true,
                                     request::Key{{core::key::Character{"a"},
                                                   core::key::Character{"a"}, std::nullopt, 0,
                                                   core::KeyState::Pressed,
                                                   core::KeyLocation::Standard, std::nullopt}},
                                     false},
                      RestrictedCase{"describe_at_22", 22, false, request::Describe{}, false},
                      RestrictedCase{"end_at_36", 36, true, request::End{}, true}),
    test_support::CaseName());

TEST(ServeRestricted, NotifyIsTakenAndTheConnectionStays) {
  ServeOptions options;
  options.outside_programs = false;
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->send(request::Notify{"title", "body", ipc::session::notice_source::Other{}}));
  ASSERT_TRUE(client->send(request::SetStatus{core::StatusWord::Working}));
  // Only the refusal text comes; the connection stays open.
  auto first = client->next(TestClock::now() + kPatience);
  ASSERT_TRUE(first);
  EXPECT_TRUE(is<event::Restricted>(*first));
  EXPECT_FALSE(client->next(TestClock::now() + std::chrono::milliseconds(500)));
  EXPECT_FALSE(client->ended());
}

}  // namespace
}  // namespace marlinth::session::testing
