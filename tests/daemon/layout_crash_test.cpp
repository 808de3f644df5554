// A coordinator killed while it saves layouts as fast as a client sends them
// leaves a layout file that is whole: the last layout it confirmed, or the
// one it was writing. The next coordinator serves exactly what the file holds.

#include <signal.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "daemon/harness.hpp"
#include "daemon/layout_json.hpp"
#include "ipc/client.hpp"
#include "layout_samples.hpp"
#include "tomllib_read.hpp"
#include "wait_for.hpp"

namespace marlinth::daemon::testing {
namespace {

namespace fs = std::filesystem;
using ipc::layout::Workspace;

// 200 rounds in all, in shards that ctest runs side by side: each round
// starts a coordinator, which under the sanitizers takes a second or more.
constexpr int kShards = 8;
constexpr int kRoundsPerShard = 25;
// Kills land anywhere from before the next write starts to well after it.
constexpr std::chrono::milliseconds kLongestDelay{40};

// Saves layouts[first], layouts[first + 1], ... (cyclically) one after the
// other on one connection until the coordinator goes; `confirmed` is the
// number of the last save answered Done.
void save_until_gone(const ipc::Endpoint& endpoint, const std::array<Workspace, 3>& layouts,
                     std::atomic<int64_t>& confirmed) {
  auto client = ipc::Client::open(endpoint, "marlinth-cli");
  if (!client) return;
  for (int64_t next = confirmed.load() + 1;; ++next) {
    if (!client->send(ipc::CoordinatorRequest{ipc::request::SaveLayout{layouts[next % 3]}})) return;
    auto reply = client->receive<ipc::CoordinatorReply>(kPatience);
    if (!reply || !std::holds_alternative<ipc::reply::Done>(*reply)) return;
    confirmed = next;
  }
}

class LayoutCrash : public ::testing::TestWithParam<int> {};

TEST_P(LayoutCrash, KilledDuringSavesLeavesAConfirmedOrTheNextLayout) {
  Sandbox sandbox;
  const fs::path file = fs::path(sandbox.root()) / "state/marlinth/layout-t.toml";
  const fs::path copies = fs::path(sandbox.root()) / "copies";
  fs::create_directories(copies);
  // Three layouts in turn, so a file holding the one before the last
  // confirmed save is told apart from one holding the last.
  const std::array<Workspace, 3> layouts{test_support::grid_layout({}, 0),
                                         test_support::grid_layout({}, 1),
                                         test_support::grid_layout({}, 2)};
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, static_cast<int>(kLongestDelay.count()));

  struct Round {
    int64_t confirmed = -1;
    std::string copy;
    int served = -1;  // which layout the next coordinator served
  };
  std::vector<Round> rounds(kRoundsPerShard);
  std::atomic<int64_t> confirmed{-1};
  for (int round = 0; round <= kRoundsPerShard; ++round) {
    auto coordinator = sandbox.start_coordinator();
    const auto endpoint = sandbox.coordinator_endpoint();
    if (round > 0) {
      auto served = ask(endpoint, ipc::request::GetLayout{});
      ASSERT_TRUE(served && std::holds_alternative<ipc::reply::Layout>(*served));
      const Workspace& workspace = std::get<ipc::reply::Layout>(*served).workspace;
      for (int i = 0; i < 3; ++i) {
        if (workspace == layouts[i]) rounds[round - 1].served = i;
      }
    }
    if (round == kRoundsPerShard) break;

    const int64_t before = confirmed.load();
    std::thread saver([&] { save_until_gone(endpoint, layouts, confirmed); });
    ASSERT_TRUE(test_support::wait_for("a confirmed save", [&] { return confirmed > before; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    ASSERT_EQ(::kill(coordinator.pid(), SIGKILL), 0);
    ASSERT_EQ(coordinator.wait_exit(), 128 + SIGKILL);
    saver.join();

    rounds[round].confirmed = confirmed.load();
    rounds[round].copy = (copies / (std::to_string(round) + ".toml")).string();
    fs::copy_file(file, rounds[round].copy);
  }

  std::vector<std::string> paths;
  for (const Round& round : rounds) paths.push_back(round.copy);
  const std::vector<nlohmann::json> read = test_support::tomllib_read(paths);
  std::array<std::string, 3> expected;
  for (size_t i = 0; i < 3; ++i) expected[i] = layout_json(layouts[i]).dump();
  for (int round = 0; round < kRoundsPerShard; ++round) {
    const Round& r = rounds[round];
    const std::string held = read[round].dump();
    const bool whole = held == expected[r.confirmed % 3] || held == expected[(r.confirmed + 1) % 3];
    EXPECT_TRUE(whole) << "round " << round << " after save " << r.confirmed << ": "
                       << held.substr(0, 200);
    ASSERT_GE(r.served, 0) << "round " << round << ": the coordinator served another layout";
    EXPECT_EQ(expected[r.served], held) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, LayoutCrash, ::testing::Range(0, kShards),
                         [](const auto& info) { return "Shard" + std::to_string(info.param); });

}  // namespace
}  // namespace marlinth::daemon::testing
