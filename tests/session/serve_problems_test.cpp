// Problems found in the output of real compilers, build tools and test
// runners, run by a real bash in a served session, as a test client hears of
// them; and the client's own say over them (dismissing, turning finding off
// and on).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "session/serve_problems.hpp"
#include "session/start_program.hpp"
#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "support/env_guard.hpp"
#include "support/text_files.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;
using ipc::session::CommandProblems;

// The newest problem lists the client heard of.
std::vector<CommandProblems> latest_problems(const TestClient& client) {
  std::vector<CommandProblems> latest;
  for (const auto& e : client.events())
    if (const auto* problems = std::get_if<event::Problems>(&e)) latest = problems->commands;
  return latest;
}

// Waits until the client heard of a list whose command contains `marker`
// and that has problems; that list.
std::optional<CommandProblems> wait_for_list(TestClient& client, const std::string& marker) {
  std::optional<CommandProblems> found;
  client.wait_for([&](const ipc::session::SessionEvent& e) {
    if (!is<event::Problems>(e)) return false;
    for (const auto& list : latest_problems(client))
      if (list.command && list.command->find(marker) != std::string::npos &&
          !list.problems.empty() && !list.running)
        found = list;
    return found.has_value();
  });
  return found;
}

// The absolute path of a program on PATH, if installed.
std::optional<std::string> program_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t pos = 0; pos <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', pos), dirs.size());
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(pos, colon - pos)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    pos = colon + 1;
  }
  return std::nullopt;
}

// The session's HOME is private; toolchain managers that keep their
// toolchains under the real one (rustup) are pointed back there.
ServeOptions with_toolchains(ServeOptions options) {
  const char* home = std::getenv("HOME");
  if (!home) return options;
  for (const auto& [variable, folder] :
       {std::pair{"RUSTUP_HOME", ".rustup"}, std::pair{"CARGO_HOME", ".cargo"}}) {
    const std::filesystem::path path = std::filesystem::path(home) / folder;
    if (!std::getenv(variable) && std::filesystem::exists(path)) options.env[variable] = path;
  }
  return options;
}

struct ProblemSeen {
  std::string file_end;  // the problem's file ends with this
  uint32_t line = 0;
  uint8_t sev = 0;
  std::string msg_part;  // the message contains this
};

struct ToolCase {
  std::string name;
  std::string program;        // must be installed; "{}" in `command` is its path
  std::string python_module;  // for python3: must be importable
  std::map<std::string, std::string> files;
  std::string command;
  std::vector<ProblemSeen> expected;
};

