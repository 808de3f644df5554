// tmux in control mode inside a session: a real bash in a real session host
// runs `tmux -CC` against a private tmux server; the test drives tmux from
// outside with tmux's own client and talks to the outer session and to each
// pane's session as clients do.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "core/tmux_layout.hpp"
#include "ipc/session_id.hpp"
#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "tmux_support.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;
namespace action = ipc::session::tmux_action;
using ipc::session::TmuxLayoutView;
using ipc::session::TmuxView;
using test_support::PrintTo;

// The panes of a layout the session reports: number, size, serving session.
void collect_panes(const TmuxLayoutView& layout,
                   std::vector<ipc::session::tmux_layout::Pane>& out) {
  if (const auto* pane = std::get_if<ipc::session::tmux_layout::Pane>(&layout.node)) {
    out.push_back(*pane);
    return;
  }
  for (const auto& child : std::get<ipc::session::tmux_layout::Split>(layout.node).children)
    collect_panes(child, out);
}

std::vector<ipc::session::tmux_layout::Pane> view_panes(const TmuxView& view) {
  std::vector<ipc::session::tmux_layout::Pane> panes;
  for (const auto& window : view.windows) collect_panes(window.layout, panes);
  return panes;
}

std::optional<uint64_t> pane_session(const TmuxView& view, uint32_t pane) {
  for (const auto& leaf : view_panes(view))
    if (leaf.pane == pane) return leaf.session;
  return std::nullopt;
}

// The same tree as tmux's own layout text: splits, pane numbers and sizes.
bool same_layout(const TmuxLayoutView& view, const core::TmuxLayout& tmux) {
  if (const auto* pane = std::get_if<core::TmuxLayout::Pane>(&tmux.node)) {
    const auto* leaf = std::get_if<ipc::session::tmux_layout::Pane>(&view.node);
    return leaf && leaf->pane == pane->pane && leaf->width == pane->width &&
           leaf->height == pane->height;
  }
  const auto& split = std::get<core::TmuxLayout::Split>(tmux.node);
  const auto* other = std::get_if<ipc::session::tmux_layout::Split>(&view.node);
  if (!other || other->horizontal != split.horizontal || other->width != split.width ||
      other->height != split.height || other->children.size() != split.children.size())
    return false;
  for (size_t i = 0; i < split.children.size(); ++i)
    if (!same_layout(other->children[i], split.children[i])) return false;
  return true;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// How bash starts tmux: as a command of its own, or in its own place, so
// that tmux's end is the session's.
enum class TmuxLaunch { Command, InPlaceOfShell };

// A session host running bash, whose bash runs tmux in control mode on a
// private tmux server; clients on the outer session and on the panes.
class TmuxHandoverRun {
 public:
  bool start(TmuxLaunch launch = TmuxLaunch::Command) {
    ServeOptions options;
    options.env["TMUX_TMPDIR"] = tmux.folder().string();
    served_ = ServedSession::start(options);
    if (!served_) return false;
    auto client = TestClient::connect(served_->socket_path());
    if (!client) return false;
    outer.emplace(std::move(*client));
    std::string command =
        launch == TmuxLaunch::Command ? "unset TMUX; tmux" : "unset TMUX; exec tmux";
    for (const auto& arg : tmux.base_args()) command += " " + arg;
    return outer->type_line(command + " -CC new-session -x 80 -y 24") &&
           wait_for_view([](const TmuxView& view) {
             return !view_panes(view).empty() && view_panes(view)[0].session.has_value();
           });
  }

  // Reads the outer session's events until its tmux state satisfies `wanted`.
  bool wait_for_view(const std::function<bool(const TmuxView&)>& wanted) {
    if (view() && wanted(*view())) return true;
    return outer
        ->wait_for([&](const ipc::session::SessionEvent& e) {
          const auto* state = std::get_if<event::TmuxState>(&e);
          return state && state->view && wanted(*state->view);
        })
        .has_value();
  }
  bool wait_for_no_view() {
    return outer
        ->wait_for([](const ipc::session::SessionEvent& e) {
          const auto* state = std::get_if<event::TmuxState>(&e);
          return state && !state->view;
        })
        .has_value();
  }
  // The newest tmux state the outer session told.
  std::optional<TmuxView> view() const {
    const auto& events = outer->events();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (const auto* state = std::get_if<event::TmuxState>(&*it)) return state->view;
    return std::nullopt;
  }

  // The socket of the session serving `pane`, once the outer session tells it.
  std::optional<std::filesystem::path> pane_socket(uint32_t pane) {
    if (!wait_for_view([pane](const TmuxView& v) { return pane_session(v, pane).has_value(); }))
      return std::nullopt;
    const uint64_t id = *pane_session(*view(), pane);
    return served_->home() / "run" / "marlinth-test" /
           (ipc::format_session_id(ipc::SessionId{id}) + ".sock");
  }
  std::optional<TestClient> connect_pane(uint32_t pane) {
    const auto path = pane_socket(pane);
    if (!path) return std::nullopt;
    return TestClient::connect(path->string());
  }

  // The session host's threads now whose name is `name`.
  size_t host_threads_named(const std::string& name) const {
    const auto tasks = std::filesystem::path("/proc") / std::to_string(served_->pid()) / "task";
    std::error_code error;
    size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::string comm;
      std::getline(std::ifstream(task.path() / "comm"), comm);
      count += comm == name ? 1 : 0;
    }
    return count;
  }

  std::string tmux_out(const std::vector<std::string>& args) const {
    return tmux.run(args).value_or("<tmux failed>");
  }

  pid_t host_pid() const { return served_->pid(); }
  std::optional<int> wait_host_exit() { return served_->wait_exit(); }
  // The host's runtime folder: its sockets and the locks beside them.
  std::filesystem::path runtime_dir() const { return served_->home() / "run" / "marlinth-test"; }

  TmuxServer tmux;
  std::optional<TestClient> outer;

 private:
  std::unique_ptr<ServedSession> served_;
};

