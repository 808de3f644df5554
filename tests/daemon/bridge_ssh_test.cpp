// `marlinthd bridge` as the remote command of a real ssh to a private sshd on
// 127.0.0.1: what the app sees through SSH, a coordinator started on the far
// side, a real session listed and attached, and a clean end when ssh closes.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "base/read_file.hpp"
#include "daemon/bridge_harness.hpp"
#include "ipc/client.hpp"
#include "ipc/hello.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "ipc/session/events.hpp"
#include "ipc/session/requests.hpp"
#include "ssh_server.hpp"

namespace marlinth::daemon::testing {
namespace {

using test_support::SshServer;

// The processes running `{program} bridge`.
std::vector<pid_t> bridges_of(const std::string& program) {
  std::vector<pid_t> found;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return found;
  const std::string wanted = program + std::string(1, '\0') + "bridge" + std::string(1, '\0');
  while (dirent* entry = ::readdir(proc.get())) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    // A process can exit between the listing and the read, which then fails
    // with ESRCH: it is no bridge any more.
    auto cmdline = base::read_regular_file("/proc/" + std::string(entry->d_name) + "/cmdline",
                                           wanted.size() + 1);
    if (cmdline && *cmdline == wanted) found.push_back(pid);
  }
  return found;
}

template <typename Reply>
Reply ask_as(ChannelStream& stream, const ipc::CoordinatorRequest& request) {
  EXPECT_TRUE(ipc::send_request(stream, request));
  auto reply = ipc::read_reply(stream);
  if (!reply || !std::holds_alternative<Reply>(*reply))
    throw std::runtime_error("an unexpected reply through the channel");
  return std::get<Reply>(std::move(*reply));
}

void say_hello(ChannelStream& stream) {
  ASSERT_TRUE(ipc::write_hello(stream, ipc::Hello{1, ipc::PROTOCOL_NEWEST, "marlinth-app"}));
  auto hello = ipc::read_hello_reply(stream);
  ASSERT_TRUE(hello && std::holds_alternative<ipc::HelloAccepted>(*hello));
}

TEST(BridgeOverSsh, RelaysInfoACoordinatorAndARealSessionAndEndsWithSsh) {
  Sandbox sandbox;
  test_support::IsolatedFolder ssh_folder("/tmp/mrn-ssh-XXXXXX", {});
  SshServer server(ssh_folder.root());
  if (!server.ready()) GTEST_SKIP() << "no sshd here: " << server.why_not();

  const std::string remote =
      "env MARLINTH_INSTANCE=t MARLINTH_LOG=debug MARLINTH_IDLE_EXIT_SECS=3"
      " XDG_RUNTIME_DIR=" +
      sandbox.root() + "/run XDG_STATE_HOME=" + sandbox.root() +
      "/state XDG_CONFIG_HOME=" + sandbox.root() + "/config HOME=" + sandbox.root() + "/home " +
      sandbox.bin("marlinthd") + " bridge";
  auto ssh = std::make_unique<BridgeRun>("ssh", server.ssh_args(remote));

  ssh->open(1, ipc::bridge::PlaceInfo{});
  auto opened = ssh->next(1);
  ASSERT_TRUE(opened) << ssh->error_text();
  ASSERT_EQ(opened->kind, BridgeFrameKind::Opened);
  const std::string info = ssh->next(1)->text();
  EXPECT_NE(info.find("\nplace=" + sandbox.root() + "/bin\n"), std::string::npos) << info;
  EXPECT_EQ(ssh->next(1)->kind, BridgeFrameKind::Close);

  ASSERT_FALSE(ipc::connect(sandbox.coordinator_endpoint()));
  ssh->open(2, ipc::bridge::PlaceCoordinator{});
  ASSERT_EQ(ssh->next(2)->kind, BridgeFrameKind::Opened);
  ChannelStream coordinator(*ssh, 2);
  say_hello(coordinator);
  const auto started =
      ask_as<ipc::reply::Started>(coordinator, start_request("bash", {"--norc"})).session;
  const auto listed = ask_as<ipc::reply::SessionList>(coordinator, ipc::request::ListSessions{});
  ASSERT_EQ(listed.sessions.size(), 1u);
  EXPECT_EQ(listed.sessions[0].id, started.id);

  ssh->open(3, ipc::bridge::PlaceSession{started.id});
  ASSERT_EQ(ssh->next(3)->kind, BridgeFrameKind::Opened);
  ChannelStream session(*ssh, 3);
  say_hello(session);
  ASSERT_TRUE(ipc::session::send_session_request(session, ipc::session::request::Describe{}));
  bool described = false;
  for (int events = 0; events < 1024 && !described; ++events) {
    auto event = ipc::session::read_session_event(session);
    ASSERT_TRUE(event);
    if (const auto* description = std::get_if<ipc::session::event::Description>(&*event)) {
      EXPECT_EQ(description->pid, started.pid);
      described = true;
    }
  }
  EXPECT_TRUE(described);

  // Closing ssh's input ends the remote bridge, which leaves nothing behind.
  ssh->close_input();
  EXPECT_EQ(ssh->wait_exit(), 0) << ssh->error_text();
  EXPECT_TRUE(wait_for("no bridge process to be left",
                       [&] { return bridges_of(sandbox.bin("marlinthd")).empty(); }));

  // The far coordinator leaves by itself once its session has ended.
  if (auto host = ipc::Client::open(ipc::endpoint_for_test(started.endpoint), "marlinth-cli"))
    (void)ipc::session::send_session_request(host->connection().writer,
                                             ipc::session::request::End{});
  // Watched without connecting, which would be activity: leaving, it takes
  // its endpoint with it.
  EXPECT_TRUE(wait_for("the far coordinator to leave when idle", [&] {
    return !ipc::is_socket(sandbox.coordinator_endpoint());
  })) << sandbox.log_text();
  std::ifstream log(sandbox.root() + "/state/marlinth/marlinthd-bridge-t.log");
  const std::string text(std::istreambuf_iterator<char>(log), {});
  EXPECT_NE(text.find("bridge ended"), std::string::npos) << text;
}

}  // namespace
}  // namespace marlinth::daemon::testing
