// What saving the application's layout costs: write_layout of a 1,000-pane
// layout (10 windows of 10 tabs of 10 panes in split trees) beside its floor,
// the same bytes written with one write and one fsync into a file in the same
// folder, measured in the same run; and the SaveLayout round trip through a
// running coordinator. The folder must be on the machine's disk (fsync on a
// tmpfs costs nothing): MARLINTH_BENCH_DIR names it, else /var/tmp; its file
// system is printed first. The ratio printed at the end is the figure that
// matters; the goal is at most 1.5x. Flush times on a shared disk vary, so
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true gives
// steadier figures (the ratios then use the medians).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <linux/magic.h>

#include "base/replace_file.hpp"
#include "daemon/layout/layout_toml.hpp"
#include "daemon/layout/state_files.hpp"
#include "ipc/client.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/spawn.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "layout_samples.hpp"

namespace {

namespace fs = std::filesystem;
using namespace marlinth;

// The folder every benchmark here writes in, made once.
const fs::path& bench_folder() {
  static const fs::path folder = [] {
    const char* base = std::getenv("MARLINTH_BENCH_DIR");
    std::string pattern = std::string(base && *base ? base : "/var/tmp") + "/mrn-layout-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    return fs::path(pattern);
  }();
  return folder;
}

std::string file_system_name(const fs::path& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
      return "ext2/3/4";
    case XFS_SUPER_MAGIC:
      return "xfs";
    case BTRFS_SUPER_MAGIC:
      return "btrfs";
    case TMPFS_MAGIC:
      return "tmpfs";
    case OVERLAYFS_SUPER_MAGIC:
      return "overlayfs";
    case 0x2fc12fc1:  // ZFS_SUPER_MAGIC, not in linux/magic.h
      return "zfs";
    default:
      return fmt::format("type 0x{:x}", static_cast<unsigned long>(info.f_type));
  }
}

const ipc::layout::Workspace& thousand_panes(unsigned variant) {
  static const ipc::layout::Workspace layouts[2] = {test_support::grid_layout({}, 0),
                                                    test_support::grid_layout({}, 1)};
  return layouts[variant % 2];
}