bool exited_with_zero(TestClient& client) {
  auto exited = client.wait_for(is<event::Exited>);
  return exited && std::get<event::Exited>(*exited).exit_code == 0;
}

TEST(TmuxHandover, APaneIsServedWithTmuxsScreenAndTakesKeys) {
  TmuxHandoverRun run;
  ASSERT_TRUE(run.start());
  auto pane = run.connect_pane(0);
  ASSERT_TRUE(pane);
  ASSERT_TRUE(run.tmux.run({"send-keys", "-t", "%0", "echo from-tmux-$((6*7))", "Enter"}));
  EXPECT_TRUE(pane->wait_for_text("from-tmux-42")) << pane->screen_text();

  ASSERT_TRUE(pane->type_line("echo typed-$((2*3))x"));
  EXPECT_TRUE(test_support::wait_for("the typed command's output in tmux", [&] {
    return run.tmux_out({"capture-pane", "-p", "-t", "%0"}).find("typed-6x") != std::string::npos;
  }));
  // Once quiet, the pane session shows tmux's lines, in tmux's order.
  auto text_lines = [](const std::string& text) {
    auto lines = lines_of(text);
    std::erase(lines, "");
    return lines;
  };
  EXPECT_TRUE(test_support::wait_for(
      "the pane session to show tmux's screen",
      [&] {
        while (pane->next(TestClock::now() + std::chrono::milliseconds(100))) {
        }
        return text_lines(pane->screen_text()) ==
               text_lines(run.tmux_out({"capture-pane", "-p", "-t", "%0"}));
      }))
      << pane->screen_text() << "\n----\n"
      << run.tmux_out({"capture-pane", "-p", "-t", "%0"});
}

TEST(TmuxHandover, QueriesInAPaneAreAnsweredByTmuxAlone) {
  TmuxHandoverRun run;
  ASSERT_TRUE(run.start());
  auto pane = run.connect_pane(0);
  ASSERT_TRUE(pane);
  // A device-attributes query: the shell reads tmux's answer; a second one
  // (from the pane's session) would wait behind it.
  ASSERT_TRUE(run.tmux.run({"send-keys", "-t", "%0",
                            "printf '\\033[c'; read -rsd c first; read -rsd c -t 2 second; "
                            "echo answers-$((${#second}+1))-end",
                            "Enter"}));
  EXPECT_TRUE(pane->wait_for_text("answers-1-end")) << pane->screen_text();
}

