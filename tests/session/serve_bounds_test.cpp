// What a client or a program can make a session host hold: the terminal's
// size and scrollback length, answers to a program that never reads them,
// and typed input waiting for such a program. Real hosts, measured from
// outside.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/settings/sections_panes.hpp"
#include "session_client_support.hpp"
#include "support/harness/process_status.hpp"
#include "support/harness/wait_for.hpp"
#include "support/text_files.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;
using test_support::kMiB;
using test_support::resident_bytes;
using test_support::wait_for;

// A host of a sanitizer build keeps freed blocks in quarantine, which would
// hide what it still uses; a small quarantine makes its memory mean that.
std::map<std::string, std::string> small_quarantine() {
  const char* given = std::getenv("ASAN_OPTIONS");
  std::string options = given ? std::string(given) + ":" : std::string();
  return {{"ASAN_OPTIONS", options + "quarantine_size_mb=8:thread_local_quarantine_size_kb=256"}};
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool shows_size(TestClient& client, uint16_t rows, uint16_t cols) {
  auto sized = [&] {
    return client.shown() && client.shown()->screen.size.rows == rows &&
           client.shown()->screen.size.cols == cols;
  };
  return sized() || client.wait_for([&](const auto&) { return sized(); }).has_value();
}

// The size the program's terminal has, as `stty size` tells it each time it
// changes: written to a file, since a screen of a million cells is more than
// a test client (under the sanitizers) takes in before the host gives up on
// it.
std::vector<std::string> size_watcher() {
  return {"/bin/sh", "-c",
          "trap 'stty size > \"$HOME/size.new\"; mv \"$HOME/size.new\" \"$HOME/size\"' WINCH; "
          "stty size > \"$HOME/size\"; while :; do sleep 0.1; done"};
}

struct SizeCase {
  const char* name;
  uint16_t rows;  // on the command line
  uint16_t cols;
  std::optional<base::TermSize> resize;
  uint16_t expected_rows;
  uint16_t expected_cols;
};

void PrintTo(const SizeCase& test, std::ostream* out) {
  *out << test.name;
}

class ServeSizeBound : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ServeSizeBound, TheTerminalNeverGrowsBeyondTheBound) {
  const SizeCase& test = GetParam();
  ServeOptions options;
  options.program = size_watcher();
  options.rows = test.rows;
  options.cols = test.cols;
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // As a real client does: one that never acknowledges gets only a bounded
  // number of updates, and a loaded host may spend them before the resize.
  ASSERT_TRUE(client->acknowledge_updates());
  if (test.resize) {
    ASSERT_TRUE(client->send(request::Resize{*test.resize}));
  }
  const std::string expected = fmt::format("{} {}\n", test.expected_rows, test.expected_cols);
  // Reading the updates meanwhile: a client that stops reading for long is
  // dropped, and on a loaded machine the program may take that long.
  EXPECT_TRUE(wait_for("the program's terminal size", [&] {
    (void)client->next(TestClock::now() + std::chrono::milliseconds(50));
    return file_text(served->home() / "size") == expected;
  })) << file_text(served->home() / "size");
  // The updates carry the terminal's size: that is how a client learns its
  // size was cut (looked at where the screen is small enough to take in).
  if (test.expected_rows * test.expected_cols <= 200000) {
    EXPECT_TRUE(shows_size(*client, test.expected_rows, test.expected_cols)) << host_log(*served);
  }
  // A full 1000 by 2000 screen with its alternate screen; far from the
  // gigabytes an unbounded size takes.
  EXPECT_LT(resident_bytes(served->pid()).value_or(0), 1024 * kMiB);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ServeSizeBound,
    ::testing::Values(
        SizeCase{"CommandLine", 3000, 3000, std::nullopt, 1000, 2000},
        SizeCase{"Resize", 24, 80, base::TermSize{4000, 3000, 10, 20}, 1000, 2000},
        SizeCase{"ResizeRowsOnly", 24, 80, base::TermSize{1500, 100, 0, 0}, 1000, 100},
        SizeCase{"ResizeWithinTheBound", 24, 80, base::TermSize{50, 1999, 0, 0}, 50, 1999}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServeScrollbackBound, AClientCannotAskForMoreThanTheSettingsAllow) {
  auto served = serve_script("read go; seq 1 130000; echo seq-done; exec sleep 600");
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->acknowledge_updates());
  ipc::session::TermAppearance appearance;
  appearance.scrollback = UINT32_MAX;
  ASSERT_TRUE(client->send(request::SetAppearance{appearance}));
  ASSERT_TRUE(client->type_line("go"));
  ASSERT_TRUE(client->wait_for_text("seq-done", 4 * kPatience)) << client->screen_text();
  EXPECT_EQ(client->shown()->screen.history, config::kMaxScrollback);
}

