// What a program named tmux can make a session host hold: any program of
// that name may speak control mode, so a fake one (a bash script called
// tmux) announces panes too large or too many and floods them. The host
// serves what fits, refuses the rest with a logged reason, keeps serving the
// panes it took, and a stop signal still ends it in order.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ipc/session_id.hpp"
#include "session/serve_tmux_panes.hpp"
#include "session_client_support.hpp"
#include "support/harness/process_status.hpp"
#include "support/harness/wait_for.hpp"
#include "support/text_files.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;

// `tmux -CC PANES WIDTHxHEIGHT LINES`: enters control mode, announces PANES
// panes of that size (one window each), answers every command, and once each
// pane's history was asked for writes LINES lines of output to every pane,
// then says so in $HOME/flooded and goes on answering.
constexpr std::string_view kFakeTmux = R"(#!/bin/bash
panes=$2 size=$3 lines=$4
stty raw -echo
printf '\033P1000p'
number=0
reply() {
  printf '%%begin 1 %d 1\n%s%%end 1 %d 1\n' "$number" "$1" "$number"
  number=$((number + 1))
}
captured=0
while [ "$captured" -lt "$panes" ] && IFS= read -r line; do
  body=
  for ((i = 0; i < panes; i++)); do
    case $line in
      list-windows*) body+="@$i"$'\t1\t'"0000,$size,0,0,$i"$'\tw\n' ;;
      list-panes*) body+="%$i"$'\t'"@$i"$'\t1\t0,0\t0\t0\tsh\n' ;;
    esac
  done
  case $line in
    display-message*) reply $'0,0\t0\t0\n'; captured=$((captured + 1)) ;;
  esac
  reply "$body"
done
text=$(printf '%*s' 100 '' | tr ' ' x)
for ((n = 0; n < lines; n++)); do
  for ((i = 0; i < panes; i++)); do
    printf '%%output %%%d line-%d-%s\\015\\012\n' "$i" "$n" "$text"
  done
done
touch "$HOME/flooded"
while IFS= read -r line; do reply ""; done
)";

// A host of a sanitizer build keeps freed blocks in quarantine, which would
// hide what it still uses; a small quarantine makes its memory mean that.
std::map<std::string, std::string> quarantine_kept_small() {
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string options = given ? std::string(given) + ":" : std::string();
  return {{"ASAN_OPTIONS", options + "quarantine_size_mb=8:thread_local_quarantine_size_kb=256"}};
}

size_t leaves_with_sessions(const ipc::session::TmuxLayoutView& layout) {
  if (const auto* pane = std::get_if<ipc::session::tmux_layout::Pane>(&layout.node))
    return pane->session ? 1 : 0;
  size_t count = 0;
  for (const auto& child : std::get<ipc::session::tmux_layout::Split>(layout.node).children)
    count += leaves_with_sessions(child);
  return count;
}

// The panes the outer session tells clients to connect to.
size_t panes_with_sessions(const ipc::session::TmuxView& view) {
  size_t count = 0;
  for (const auto& window : view.windows) count += leaves_with_sessions(window.layout);
  return count;
}

// The session serving the first pane of a window of one pane each.
std::optional<uint64_t> first_pane_session(const ipc::session::TmuxView& view) {
  if (view.windows.empty()) return std::nullopt;
  const auto* pane = std::get_if<ipc::session::tmux_layout::Pane>(&view.windows[0].layout.node);
  return pane ? pane->session : std::nullopt;
}

size_t pane_threads(pid_t host) {
  const auto names = test_support::thread_names(host);
  return static_cast<size_t>(std::ranges::count_if(
      names, [](const std::string& name) { return name.starts_with("tmux-pane-"); }));
}

class FakeTmuxHost {
 public:
  bool start(uint32_t panes, uint16_t width, uint16_t height, int lines) {
    const auto fake = folder_.path() / "tmux";
    std::ofstream(fake) << kFakeTmux;
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    ServeOptions options;
    options.program = {fake.string(), "-CC", std::to_string(panes),
                       fmt::format("{}x{}", width, height), std::to_string(lines)};
    options.env = quarantine_kept_small();
    served = ServedSession::start(options);
    if (!served) return false;
    auto client = TestClient::connect(served->socket_path());
    if (!client) return false;
    outer.emplace(std::move(*client));
    return true;
  }

  bool flooded() const { return std::filesystem::exists(served->home() / "flooded"); }

  // Reads the outer session's events until `count` panes have sessions; the
  // first pane's session then.
  std::optional<uint64_t> wait_for_served(size_t count) {
    auto seen = outer->wait_for([count](const ipc::session::SessionEvent& e) {
      const auto* state = std::get_if<event::TmuxState>(&e);
      return state && state->view && panes_with_sessions(*state->view) == count;
    });
    if (!seen) return std::nullopt;
    return first_pane_session(*std::get<event::TmuxState>(*seen).view);
  }