TEST(TmuxHandover, WindowsAndLayoutsFollowTmux) {
  TmuxHandoverRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.tmux.run({"split-window", "-h", "-t", "%0"}));
  ASSERT_TRUE(run.tmux.run({"new-window"}));
  ASSERT_TRUE(run.tmux.run({"rename-window", "-t", "@1", "second window"}));
  ASSERT_TRUE(run.wait_for_view([](const TmuxView& view) {
    return view.windows.size() == 2 && view.windows[1].name == "second window" &&
           view_panes(view).size() == 3;
  })) << run.tmux_out({"list-windows"});
  const auto layouts = lines_of(run.tmux_out({"list-windows", "-F", "#{window_layout}"}));
  ASSERT_EQ(layouts.size(), 2u);
  EXPECT_TRUE(run.wait_for_view([&](const TmuxView& view) {
    if (view.windows.size() != layouts.size()) return false;
    for (size_t i = 0; i < layouts.size(); ++i) {
      auto parsed = core::parse_window_layout(layouts[i]);
      if (!parsed || !same_layout(view.windows[i].layout, *parsed)) return false;
    }
    return true;
  }));
  // The new panes are sessions of their own.
  auto right = run.connect_pane(1);
  ASSERT_TRUE(right);
  ASSERT_TRUE(run.tmux.run({"send-keys", "-t", "%1", "echo right-$((3+4))", "Enter"}));
  EXPECT_TRUE(right->wait_for_text("right-7")) << right->screen_text();
}

TEST(TmuxHandover, AKilledPaneEndsItsSessionWithExitCodeZeroAndLeavesNothingBehind) {
  TmuxHandoverRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.tmux.run({"split-window", "-v", "-t", "%0"}));
  const auto socket = run.pane_socket(1);
  ASSERT_TRUE(socket);
  auto lower = TestClient::connect(socket->string());
  ASSERT_TRUE(lower);
  ASSERT_TRUE(run.tmux.run({"kill-pane", "-t", "%1"}));
  EXPECT_TRUE(exited_with_zero(*lower));
  EXPECT_TRUE(run.wait_for_view([](const TmuxView& view) { return view_panes(view).size() == 1; }));
  // The pane's session stops listening: its socket and its threads go.
  lower.reset();
  EXPECT_TRUE(test_support::wait_for("the pane's socket to go",
                                     [&] { return !std::filesystem::exists(*socket); }));
  // Left: the outer session's and pane 0's.
  const auto pane_threads_gone = [&] {
    return run.host_threads_named("tmux-pane-1") == 0 && run.host_threads_named("acceptor") == 2 &&
           run.host_threads_named("tmux-keys") == 1;
  };
  EXPECT_TRUE(test_support::wait_for("the pane's threads to end", pane_threads_gone))
      << run.host_threads_named("acceptor") << " acceptors, " << run.host_threads_named("tmux-keys")
      << " key threads";
}

// The names of the socket and lock files in `dir`.
std::vector<std::string> sockets_and_locks(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const auto extension = entry.path().extension();
    if (extension == ".sock" || extension == ".lock") names.push_back(entry.path().filename());
  }
  std::ranges::sort(names);
  return names;
}