// A host's resident bytes before and after the flood its script starts
// once a client types "go" (and ends with "flood-done").
struct FloodGrowth {
  size_t before = 0;
  size_t after = 0;
};

void run_flood(const ServedSession& served, FloodGrowth& growth) {
  auto client = TestClient::connect(served.socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->acknowledge_updates());
  ASSERT_TRUE(client->wait_for(is<event::Update>));
  growth.before = resident_bytes(served.pid()).value_or(0);
  ASSERT_TRUE(client->type_line("go"));
  ASSERT_TRUE(client->wait_for_text("flood-done", 8 * kPatience)) << client->screen_text();
  growth.after = resident_bytes(served.pid()).value_or(SIZE_MAX);
}

// A program that floods the terminal with queries (here 4 million device
// attribute requests, 60 MB of answers) and never reads its input.
constexpr const char* kQueryFlood =
    "read go; stty raw -echo; yes \"$(printf '\\033[c')\" | tr -d '\\n' | head -c 12000000; "
    "echo; echo flood-done; exec sleep 600";

TEST(ServeProgramInput, AnswersAProgramNeverReadsAreDroppedBeyondTheBound) {
  auto served = serve_script(kQueryFlood, small_quarantine());
  ASSERT_TRUE(served);
  FloodGrowth growth;
  ASSERT_NO_FATAL_FAILURE(run_flood(*served, growth));
  EXPECT_LT(growth.after, growth.before + 40 * kMiB) << "from " << growth.before / kMiB << " MiB";
  // Named when answers start being dropped, not for each of the hundreds of
  // thousands dropped. The answers being written count towards the bound:
  // a large batch of them can push out the next one before the program's
  // input is full, and once that batch has drained dropping starts, and is
  // named, once more.
  const std::string log = host_log(*served);
  const size_t named = test_support::count_in(log, "terminal answers beyond 64 KiB are dropped");
  EXPECT_GE(named, 1u) << log;
  EXPECT_LE(named, 2u) << log;
}

bool refused_notice(const ipc::session::SessionEvent& seen, std::string_view title) {
  const auto* list = std::get_if<event::Notifications>(&seen);
  return list && list->notifications.size() == 1 && list->notifications[0].title == title &&
         list->notifications[0].body.find("isn't reading its input") != std::string::npos;
}

TEST(ServeProgramInput, APasteThatDoesNotFitIsRefusedWholeAndTheClientIsTold) {
  auto served = serve_script("stty raw -echo; exec sleep 600");
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->wait_for(is<event::Update>));

  // Twenty MiB wait for a program that never reads; another twenty do not
  // fit beside them, as typed text or as a paste.
  const std::string twenty(20 * kMiB, 'x');
  ASSERT_TRUE(client->send(request::Paste{twenty}));
  ASSERT_TRUE(client->send(request::Paste{twenty}));
  EXPECT_TRUE(
      client->wait_for([](const auto& seen) { return refused_notice(seen, "Paste not sent"); }));
  ASSERT_TRUE(client->send(request::Text{twenty}));
  EXPECT_TRUE(
      client->wait_for([](const auto& seen) { return refused_notice(seen, "Text not sent"); }));
  // Small input still fits.
  ASSERT_TRUE(client->send(request::Text{"ok\r"}));
  const std::string log = host_log(*served);
  EXPECT_EQ(test_support::count_in(log, "of 20971520 bytes refused"), 2u) << log;
}

