#pragma once
// The bookkeeping half of the latency log, owned by the serve loop: keys
// wait in a short ring from the moment their bytes reach the program until
// the program's answer has been taken in and shown; finished keys become
// samples, and after every hundredth a report of all samples so far is
// appended to VALUE.session (created 0600, a link there refused).
//
// A sample splits a key's time four ways: to the state thread (read from the
// client until written to the program), the program's answer, the read to
// the state thread, and to the update sent.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marlinth::session {

using LatencyClock = std::chrono::steady_clock;

// Keys waiting for an answer; a program that never answers costs no more.
inline constexpr size_t kMaxPendingKeys = 64;
inline constexpr size_t kKeysPerReport = 100;
inline constexpr size_t kSlowKeysReported = 5;

struct PendingKey {
  LatencyClock::time_point key_read;
  LatencyClock::time_point key_sent;
  std::optional<LatencyClock::time_point> answer_read;
  std::optional<LatencyClock::time_point> answer_seen;
};

// Each part is zero when its later instant is not later.
struct KeySample {
  LatencyClock::duration in{};
  LatencyClock::duration program{};
  LatencyClock::duration read{};
  LatencyClock::duration out{};
  LatencyClock::duration total() const { return in + program + read + out; }
};

// "p50 …, p95 …, p99 …, max …" in milliseconds with two decimals, or "none".
std::string latency_summary(std::vector<LatencyClock::duration> durations);

// The whole report for these samples, in finishing order.
std::string latency_report(std::span<const KeySample> samples);

class LatencyTracker {
 public:
  explicit LatencyTracker(std::string report_path) : report_path_(std::move(report_path)) {}

  // The tracker of MARLINTH_LATENCY_LOG; none when it is unset.
  static std::optional<LatencyTracker> from_environment();

  // A key's bytes were written to the program; the oldest pending key makes
  // room when the ring is full.
  void key_sent(LatencyClock::time_point key_read, LatencyClock::time_point sent);
  // The first program output read at `read` since the loop last looked was
  // taken in at `seen`: the answer of every waiting key sent by then.
  void answer(LatencyClock::time_point read, LatencyClock::time_point seen);
  // Finishes answered keys in order, after an update was queued at `now`,
  // and appends a report when the count passed a multiple of a hundred.
  void write_report(LatencyClock::time_point now);

  const std::vector<KeySample>& samples() const { return samples_; }
  const std::deque<PendingKey>& pending() const { return pending_; }

 private:
  std::string report_path_;
  std::deque<PendingKey> pending_;
  std::vector<KeySample> samples_;  // every finished key since the start
};

}  // namespace marlinth::session