void PrintTo(const ToolCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kBadC = "int main(void) {\n  return missing_name;\n}\n";

const std::vector<ToolCase> kToolCases = {
    {"gcc",
     "gcc",
     "",
     {{"bad.c", kBadC}},
     "{} -c bad.c -o /dev/null",
     {{"bad.c", 2, 0, "missing_name"}}},
    {"clang",
     "clang",
     "",
     {{"bad.c", kBadC}},
     "{} -c bad.c -o /dev/null",
     {{"bad.c", 2, 0, "missing_name"}}},
    {"make driving gcc",
     "make",
     "",
     {{"bad.c", kBadC}, {"Makefile", "all:\n\tgcc -c bad.c -o /dev/null\n"}},
     "{}",
     {{"bad.c", 2, 0, "missing_name"}}},
    {"python3 traceback",
     "python3",
     "",
     {{"t.py", "def f():\n    raise ValueError('bad value')\n\nf()\n"}},
     "{} t.py",
     {{"t.py", 2, 0, "ValueError: bad value"}}},
    {"pytest",
     "python3",
     "pytest",
     {{"test_x.py", "def test_x():\n    assert 1 == 2\n"}},
     "{} -m pytest -q -p no:cacheprovider test_x.py",
     {{"test_x.py", 2, 0, "AssertionError"}}},
    {"flake8", "flake8", "", {{"x.py", "import os\n"}}, "{} x.py", {{"x.py", 1, 0, "F401"}}},
    {"cmake",
     "cmake",
     "",
     {{"CMakeLists.txt", "message(FATAL_ERROR \"no way\")\n"}},
     "{} -S . -B out",
     {{"CMakeLists.txt", 1, 0, "no way"}}},
    {"rustc",
     "rustc",
     "",
     {{"bad.rs", "fn main() {\n    let x: i32 = \"s\";\n}\n"}},
     "{} bad.rs -o /dev/null",
     {{"bad.rs", 2, 0, "mismatched types (E0308)"}}},
    {"rust panic",
     "rustc",
     "",
     {{"boom.rs", "fn main() {\n    panic!(\"boom\");\n}\n"}},
     "{} boom.rs -o boom && ./boom",
     {{"boom.rs", 2, 0, "boom"}}},
    {"go build",
     "go",
     "",
     {{"go.mod", "module bad\n\ngo 1.19\n"},
      {"bad.go", "package main\n\nfunc main() {\n\tmissing_name()\n}\n"}},
     "{} build .",
     {{"bad.go", 4, 0, "undefined: missing_name"}}},
    {"go vet",
     "go",
     "",
     {{"go.mod", "module vetted\n\ngo 1.19\n"},
      {"v.go",
       "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Printf(\"%d\\n\", \"s\")\n}\n"}},
     "{} vet .",
     {{"v.go", 6, 0, "%d"}}},
};

class ServeProblems : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ServeProblems, AToolsErrorsReachTheClientAsTheCommandsProblems) {
  const ToolCase& c = GetParam();
  const auto program = c.program == "python3" && std::filesystem::exists("/usr/bin/python3")
                           ? std::optional<std::string>("/usr/bin/python3")
                           : program_on_path(c.program);
  if (!program) GTEST_SKIP() << c.program << " is not installed, so its output cannot be checked";
  if (!c.python_module.empty() &&
      std::system(("/usr/bin/python3 -c 'import " + c.python_module + "' 2>/dev/null").c_str()) !=
          0)
    GTEST_SKIP() << "python3 has no " << c.python_module;

  test_support::TempFolder folder("marlinth-problems");
  for (const auto& [name, text] : c.files) test_support::put_file(folder.path() / name, text);
  auto served = ServedSession::start(with_toolchains(integrated_bash()));
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  std::string command = c.command;
  command.replace(command.find("{}"), 2, *program);
  ASSERT_TRUE(client->type_line("cd " + folder.path().string() + " && " + command));
  const auto list = wait_for_list(*client, command);
  ASSERT_TRUE(list) << client->screen_text();
  EXPECT_NE(list->exit_code, std::optional<int32_t>(0));
  EXPECT_TRUE(list->any_output);
  for (const auto& seen : c.expected) {
    const bool found = std::ranges::any_of(list->problems, [&](const core::Problem& p) {
      return p.file.ends_with(seen.file_end) && p.line == seen.line && p.sev == seen.sev &&
             p.msg.find(seen.msg_part) != std::string::npos;
    });
    EXPECT_TRUE(found) << seen.file_end << ":" << seen.line << " " << seen.msg_part << "\n"
                       << client->screen_text();
  }
  // make's own report of the failure is not a problem in a source file.
  for (const auto& p : list->problems) EXPECT_NE(p.file, "Makefile") << p.msg;
}

INSTANTIATE_TEST_SUITE_P(Tools, ServeProblems, ::testing::ValuesIn(kToolCases),
                         test_support::CaseName());

// A command whose problems are known to come last: once they arrive, every
// command before it has been scanned.
constexpr const char* kSentinel = "printf 'sentinel.c:1:1: error: the end\\n'";