// A search pattern of megabytes took the host over a hundred megabytes to
// parse, only for its compiled program to be refused; its length is refused
// before that, and the host goes on searching.
TEST(ServeSearchBound, APatternOfMegabytesIsRefusedBeforeItCosts) {
  auto served = serve_script("echo findme; exec sleep 600", small_quarantine());
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client && client->acknowledge_updates());
  ASSERT_TRUE(client->wait_for_text("findme"));
  const auto answer = [&](uint32_t id, const std::string& pattern,
                          bool regex) -> std::optional<event::SearchResults> {
    EXPECT_TRUE(client->send(request::Search{id, pattern, regex, true}));
    const auto found = client->wait_for([id](const ipc::session::SessionEvent& e) {
      const auto* results = std::get_if<event::SearchResults>(&e);
      return results && results->id == id;
    });
    if (!found) return std::nullopt;
    return std::get<event::SearchResults>(*found);
  };
  const auto peak_before = test_support::status_field(served->pid(), "VmHWM");
  ASSERT_TRUE(peak_before);

  // Character classes parse into a node each: the costliest kind of text.
  std::string classes;
  while (classes.size() < (6u << 20)) classes += "[a-z]";
  for (uint32_t id = 1; id <= 3; ++id) {
    const auto refused = answer(id, classes, id != 2);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, "the pattern is longer than 65536 bytes");
    EXPECT_TRUE(refused->matches.empty());
  }
  const auto found = answer(4, "findme", false);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->error);
  EXPECT_FALSE(found->matches.empty());

  const auto peak_after = test_support::status_field(served->pid(), "VmHWM");
  ASSERT_TRUE(peak_after);
  RecordProperty("host_peak_kib_before", std::to_string(*peak_before));
  RecordProperty("host_peak_kib_after", std::to_string(*peak_after));
  // Compiled, each pattern costs over 100 MiB; refused, the frame and a few
  // copies of the text.
  EXPECT_LT((*peak_after - *peak_before) * 1024, 64 * kMiB)
      << "from " << *peak_before / 1024 << " MiB to " << *peak_after / 1024 << " MiB";
}

struct MarkFloodCase {
  const char* name;
  const char* python;  // writes the flood to standard output
};

void PrintTo(const MarkFloodCase& test, std::ostream* out) {
  *out << test.name;
}

class ServeMarkFlood : public ::testing::TestWithParam<MarkFloodCase> {};

// Shell-integration marks a program floods the terminal with: blocks that
// never scroll out, and huge reported commands, would each keep memory for
// as long as the session lives.
TEST_P(ServeMarkFlood, TheHostStaysBounded) {
  const MarkFloodCase& test = GetParam();
  auto served = serve_script(
      fmt::format("read go; python3 -c '{}'; echo; echo flood-done; exec sleep 600", test.python),
      small_quarantine());
  ASSERT_TRUE(served);
  FloodGrowth growth;
  ASSERT_NO_FATAL_FAILURE(run_flood(*served, growth));
  // Unbounded, each case holds over 100 MiB: a block for every end, a copy
  // of every reported command.
  EXPECT_LT(growth.after, growth.before + 48 * kMiB) << "from " << growth.before / kMiB << " MiB";
  const auto peak_kib = test_support::status_field(served->pid(), "VmHWM");
  ASSERT_TRUE(peak_kib);
  RecordProperty("host_peak_kib", std::to_string(*peak_kib));
}

INSTANTIATE_TEST_SUITE_P(
    Floods, ServeMarkFlood,
    ::testing::Values(
        MarkFloodCase{
            "HalfAMillionCommandEndsOnOneLine",
            "import sys; sys.stdout.write(\"\\033]133;C\\007\\033]133;D;0\\007\" * 500000)"},
        MarkFloodCase{
            "HugeReportedCommands",
            "import sys\n"
            "url = \"a\" * (4 << 20)\n"
            "for i in range(25):\n"
            "    sys.stdout.write(\"\\033]133;A\\007$ \\033]133;B\\007x\\r\\n\"\n"
            "                     \"\\033]133;C;cmdline_url=\" + url + \"\\007out\\r\\n\"\n"
            "                     \"\\033]133;D;0\\007\")\n"
            "    sys.stdout.flush()"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marlinth::session::testing
