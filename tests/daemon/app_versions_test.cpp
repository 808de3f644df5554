// What an application linked with an older protocol version is sent: Ask
// from version 8, SessionFrom from version 32, OpenProgram always. The
// application here is a bare connection whose hello offers only up to the
// version under test.

#include <gtest/gtest.h>

#include "daemon/harness.hpp"

namespace marlinth::daemon::testing {
namespace {

TEST(AppVersions, MessagesFollowTheLinkedVersion) {
  struct Case {
    uint16_t version;
    bool gets_ask;
    bool gets_session_from;
  };
  for (const Case c :
       {Case{7, false, false}, Case{8, true, false}, Case{31, true, false}, Case{32, true, true}}) {
    SCOPED_TRACE(c.version);
    Sandbox sandbox;
    auto coordinator = sandbox.start_coordinator();
    const auto endpoint = sandbox.coordinator_endpoint();
    ipc::Connection app = link_bare_app(endpoint, c.version);

    // OpenProgram reaches every version.
    auto open =
        ask(endpoint, ipc::request::OpenInApp{ipc::LaunchSpec{"/bin/cat", {}, std::nullopt}});
    ASSERT_TRUE(open && std::holds_alternative<ipc::reply::Done>(*open));
    auto message = ipc::read_app_message(app.reader);
    ASSERT_TRUE(message);
    EXPECT_TRUE(std::holds_alternative<ipc::app_message::OpenProgram>(*message));

    ipc::request::StartSessionFrom from{
        ipc::LaunchSpec{}, base::TermSize{24, 80, 9, 18}, {}, {}, "laptop"};
    auto started = ask(endpoint, from);
    ASSERT_TRUE(started && std::holds_alternative<ipc::reply::Started>(*started))
        << failure_text(started);
    if (c.gets_session_from) {
      auto report = ipc::read_app_message(app.reader);
      ASSERT_TRUE(report);
      const auto& session_from = std::get<ipc::app_message::SessionFrom>(*report);
      EXPECT_EQ(session_from.session, std::get<ipc::reply::Started>(*started).session);
      EXPECT_EQ(session_from.from, "laptop");
    }

    if (!c.gets_ask) {
      EXPECT_EQ(failure_text(ask(endpoint, ipc::request::AskApp{ipc::app_command::ListPanes{}})),
                "the open Marlinth is from an older version; quit and reopen it");
      continue;
    }
    // The next frame on the link is the Ask (no SessionFrom came before it),
    // answered here on a connection of its own.
    std::thread answer([&] {
      auto asked = ipc::read_app_message(app.reader);
      ASSERT_TRUE(asked);
      const auto& ask_message = std::get<ipc::app_message::Ask>(*asked);
      EXPECT_TRUE(std::holds_alternative<ipc::app_command::ListPanes>(ask_message.command));
      auto done =
          ask(endpoint, ipc::request::AppAnswered{ask_message.ask_id, ipc::app_answer::Panes{}});
      EXPECT_TRUE(done && std::holds_alternative<ipc::reply::Done>(*done));
    });
    auto reply = ask(endpoint, ipc::request::AskApp{ipc::app_command::ListPanes{}});
    answer.join();
    ASSERT_TRUE(reply && std::holds_alternative<ipc::reply::Answered>(*reply))
        << failure_text(reply);
    EXPECT_EQ(std::get<ipc::reply::Answered>(*reply).answer,
              ipc::AppAnswer(ipc::app_answer::Panes{}));
  }
}

}  // namespace
}  // namespace marlinth::daemon::testing
