/*
 * Turns the instants of a key's way through the host into samples, and the samples into a text
 * report. A key enters the pending queue in key_sent, gets its two answer instants in answer and
 * leaves in write_report, so a turn has to call answer before write_report for its keys to finish.
 * Keys leave from the front only, which keeps the samples in the order the keys were sent.
 */
#include "session/latency_tracker.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numeric>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "base/write_all.hpp"
#include "logging/log_setup.hpp"
#include "session/latency_events.hpp"
#include "session/log_targets.hpp"

namespace marlinth::session {

namespace {

constexpr double kPercentiles[] = {0.5, 0.95, 0.99};

using Duration = LatencyClock::duration;

// Instants out of order count as zero, so no part is negative and shortens the total.
Duration since(LatencyClock::time_point earlier, LatencyClock::time_point later) {
  return later > earlier ? later - earlier : Duration::zero();
}

std::string milliseconds(Duration duration) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  return fmt::format("{:.2f} ms", static_cast<double>(ns) / 1e6);
}

template <typename Part>
std::string summary_of(std::span<const KeySample> samples, Part part) {
  std::vector<Duration> durations;
  durations.reserve(samples.size());
  for (const auto& sample : samples) durations.push_back(part(sample));
  return latency_summary(std::move(durations));
}

void warn_failed(int error) {
  logging::logger(kLatencyLog)
      ->warn("writing the latency log failed: {}", base::os_error(error).chain());
}

}  // namespace

std::string latency_summary(std::vector<Duration> durations) {
  if (durations.empty()) return "none";
  std::ranges::sort(durations);
  const double last = static_cast<double>(durations.size() - 1);
  std::vector<std::string> shown;
  // The rank is rounded to the nearest index: with 100 samples `last` is 99, so p50 takes index 50
  // (from 49.5), p95 index 94 (from 94.05) and p99 index 98 (from 98.01).
  for (double percentile : kPercentiles)
    shown.push_back(milliseconds(durations[static_cast<size_t>(std::round(last * percentile))]));
  return fmt::format("p50 {}, p95 {}, p99 {}, max {}", shown[0], shown[1], shown[2],
                     milliseconds(durations.back()));
}

std::string latency_report(std::span<const KeySample> samples) {
  std::string text = fmt::format("session host, keys {}: {}\n", samples.size(),
                                 summary_of(samples, [](const KeySample& s) { return s.total(); }));
  text += fmt::format("  to the state thread: {}\n",
                      summary_of(samples, [](const KeySample& s) { return s.in; }));
  text += fmt::format("  the program's answer: {}\n",
                      summary_of(samples, [](const KeySample& s) { return s.program; }));
  text += fmt::format("  the read to the state thread: {}\n",
                      summary_of(samples, [](const KeySample& s) { return s.read; }));
  text += fmt::format("  to the update sent:  {}\n",
                      summary_of(samples, [](const KeySample& s) { return s.out; }));
  // Indices are sorted instead of the samples: the span is read-only, and the index settles ties.
  std::vector<size_t> order(samples.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Equal totals stay in finishing order.
  std::ranges::sort(order, [&](size_t a, size_t b) {
    const auto ta = samples[a].total();
    const auto tb = samples[b].total();
    return ta != tb ? ta > tb : a < b;
  });
  order.resize(std::min(order.size(), kSlowKeysReported));
  for (size_t i : order) {
    const KeySample& s = samples[i];
    text += fmt::format("  slow key {}: {} in, {} the program, {} the read, {} out\n",
                        milliseconds(s.total()), milliseconds(s.in), milliseconds(s.program),
                        milliseconds(s.read), milliseconds(s.out));
  }
  return text;
}

std::optional<LatencyTracker> LatencyTracker::from_environment() {
  auto path = latency_log_base();
  if (!path) return std::nullopt;
  return LatencyTracker(*path + ".session");
}

void LatencyTracker::key_sent(LatencyClock::time_point key_read, LatencyClock::time_point sent) {
  // A key dropped here never becomes a sample, even if its answer comes later.
  if (pending_.size() >= kMaxPendingKeys) pending_.pop_front();
  pending_.push_back({key_read, sent, std::nullopt, std::nullopt});
}

void LatencyTracker::answer(LatencyClock::time_point read, LatencyClock::time_point seen) {
  for (auto& key : pending_) {
    // The first answer stays, and output read before a key was sent can't answer it. With keys
    // sent at 1 ms and 5 ms, a read at 3 ms answers only the first.
    if (key.answer_read || key.key_sent > read) continue;
    key.answer_read = read;
    key.answer_seen = seen;
  }
}

void LatencyTracker::write_report(LatencyClock::time_point now) {
  const size_t before = samples_.size();
  // An unanswered key at the front holds back those behind it. The two answer instants are set
  // together, so checking one is enough to read both.
  while (!pending_.empty() && pending_.front().answer_read) {
    const PendingKey& key = pending_.front();
    samples_.push_back({since(key.key_read, key.key_sent), since(key.key_sent, *key.answer_read),
                        since(*key.answer_read, *key.answer_seen), since(*key.answer_seen, now)});
    // `key` refers to the front element, so the pop has to follow its last use.
    pending_.pop_front();
  }
  // Integer division tells whether a hundred was passed: 98 to 101 samples goes from 0 to 1 and
  // reports, 101 to 150 stays at 1. Several hundreds passed in one call give one report.
  if (samples_.size() / kKeysPerReport <= before / kKeysPerReport) return;
  const base::UniqueFd file(open_latency_file(report_path_));
  if (!file) return warn_failed(errno);
  if (!base::write_all(file.get(), latency_report(samples_))) warn_failed(errno);
}

}  // namespace marlinth::session