TEST(ServeProblemsGrep, GrepHitsAreProblemsOnlyWhereTheRubyPatternTakesThem) {
  test_support::TempFolder folder("marlinth-problems");
  test_support::put_file(folder.path() / "a.c", "int error = 1;\nint warning = 2;\n");
  test_support::put_file(folder.path() / "b.c", "/* error: none */\n");
  test_support::put_file(folder.path() / "a.rb", "error = 1\nputs error\n");
  test_support::put_file(folder.path() / "b.rb", "raise 'error'\n");
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  const std::string cd = "cd " + folder.path().string() + " && ";
  // Each command waits for the one before to finish: input typed ahead is
  // echoed into the running command's output, and scanned with it.
  for (const std::string grep : {"grep -n error a.c b.c", "grep -n error a.rb b.rb"}) {
    ASSERT_TRUE(client->type_line(cd + grep));
    ASSERT_TRUE(wait_for_finished(*client, cd + grep));
  }
  ASSERT_TRUE(client->type_line(kSentinel));
  ASSERT_TRUE(wait_for_list(*client, "sentinel"));
  const auto lists = latest_problems(*client);
  for (const auto& list : lists)
    EXPECT_EQ(list.command->find("b.c"), std::string::npos) << "grep over C files";
  const auto ruby = std::ranges::find_if(lists, [](const CommandProblems& list) {
    return list.command && list.command->ends_with("b.rb");
  });
  ASSERT_NE(ruby, lists.end());
  ASSERT_EQ(ruby->problems.size(), 3u);
  EXPECT_EQ(ruby->problems[0].file, "a.rb");
  EXPECT_EQ(ruby->problems[0].msg, "error = 1");
  EXPECT_EQ(ruby->problems[1].line, 2u);
  EXPECT_EQ(ruby->problems[2].file, "b.rb");
  EXPECT_EQ(ruby->problems[2].msg, "raise 'error'");
}

TEST(ServeProblemsControl, DismissingAndTurningFindingOffAndOn) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line("printf 'one.c:3:1: error: first\\n'"));
  ASSERT_TRUE(wait_for_list(*client, "one.c"));

  // A client that connects now hears of the list at once.
  auto late = TestClient::connect(served->socket_path());
  ASSERT_TRUE(late);
  ASSERT_TRUE(wait_for_list(*late, "one.c"));

  ASSERT_TRUE(client->send(request::DismissProblems{std::nullopt}));
  ASSERT_TRUE(client->wait_for([&](const ipc::session::SessionEvent& e) {
    return is<event::Problems>(e) && latest_problems(*client).empty();
  }));

  ASSERT_TRUE(client->send(request::SetFindErrors{false}));
  const std::string unseen = "printf 'two.c:3:1: error: unseen\\n'";
  ASSERT_TRUE(client->type_line(unseen));
  ASSERT_TRUE(wait_for_finished(*client, unseen));
  ASSERT_TRUE(client->send(request::SetFindErrors{true}));
  // Output from before finding came back on stays unscanned; the same text
  // printed again is found.
  ASSERT_TRUE(client->type_line("printf 'three.c:3:1: error: seen\\n'"));
  const auto three = wait_for_list(*client, "three.c");
  ASSERT_TRUE(three);
  for (const auto& list : latest_problems(*client))
    EXPECT_EQ(list.command->find("two.c"), std::string::npos);
}

// A clear from a client erases the lines the problems point at: as after the
// program's own clear, the lists lose them, and clients hear of it.
TEST(ServeProblemsControl, AClientsClearDropsTheProblemsOfTheClearedLines) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  auto other = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client && other);
  ASSERT_TRUE(client->type_line("printf 'gone.c:3:1: error: cleared\\n'"));
  ASSERT_TRUE(wait_for_list(*client, "gone.c"));
  ASSERT_TRUE(wait_for_list(*other, "gone.c"));

  ASSERT_TRUE(client->send(request::Clear{}));
  for (TestClient* heard : {&*client, &*other}) {
    const auto emptied = heard->wait_for([&](const ipc::session::SessionEvent& e) {
      return is<event::Problems>(e) &&
             std::ranges::all_of(latest_problems(*heard),
                                 [](const CommandProblems& list) { return list.problems.empty(); });
    });
    EXPECT_TRUE(emptied) << heard->screen_text();
  }
  // A client that comes after the clear hears of no problem at all.
  auto late = TestClient::connect(served->socket_path());
  ASSERT_TRUE(late);
  ASSERT_TRUE(late->wait_for(is<event::Update>));
  ASSERT_TRUE(late->send(request::Describe{}));
  ASSERT_TRUE(late->wait_for(is<event::Description>));
  for (const auto& list : latest_problems(*late)) EXPECT_TRUE(list.problems.empty());
}

