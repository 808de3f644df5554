// The MCP framework's parts that need no process: lines cut from reads of
// any size, messages told apart, versions agreed, and the job pool's
// failures.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "ai/mcp/job_pool.hpp"
#include "ai/mcp/json_rpc.hpp"
#include "ai/mcp/line_reader.hpp"
#include "ai/mcp/protocol.hpp"
#include "wait_for.hpp"

namespace marlinth::ai::mcp {
namespace {

using namespace std::chrono_literals;

// Sends the pieces through one reader in order, so whatever it carries over from one read to the
// next shows in the result. An over-long line leaves a marker in its place, which keeps the order
// of events visible.
std::vector<std::string> lines_of(const std::vector<std::string>& pieces) {
  std::vector<std::string> lines;
  LineReader reader;
  const auto sink = [&](const LineEvent& event) {
    lines.push_back(event.kind == LineEvent::Kind::TooLong ? "<too long>"
                                                           : std::string(event.line));
  };
  for (const auto& piece : pieces) reader.feed(piece, sink);
  // In {"a\nb"} nothing follows "b" to end it, so that line can only come out here.
  reader.finish(sink);
  return lines;
}

TEST(McpLineReader, CutsLinesWhateverTheReads) {
  // One byte over the limit, the shortest line that must be refused. The last case below is the
  // other side of that edge: exactly kMaxLineBytes bytes still pass.
  const std::string too_long(kMaxLineBytes + 1, 'x');
  struct Case {
    std::string name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  };
  // In "over-long line dropped to its end" the long line spans three reads: 100 bytes, then
  // kMaxLineBytes + 1 more, then "y" and the line end. It must give one marker, not one per read,
  // and "next", which shares the last read, must still come through.
  const Case cases[] = {
      {"one read", {"a\nb\n"}, {"a", "b"}},
      {"split inside a line", {"ab", "c\nd", "\n"}, {"abc", "d"}},
      {"last line without end", {"a\nb"}, {"a", "b"}},
      {"empty lines kept", {"\n\n"}, {"", ""}},
      {"over-long line dropped to its end",
       {"ok\n", too_long.substr(0, 100), too_long, "y\nnext\n"},
       {"ok", "<too long>", "next"}},
      {"over-long at the end of input", {too_long}, {"<too long>"}},
      {"exactly the limit",
       {std::string(kMaxLineBytes, 'z'), "\n"},
       {std::string(kMaxLineBytes, 'z')}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.pieces), c.lines) << c.name;
}

TEST(McpMessages, TellsRequestsNotificationsAndAnswersApart) {
  struct Case {
    std::string line;
    // The kind's name or, for a malformed line, its error code as decimal text.
    std::string kind;
    std::string id;  // as dumped
  };
  // The 20-digit ID is above the signed 64-bit maximum but fits unsigned, and must come back digit
  // for digit. 64 nested arrays still parse and are refused only for being an array (-32600),
  // while 65 fail as a parse error (-32700). In the last case the brackets stand inside a string
  // and add nothing to the depth.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "request", "1"},
      {R"({"jsonrpc":"2.0","id":"a","method":"x","params":[]})", "request", "\"a\""},
      {R"({"jsonrpc":"2.0","id":12345678901234567890,"method":"x"})", "request",
       "12345678901234567890"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "notification", "null"},
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", "response", "null"},
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"m"}})", "response", "null"},
      {R"({"jsonrpc":"2.0","id":{},"method":"x"})", "-32600", "null"},
      {R"({"jsonrpc":"1.0","id":5,"method":"x"})", "-32600", "5"},
      {R"({"jsonrpc":"2.0","id":5,"method":7})", "-32600", "5"},
      {R"({"jsonrpc":"2.0","id":5})", "-32600", "5"},
      {"", "-32700", "null"},
      {"\"\xc3\x28\"", "-32700", "null"},
      {std::string(64, '[') + std::string(64, ']'), "-32600", "null"},
      {std::string(65, '[') + std::string(65, ']'), "-32700", "null"},
      {"[\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"]", "-32600",
       "null"},
  };
  for (const auto& c : cases) {
    const Incoming message = read_message(c.line);
    std::string kind;
    // Stays null for notifications and responses, which is why the answers with ID 3 expect
    // "null".
    Json id = nullptr;
    if (const auto* request = std::get_if<Request>(&message)) {
      kind = "request";
      id = request->id;
    } else if (std::holds_alternative<Notification>(message)) {
      kind = "notification";
    } else if (std::holds_alternative<Response>(message)) {
      kind = "response";
    } else {
      const auto& malformed = std::get<Malformed>(message);
      kind = std::to_string(static_cast<int>(malformed.error.code));
      id = malformed.id;
    }
    EXPECT_EQ(kind, c.kind) << c.line.substr(0, 80);
    EXPECT_EQ(id.dump(), c.id) << c.line.substr(0, 80);
  }
  EXPECT_EQ(result_line("a", Json::object()), "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"result\":{}}\n");
  // Program output that is no UTF-8 is still one line of JSON.
  EXPECT_EQ(result_line(1, Json{{"t", "\xff"}}),
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"t\":\"\xef\xbf\xbd\"}}\n");
}