  std::optional<TestClient> connect_pane(uint64_t session) const {
    return TestClient::connect((served->home() / "run" / "marlinth-test" /
                                (ipc::format_session_id(ipc::SessionId{session}) + ".sock"))
                                   .string());
  }

  std::unique_ptr<ServedSession> served;
  std::optional<TestClient> outer;

 private:
  test_support::TempFolder folder_{"marlinth-fake-tmux"};
};

struct PaneBoundCase {
  const char* name;
  uint32_t panes;  // announced
  uint16_t width;
  uint16_t height;
  int lines;            // of output for each pane
  size_t served;        // of the panes
  const char* refusal;  // the reason logged for each of the others
  bool small = false;   // a test client takes in a pane's screen
};

void PrintTo(const PaneBoundCase& test, std::ostream* out) {
  *out << test.name;
}

class TmuxPaneBounds : public ::testing::TestWithParam<PaneBoundCase> {};

TEST_P(TmuxPaneBounds, PanesPastTheBoundAreRefusedAndTheOthersGoOn) {
  const PaneBoundCase& test = GetParam();
  FakeTmuxHost host;
  ASSERT_TRUE(host.start(test.panes, test.width, test.height, test.lines));
  const auto first = host.wait_for_served(test.served);
  ASSERT_TRUE(first);
  if (test.small) {
    auto pane = host.connect_pane(*first);
    ASSERT_TRUE(pane);
    // A client that never asks for updates gets only so many: a thousand
    // lines can take more updates than that.
    ASSERT_TRUE(pane->acknowledge_updates());
    EXPECT_TRUE(pane->wait_for_text(fmt::format("line-{}-", test.lines - 1)))
        << pane->screen_text();
    // Each line takes three rows of the pane: past the history's length, the
    // history is full.
    ASSERT_TRUE(pane->shown());
    if (size_t{3} * test.lines > kTmuxPaneScrollback + test.height)
      EXPECT_EQ(pane->shown()->screen.history, kTmuxPaneScrollback);
    else
      EXPECT_LT(pane->shown()->screen.history, kTmuxPaneScrollback);
  }
  ASSERT_TRUE(
      test_support::wait_for("the fake tmux to flood its panes", [&] { return host.flooded(); }));
  const std::string log = host_log(*host.served);
  EXPECT_EQ(test_support::count_in(log, test.refusal), test.panes - test.served) << log;
  // A thread a pane's thread has just started carries that thread's name
  // until it names itself, so the count may be over for a moment, at any
  // moment (on a loaded machine the new thread may wait long for a core):
  // what counts is that it comes down to one for each served pane.
  EXPECT_TRUE(
      test_support::wait_for("one thread for each served pane",
                             [&] { return pane_threads(host.served->pid()) == test.served; }))
      << pane_threads(host.served->pid()) << " pane threads";
  const auto peak_kib = test_support::status_field(host.served->pid(), "VmHWM");
  ASSERT_TRUE(peak_kib);
  RecordProperty("host_peak_kib", std::to_string(*peak_kib));
  RecordProperty("host_threads",
                 std::to_string(test_support::thread_count(host.served->pid()).value_or(0)));
  // Unbounded, forty panes of the largest size hold gigabytes.
  EXPECT_LT(test_support::resident_bytes(host.served->pid()).value_or(0),
            size_t{1536} * test_support::kMiB);

  // A stop signal ends the host in order: no tmux pane holds it back until
  // it has to leave on its own.
  ASSERT_EQ(::kill(host.served->pid(), SIGTERM), 0);
  EXPECT_EQ(host.served->wait_exit(), 0);
  EXPECT_EQ(host_log(*host.served).find("did not end within"), std::string::npos);
}

// A little output to every pane shows the served ones go on (the largest
// are slow to scroll under the sanitizers, and many are slow to feed); one
// pane takes more than its history keeps.
constexpr size_t kLargestPanesServed =
    kMaxServedTmuxCells / (size_t{base::kMaxTermCols} * base::kMaxTermRows);

INSTANTIATE_TEST_SUITE_P(
    Panes, TmuxPaneBounds,
    ::testing::Values(PaneBoundCase{"TooLarge", 40, base::kMaxTermCols, base::kMaxTermRows, 20,
                                    kLargestPanesServed, "cells would take the served panes past"},
                      // Sizes beyond what a terminal may have count as the largest one.
                      PaneBoundCase{"BeyondTheLargestTerminal", 8, 60000, 60000, 20,
                                    kLargestPanesServed, "cells would take the served panes past"},
                      PaneBoundCase{"TooMany", kMaxServedTmuxPanes + 16, 40, 10, 20,
                                    kMaxServedTmuxPanes, "panes are served already", true},
                      PaneBoundCase{"LongHistory", 1, 40, 10, 1000, 1, "serving tmux pane", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marlinth::session::testing