void BM_WriteLayout(benchmark::State& state) {
  const fs::path path = bench_folder() / "layout.toml";
  for (auto _ : state) {
    if (!daemon::write_layout(path, thousand_panes(0))) state.SkipWithError("write_layout failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}

// The floor: the same bytes, one write and one fsync.
void BM_WriteAndFsyncFloor(benchmark::State& state) {
  const fs::path path = bench_folder() / "floor.toml";
  const std::string bytes =
      std::string(daemon::kLayoutHeader) + daemon::layout_to_toml(thousand_panes(0)).value();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0) {
      state.SkipWithError("writing the floor file failed");
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The same bytes through the replacement write_layout uses (temporary file,
// flush, rename, flush of the folder): what the sequence costs without the
// TOML text.
void BM_ReplaceFileSameBytes(benchmark::State& state) {
  const fs::path path = bench_folder() / "replaced.toml";
  const fs::path temporary = bench_folder() / "replaced.toml.new";
  const std::string bytes =
      std::string(daemon::kLayoutHeader) + daemon::layout_to_toml(thousand_panes(0)).value();
  for (auto _ : state) {
    const base::FileWrite how{.mode = 0600, .fixed_temporary = temporary};
    if (!base::replace_file(path, bytes, how)) state.SkipWithError("replace_file failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The part of a write that is ours alone: the TOML text of the layout.
void BM_LayoutToToml(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(daemon::layout_to_toml(thousand_panes(0)));
}

// A coordinator of the instance "bench" whose runtime, state and settings
// folders lie in the bench folder; it lets this outside program save.
class Coordinator {
 public:
  Coordinator() {
    const fs::path root = bench_folder() / "sandbox";
    for (const char* sub : {"run", "state", "home", "bin"}) fs::create_directories(root / sub);
    fs::permissions(root / "run", fs::perms::owner_all);
    for (const char* program : {"src/daemon/marlinthd", "src/session/marlinth-session"})
      fs::copy_file(fs::path(MARLINTH_BUILD_DIR) / program,
                    root / "bin" / fs::path(program).filename(),
                    fs::copy_options::overwrite_existing);
    std::ofstream(root / "config.toml") << "[control]\noutside_programs = true\n";
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("MARLINTH_CONFIG", (root / "config.toml").c_str(), 1);
    ::setenv("MARLINTH_INSTANCE", "bench", 1);
    for (const char* name : {"MARLINTH_STATE_DIR", "MARLINTH_LOG_DIR", "MARLINTH_SESSION"})
      ::unsetenv(name);
    endpoint_ = ipc::endpoint_for_test((root / "run/marlinth-bench/coordinator.sock").string());

    ipc::Command command;
    command.program = (root / "bin/marlinthd").string();
    command.stdin_mode = ipc::Stdio::Null;
    command.stdout_mode = ipc::Stdio::Pipe;
    auto child = ipc::spawn_helper(command);
    if (!child) return;
    child_ = std::move(*child);
    // The coordinator says "ready" once it accepts connections.
    pollfd readable{child_.stdout_pipe.get(), POLLIN, 0};
    char line[6] = {};
    ready_ = ::poll(&readable, 1, 30'000) == 1 && ::read(child_.stdout_pipe.get(), line, 6) == 6 &&
             std::string(line, 6) == "ready\n";
  }
  ~Coordinator() {
    if (child_.pid < 0) return;
    if (auto client = ipc::Client::open(endpoint_, "marlinth-cli")) {
      (void)client->send(ipc::CoordinatorRequest{ipc::request::Stop{}});
      (void)client->receive<ipc::CoordinatorReply>(std::chrono::seconds(5));
    }
    (void)ipc::wait_child(child_);
  }
  bool ready() const { return ready_; }
  const ipc::Endpoint& endpoint() const { return endpoint_; }

 private:
  ipc::Endpoint endpoint_ = ipc::endpoint_for_test("");
  ipc::Child child_;
  bool ready_ = false;
};

// Two layouts in turn, so every save differs from the one kept and is written.
void BM_SaveLayoutRoundTrip(benchmark::State& state) {
  Coordinator coordinator;
  if (!coordinator.ready()) {
    state.SkipWithError("the coordinator did not start");
    return;
  }
  auto client = ipc::Client::open(coordinator.endpoint(), "marlinth-cli");
  if (!client) {
    state.SkipWithError("connecting to the coordinator failed");
    return;
  }
  unsigned next = 0;
  for (auto _ : state) {
    (void)client->send(ipc::CoordinatorRequest{ipc::request::SaveLayout{thousand_panes(next++)}});
    auto reply = client->receive<ipc::CoordinatorReply>(std::chrono::seconds(30));
    if (!reply || !std::holds_alternative<ipc::reply::Done>(*reply))
      state.SkipWithError("the save was not done");
  }
}

BENCHMARK(BM_LayoutToToml)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteAndFsyncFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplaceFileSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteLayout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveLayoutRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// After the table: each real time against the floor's.
class AgainstTheFloor : public benchmark::ConsoleReporter {
 public:
  // A single run's time, or with repetitions their median: a disk shared
  // with other work gives a few slow flushes that would drag a mean.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median)
        real_ms_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double floor = real_ms_["BM_WriteAndFsyncFloor"];
    if (floor <= 0) return;
    for (const char* name :
         {"BM_ReplaceFileSameBytes", "BM_WriteLayout", "BM_SaveLayoutRoundTrip"}) {
      if (real_ms_.count(name))
        std::printf("%-24s %.2fx the floor (one write and one fsync)\n", name,
                    real_ms_[name] / floor);
    }
    std::printf("goal: BM_WriteLayout at most 1.50x the floor\n");
  }

 private:
  std::map<std::string, double> real_ms_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path& folder = bench_folder();
  std::printf("writing in %s, file system %s\n", folder.c_str(), file_system_name(folder).c_str());
  AgainstTheFloor reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