TEST(McpProtocol, AgreesOnVersionsAsTextOrder) {
  // The near misses lie on either side of 2025-11-25 in text order: 2025-11-2 is a prefix and
  // sorts before it, 2025-11-250 extends it and sorts after. Neither counts as a match.
  const std::pair<std::string, std::string> cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-11-25", "2025-11-25"},  {"2026-07-28", "2025-11-25"},
      {"2025-11-2", "2025-11-25"},  {"2025-11-250", "2025-11-25"}, {"9", "2025-11-25"},
      {"", "2025-11-25"},
  };
  for (const auto& [asked, agreed] : cases) {
    EXPECT_EQ(agreed_version(asked, kStatelessVersion), agreed) << asked;
  }
  // A lower second argument lowers the answer too: 2099-01-01 gets 2025-03-26 here, not
  // 2025-11-25.
  EXPECT_EQ(agreed_version("2099-01-01", "2025-03-26"), "2025-03-26");
}

TEST(McpJobPool, RunsJobsAtOnceAndReportsPanics) {
  std::mutex mutex;
  std::vector<std::optional<std::string>> panics;
  // Pool threads are never joined (the server ends with _exit), so the pool
  // outlives the test.
  auto& pool = *new JobPool([&](std::optional<std::string_view> message) {
    std::lock_guard lock(mutex);
    panics.emplace_back(message ? std::optional<std::string>(*message) : std::nullopt);
  });
  std::vector<JobOutcome<int>> outcomes(3);
  std::atomic<int> done{0};
  // Each job writes only its own slot, so the vector needs no lock. The count goes up after the
  // write, so a reader that sees 3 also sees all three outcomes.
  const auto record = [&](size_t slot) {
    return [&, slot](JobOutcome<int> outcome) {
      outcomes[slot] = std::move(outcome);
      ++done;
    };
  };
  pool.run<int>([]() -> int { throw std::runtime_error("tool broke"); }, record(0));
  // An int carries no message, so this error must end at " panicked". The `-> int` is needed
  // because a lambda that only throws would deduce void.
  pool.run<int>([]() -> int { throw 42; }, record(1));
  pool.run<int>([] { return 7; }, record(2));
  ASSERT_TRUE(test_support::wait_for(
      "three jobs", [&] { return done == 3; }, 60s));
  ASSERT_FALSE(outcomes[0]);
  EXPECT_TRUE(outcomes[0].error().chain().starts_with("task ")) << outcomes[0].error().chain();
  EXPECT_TRUE(outcomes[0].error().chain().ends_with(" panicked with message tool broke"));
  ASSERT_FALSE(outcomes[1]);
  EXPECT_TRUE(outcomes[1].error().chain().ends_with(" panicked")) << outcomes[1].error().chain();
  EXPECT_EQ(outcomes[2], 7);
  std::lock_guard lock(mutex);
  // The count is read as soon as all outcomes are in, so the pool must report a panic before it
  // hands over that job's outcome.
  ASSERT_EQ(panics.size(), 2u);

  // A job waiting for another does not hold it up: each gets a thread.
  std::atomic<bool> release{false};
  std::atomic<int> finished{0};
  pool.run<int>(
      [&] {
        release.wait(false);
        return 1;
      },
      [&](JobOutcome<int>) { ++finished; });
  pool.run<int>([] { return 2; }, [&](JobOutcome<int>) { ++finished; });
  // Only the second job can have finished, as the first is still blocked. This is an EXPECT so
  // that a failure still reaches the release below; the blocked job refers to this test's locals.
  EXPECT_TRUE(test_support::wait_for(
      "the free job", [&] { return finished == 1; }, 60s));
  release = true;
  release.notify_all();
  EXPECT_TRUE(test_support::wait_for(
      "both jobs", [&] { return finished == 2; }, 60s));
}

// Whether the thread `tid` of this process is asleep: a pool thread between
// jobs sleeps only in its wait for the next.
bool asleep(pid_t tid) {
  // The line reads like "12 (name) S 1 ...". The name may itself hold spaces and parentheses, so
  // the state is looked for after the last ") ". If the thread is gone the line is empty and the
  // answer is false.
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto state = line.rfind(") ");
  return state != std::string::npos && line.compare(state + 2, 1, "S") == 0;
}

TEST(McpJobPool, JobsQueuedAtOnceFindingOneIdleThreadEachGetAThread) {
  // The server queues a waiting run and the next call back to back. An idle
  // thread that has been woken but has not yet taken its job must not count
  // for both: the second would wait for the first to end.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    auto& pool = *new JobPool(nullptr);
    std::atomic<pid_t> worker{0};
    pool.run<int>(
        [&] {
          worker = ::gettid();
          return 0;
        },
        [](JobOutcome<int>) {});
    ASSERT_TRUE(test_support::wait_for(
        "the pool's one thread to wait for work", [&] { return worker != 0 && asleep(worker); },
        60s));
    std::atomic<bool> release{false};
    std::atomic<bool> first_done{false};
    std::atomic<bool> second_done{false};
    pool.run<int>(
        [&] {
          release.wait(false);
          return 1;
        },
        [&](JobOutcome<int>) { first_done = true; });
    pool.run<int>([] { return 2; }, [&](JobOutcome<int>) { second_done = true; });
    // The result is kept and asserted only at the end of the round. Leaving here would destroy
    // `release` and the flags while the first job still uses them, so that job is released and
    // waited for first.
    const auto second_ran = test_support::wait_for(
        "the second job while the first waits", [&] { return second_done.load(); }, 60s);
    release = true;
    release.notify_all();
    ASSERT_TRUE(test_support::wait_for(
        "the first job once released", [&] { return first_done.load(); }, 60s));
    ASSERT_TRUE(second_ran);
  }
}

}  // namespace
}  // namespace marlinth::ai::mcp