// Whether a process holds the lock of this lock file: ours conflicts with it.
bool lock_held(const std::filesystem::path& lock) {
  base::UniqueFd file(::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  return file && ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

struct HostEndCase {
  std::string name;
  TmuxLaunch launch;
  std::function<bool(TmuxHandoverRun&)> end;
};

class TmuxHostEnd : public ::testing::TestWithParam<HostEndCase> {};

TEST_P(TmuxHostEnd, LeavesNoSocketOrLockOfItsOwnOrItsPanes) {
  TmuxHandoverRun run;
  ASSERT_TRUE(run.start(GetParam().launch));
  constexpr size_t kPanes = 6;
  for (size_t window = 1; window < kPanes; ++window) ASSERT_TRUE(run.tmux.run({"new-window"}));
  // Each pane with a client, as panes shown in an application have: its
  // session then takes its time to say goodbye.
  std::vector<TestClient> clients;
  for (uint32_t pane = 0; pane < kPanes; ++pane) {
    auto client = run.connect_pane(pane);
    ASSERT_TRUE(client) << "pane %" << pane;
    clients.push_back(std::move(*client));
  }
  // Each socket with its lock beside it, held while the host serves there.
  const auto files = sockets_and_locks(run.runtime_dir());
  EXPECT_EQ(files.size(), 2 * (kPanes + 1)) << ::testing::PrintToString(files);
  for (const auto& name : files) {
    const auto path = run.runtime_dir() / name;
    if (path.extension() != ".sock") continue;
    EXPECT_TRUE(lock_held(std::filesystem::path(path).replace_extension(".lock"))) << name;
  }

  ASSERT_TRUE(GetParam().end(run));
  ASSERT_TRUE(run.wait_host_exit());
  EXPECT_EQ(sockets_and_locks(run.runtime_dir()), std::vector<std::string>{});
}

bool signal_host(TmuxHandoverRun& run, int signal) {
  return ::kill(run.host_pid(), signal) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TmuxHostEnd,
    ::testing::Values(HostEndCase{"ProgramExits", TmuxLaunch::InPlaceOfShell,
                                  [](TmuxHandoverRun& run) {
                                    return run.tmux.run({"detach-client", "-s", "0"}).has_value();
                                  }},
                      HostEndCase{"Sigterm", TmuxLaunch::Command,
                                  [](TmuxHandoverRun& run) { return signal_host(run, SIGTERM); }},
                      HostEndCase{"Sigint", TmuxLaunch::Command,
                                  [](TmuxHandoverRun& run) { return signal_host(run, SIGINT); }},
                      HostEndCase{"Sighup", TmuxLaunch::Command,
                                  [](TmuxHandoverRun& run) { return signal_host(run, SIGHUP); }}),
    test_support::CaseName{});

struct TmuxEndCase {
  std::string name;
  std::vector<std::string> command;  // run by tmux's own client
};

class TmuxEnd : public ::testing::TestWithParam<TmuxEndCase> {};

TEST_P(TmuxEnd, PanesEndWithCodeZeroAndTheShellShowsAgain) {
  TmuxHandoverRun run;
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.tmux.run({"split-window", "-t", "%0"}));
  auto first = run.connect_pane(0);
  auto second = run.connect_pane(1);
  ASSERT_TRUE(first && second);
  (void)run.tmux.run(GetParam().command);
  EXPECT_TRUE(exited_with_zero(*first));
  EXPECT_TRUE(exited_with_zero(*second));
  EXPECT_TRUE(run.wait_for_no_view());
  ASSERT_TRUE(run.outer->type_line("echo back-$((5*5))"));
  EXPECT_TRUE(run.outer->wait_for_text("back-25")) << run.outer->screen_text();
}

INSTANTIATE_TEST_SUITE_P(Ends, TmuxEnd,
                         ::testing::Values(TmuxEndCase{"KillServer", {"kill-server"}},
                                           TmuxEndCase{"Detach", {"detach-client", "-s", "0"}}),
                         test_support::CaseName{});

TEST(TmuxHandover, AKilledTmuxClientLeavesTheShellItsPrompt) {
  TmuxHandoverRun run;
  ASSERT_TRUE(run.start());
  auto pane = run.connect_pane(0);
  ASSERT_TRUE(pane);
  const auto pids = lines_of(run.tmux_out({"list-clients", "-F", "#{client_pid}"}));
  ASSERT_EQ(pids.size(), 1u);
  // A capture asked for just before, so tmux may die in the middle of a reply.
  ASSERT_TRUE(run.outer->send(request::Tmux{action::SplitPane{0, true}}));
  ASSERT_EQ(::kill(std::stoi(pids[0]), SIGKILL), 0);
  EXPECT_TRUE(exited_with_zero(*pane));
  EXPECT_TRUE(run.wait_for_no_view());
  ASSERT_TRUE(run.outer->type_line("echo after-kill-$((3*3))"));
  EXPECT_TRUE(run.outer->wait_for_text("after-kill-9")) << run.outer->screen_text();
}

// tmux's server reads the control client's terminal itself and learns of
// the client's death only later: a server held stopped keeps the terminal
// open, and what is typed meanwhile waits for the shell instead of reaching
// tmux.
TEST(TmuxHandover, TypedInputWaitsUntilTmuxsServerLetsGoOfTheTerminal) {
  TmuxHandoverRun run;
  ASSERT_TRUE(run.start());
  const auto clients = lines_of(run.tmux_out({"list-clients", "-F", "#{client_pid}"}));
  const auto servers = lines_of(run.tmux_out({"display-message", "-p", "#{pid}"}));
  ASSERT_EQ(clients.size(), 1u);
  ASSERT_EQ(servers.size(), 1u);
  const pid_t server = std::stoi(servers[0]);
  // No assertion may leave the server stopped: ending it would wait forever.
  ASSERT_EQ(::kill(server, SIGSTOP), 0);
  EXPECT_EQ(::kill(std::stoi(clients[0]), SIGKILL), 0);
  EXPECT_TRUE(run.wait_for_no_view());
  EXPECT_TRUE(run.outer->type_line("echo held-$((2*4))"));
  EXPECT_FALSE(run.outer->wait_for_text("held-8", std::chrono::milliseconds(500)))
      << run.outer->screen_text();
  ASSERT_EQ(::kill(server, SIGCONT), 0);
  EXPECT_TRUE(run.outer->wait_for_text("held-8")) << run.outer->screen_text();
}

struct TmuxActionCase {
  std::string name;
  std::function<ipc::session::TmuxAction()> action;
  std::vector<std::string> check;                // asked of tmux afterwards
  std::function<bool(const std::string&)> done;  // tmux's answer shows the action
};

class TmuxActions : public ::testing::TestWithParam<TmuxActionCase> {};

TEST_P(TmuxActions, ReachTmux) {
  TmuxHandoverRun run;
  ASSERT_TRUE(run.start());
  // Two panes, %0 above %1, so closing and selecting have something to act on.
  ASSERT_TRUE(run.tmux.run({"split-window", "-v", "-t", "%0"}));
  ASSERT_TRUE(run.wait_for_view([](const TmuxView& view) { return view_panes(view).size() == 2; }));
  ASSERT_TRUE(run.outer->send(request::Tmux{GetParam().action()}));
  EXPECT_TRUE(test_support::wait_for("tmux to show the action's effect", [&] {
    return GetParam().done(run.tmux_out(GetParam().check));
  })) << run.tmux_out(GetParam().check);
}

std::function<bool(const std::string&)> answers(std::string expected) {
  return [expected](const std::string& out) { return out == expected; };
}

INSTANTIATE_TEST_SUITE_P(
    Actions, TmuxActions,
    ::testing::Values(
        // Beside %0 the new pane is not at the window's left edge; below it, it would be.
        TmuxActionCase{
            "SplitBeside",
            [] {
              return action::SplitPane{0, true};
            },
            {"list-panes", "-a", "-F", "#{pane_id}:#{pane_at_left}"},
            [](const std::string& out) { return out.find("%2:0\n") != std::string::npos; }},
        TmuxActionCase{"ClosePane",
                       [] { return action::KillPane{1}; },
                       {"list-panes", "-a", "-F", "#{pane_id}"},
                       answers("%0\n")},
        TmuxActionCase{"SelectPane",
                       [] { return action::FocusPane{0}; },
                       {"list-panes", "-a", "-F", "#{pane_id}:#{pane_active}"},
                       answers("%0:1\n%1:0\n")},
        TmuxActionCase{"ResizeClient",
                       [] {
                         return action::ResizeClient{100, 30};
                       },
                       {"list-clients", "-F", "#{client_width}"},
                       answers("100\n")},
        TmuxActionCase{"NewWindow",
                       [] { return action::NewWindow{}; },
                       {"list-windows", "-F", "#{window_id}"},
                       answers("@0\n@1\n")}),
    test_support::CaseName{});

TEST(TmuxHandover, ActionsOutsideControlModeDoNothing) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->send(request::Tmux{action::NewWindow{}}));
  ASSERT_TRUE(client->type_line("echo still-$((4*4))"));
  EXPECT_TRUE(client->wait_for_text("still-16"));
  EXPECT_EQ(client->screen_text().find("new-window"), std::string::npos) << client->screen_text();
}

TEST(TmuxHandover, TheStartSequenceInAFileShowsAsText) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  const auto file = served->home() / "looks-like-tmux";
  std::ofstream(file) << "\x1bP1000p%begin 1 1 1\n%output %0 fake-pane-text\n\x1b\\\n"
                         "after-the-sequence\n";
  ASSERT_TRUE(client->type_line("cat " + file.string() + "; echo done-$((8*8))"));
  EXPECT_TRUE(client->wait_for_text("done-64")) << client->screen_text();
  EXPECT_TRUE(client->wait_for_text("after-the-sequence")) << client->screen_text();
  const std::string screen = client->screen_text();
  EXPECT_EQ(screen.find("list-windows"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("command not found"), std::string::npos) << screen;
  for (const auto& e : client->events()) EXPECT_FALSE(is<event::TmuxState>(e));
}

}  // namespace
}  // namespace marlinth::session::testing