TEST(ServeProblemsControl, AShellWithoutMarksCollectsUnderNoCommand) {
  ServeOptions options;  // bash --norc: no integration, no blocks
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // Without blocks the command line is scanned too: an octal escape keeps it
  // from reading as a problem itself.
  ASSERT_TRUE(client->type_line("printf 'plain.c\\0729:2: warning: no blocks\\n'"));
  const auto lists = client->wait_for([&](const ipc::session::SessionEvent& e) {
    return is<event::Problems>(e) && !latest_problems(*client).empty();
  });
  ASSERT_TRUE(lists) << client->screen_text();
  const auto latest = latest_problems(*client);
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(latest[0].block, UINT64_MAX);
  EXPECT_FALSE(latest[0].command);
  ASSERT_EQ(latest[0].problems.size(), 1u);
  EXPECT_EQ(latest[0].problems[0].file, "plain.c");
  EXPECT_EQ(latest[0].problems[0].sev, 1);
}

TEST(ServeProblemsControl, ClientsBeforeProblemsHearNothingOfThem) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  auto older = TestClient::connect(served->socket_path(), 1, 28);
  ASSERT_TRUE(client && older);
  ASSERT_TRUE(client->type_line("printf 'old.c:1:1: error: x\\n'"));
  ASSERT_TRUE(wait_for_list(*client, "old.c"));
  ASSERT_TRUE(older->wait_for_text("old.c:1:1: error: x\n"));
  for (const auto& e : older->events()) EXPECT_FALSE(is<event::Problems>(e));
}

// A client whose queue is full when the problems change is owed them: it
// gets the lists as they are then once it has room, not never.
TEST(ServeProblemsQueue, AClientWithAFullQueueGetsTheListsLater) {
  TempDir home;
  StartOptions options = start_options({10, 40, 0, 0});
  options.command.program = "/bin/sh";
  options.command.cwd = home.path().string();
  auto started = start_program(std::move(options));
  ASSERT_TRUE(started) << started.error().chain();
  SessionState session(vt::VtTerminal(started->size, {}), std::move(*started));
  ServeState serve(session, {}, std::nullopt);
  auto [sender, receiver] = base::bounded_channel<ipc::session::SessionEvent>(kClientQueueEvents);
  auto& client =
      serve.clients
          .insert_or_assign(
              ClientId{1},
              ClientState(ClientLink{std::move(sender), std::make_shared<std::atomic<bool>>(false)},
                          36))
          .first->second;
  while (offer(client.link.sender, event::ShellId{"filler"}) == Offered::Queued) {
  }

  CommandProblems first;
  first.block = 4;
  first.problems.push_back({0, "a.c", 1, std::nullopt, "first", 9});
  session.problems.lists = {first};
  session.problems.changed = true;
  broadcast_problems(serve);
  EXPECT_TRUE(client.owed.problems);

  CommandProblems second = first;
  second.block = 5;
  session.problems.lists.push_back(second);
  while (receiver.try_receive()) {
  }
  broadcast_problems(serve);
  EXPECT_FALSE(client.owed.problems);
  auto got = receiver.try_receive();
  ASSERT_TRUE(got);
  const auto* problems = std::get_if<event::Problems>(&*got);
  ASSERT_TRUE(problems);
  EXPECT_EQ(problems->commands.size(), 2u);
  EXPECT_FALSE(receiver.try_receive());  // once is enough
}

}  // namespace
}  // namespace marlinth::session::testing
