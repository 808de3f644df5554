#pragma once
// The usual console table, then lines the benchmark program prints from the
// times of the same run: ratios to a floor or to a peer measured beside ours.
//
// A benchmark's time is its single run's real time, or with repetitions
// their median: a shared machine gives a few slow runs that would drag a
// mean. Times are keyed by the benchmark's full name without the aggregate
// ("BM_FramedPingPong/64/real_time").

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace marlinth::bench {

using RunTimes = std::map<std::string, double>;

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  explicit TimesReporter(std::function<void(RunTimes&)> summary) : summary_(std::move(summary)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    summary_(times_);
  }

 private:
  std::function<void(RunTimes&)> summary_;
  RunTimes times_;
};

}  // namespace marlinth::bench
