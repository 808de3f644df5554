// The latency log's bookkeeping: summaries, reports after every hundredth
// finished key written to a real file, the pending ring, and the answer
// pairing. Instants are made up, so every duration is known.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "session/latency_tracker.hpp"
#include "support/text_files.hpp"

namespace marlinth::session {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using test_support::read_file;
using test_support::TempFolder;

// An hour past the clock's epoch, so even at(0) differs from a default time point.
const LatencyClock::time_point kStart{std::chrono::hours(1)};

LatencyClock::time_point at(LatencyClock::duration d) {
  return kStart + d;
}

struct SummaryCase {
  const char* name;
  std::vector<LatencyClock::duration> durations;
  std::string expected;
};

// A percentile is the sorted sample at the rounded index p * (n - 1). For two samples p50 is index
// 0.5, rounded up to 1, which gives 2 ms; for three samples p95 is index 1.9, rounded to 2, which
// gives 5 ms.
TEST(LatencySummary, Cases) {
  std::vector<LatencyClock::duration> hundred_and_one;
  // Filled from 100 down to 0, so the input has to be sorted first. With 101 values each one
  // equals its index after sorting, and p95 is simply 95 ms.
  for (int i = 100; i >= 0; --i) hundred_and_one.push_back(milliseconds(i));
  const SummaryCase cases[] = {
      {"empty", {}, "none"},
      {"one sample four times",
       {microseconds(3250)},
       "p50 3.25 ms, p95 3.25 ms, p99 3.25 ms, max 3.25 ms"},
      {"two samples: p50 rounds half up to the larger",
       {milliseconds(2), milliseconds(1)},
       "p50 2.00 ms, p95 2.00 ms, p99 2.00 ms, max 2.00 ms"},
      {"three samples",
       {milliseconds(5), milliseconds(1), milliseconds(3)},
       "p50 3.00 ms, p95 5.00 ms, p99 5.00 ms, max 5.00 ms"},
      {"101 samples out of order", hundred_and_one,
       "p50 50.00 ms, p95 95.00 ms, p99 99.00 ms, max 100.00 ms"},
      {"below a hundredth of a millisecond",
       {std::chrono::nanoseconds(4999)},
       "p50 0.00 ms, p95 0.00 ms, p99 0.00 ms, max 0.00 ms"},
      {"zero",
       {LatencyClock::duration::zero()},
       "p50 0.00 ms, p95 0.00 ms, p99 0.00 ms, max 0.00 ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(latency_summary(c.durations), c.expected) << c.name;
}

// Each line ranks its own column, so the parts need not add up to the total: the p50 values of the
// four parts are 1, 0, 0 and 0 ms, while the p50 of the whole is 2 ms. The two keys of 2 ms stay
// in the order they were given.
TEST(LatencyReport, ListsAsManySlowKeysAsThereAreSamplesLargestFirstTiesInOrder) {
  const std::vector<KeySample> samples = {
      {milliseconds(1), milliseconds(1), milliseconds(0), milliseconds(0)},  // 2 ms
      {milliseconds(4), milliseconds(0), milliseconds(0), milliseconds(1)},  // 5 ms
      {milliseconds(0), milliseconds(0), milliseconds(2), milliseconds(0)},  // 2 ms, later
  };
  EXPECT_EQ(latency_report(samples),
            "session host, keys 3: p50 2.00 ms, p95 5.00 ms, p99 5.00 ms, max 5.00 ms\n"
            "  to the state thread: p50 1.00 ms, p95 4.00 ms, p99 4.00 ms, max 4.00 ms\n"
            "  the program's answer: p50 0.00 ms, p95 1.00 ms, p99 1.00 ms, max 1.00 ms\n"
            "  the read to the state thread: p50 0.00 ms, p95 2.00 ms, p99 2.00 ms, max 2.00 ms\n"
            "  to the update sent:  p50 0.00 ms, p95 1.00 ms, p99 1.00 ms, max 1.00 ms\n"
            "  slow key 5.00 ms: 4.00 ms in, 0.00 ms the program, 0.00 ms the read, 1.00 ms out\n"
            "  slow key 2.00 ms: 1.00 ms in, 1.00 ms the program, 0.00 ms the read, 0.00 ms out\n"
            "  slow key 2.00 ms: 0.00 ms in, 0.00 ms the program, 2.00 ms the read, 0.00 ms out\n");
}

// `next` is the running time in milliseconds. Both helpers move it on, so a test can mix them and
// its instants still go forward. The members depend on their order: the path needs the folder, and
// the tracker needs the path.
class LatencyTrackerTest : public ::testing::Test {
 protected:
  // `count` keys, each answered and finished in its own pass.
  void finish_keys_one_by_one(int count) {
    // Each of the four parts lasts 1 ms here, so a key takes 4 ms in total.
    for (int i = 0; i < count; ++i) {
      tracker.key_sent(at(milliseconds(next)), at(milliseconds(next + 1)));
      tracker.answer(at(milliseconds(next + 2)), at(milliseconds(next + 3)));
      tracker.write_report(at(milliseconds(next + 4)));
      next += 10;
    }
  }
  // `count` keys pending, all answered, finished by one pass.
  void finish_keys_at_once(int count) {
    for (int i = 0; i < count; ++i)
      tracker.key_sent(at(milliseconds(next + i)), at(milliseconds(next + i + 1)));
    // Moves past the last key's sending before the answer is read; output read earlier than a key
    // was sent would not count for that key.
    next += count + 1;
    tracker.answer(at(milliseconds(next)), at(milliseconds(next + 1)));
    tracker.write_report(at(milliseconds(next + 2)));
    next += 10;
  }
  std::string report() const { return read_file(report_path); }

  TempFolder folder;
  std::filesystem::path report_path = folder.path() / "lat.session";
  LatencyTracker tracker{report_path.string()};
  int next = 0;
};

// The steps share one tracker, so their counts add up: 99, 100, 199, 263. The last pass goes from
// 199 to 263 without stopping at 200, and the one report it writes counts all 263 keys.
TEST_F(LatencyTrackerTest, ReportsWhenTheCountPassesEachHundred) {
  struct Step {
    const char* name;
    int keys;
    bool at_once;
    std::vector<std::string> first_lines;  // of every report so far
  };
  const Step steps[] = {
      {"99 keys write nothing", 99, false, {}},
      {"the 100th writes the first", 1, false, {"session host, keys 100: "}},
      {"up to 199 nothing more", 99, false, {"session host, keys 100: "}},
      {"one pass from 199 past 200 and on writes one report of all",
       64,
       true,
       {"session host, keys 100: ", "session host, keys 263: "}},
  };
  for (const auto& step : steps) {
    if (step.at_once)
      finish_keys_at_once(step.keys);
    else
      finish_keys_one_by_one(step.keys);
    std::vector<std::string> first_lines;
    // The file does not exist until the first report is written, so its absence reads as no
    // reports.
    const std::string text = std::filesystem::exists(report_path) ? report() : "";
    // Cuts out the start of each report up to its first colon and the space after it, such as
    // "session host, keys 100: ". Reports are appended, so earlier ones are found again at every
    // step.
    for (size_t at = text.find("session host"); at != std::string::npos;
         at = text.find("session host", at + 1))
      first_lines.push_back(text.substr(at, text.find(':', at) - at + 2));
    EXPECT_EQ(first_lines, step.first_lines) << step.name;
  }
  const std::string text = report();
  const auto last = text.rfind("session host");
  // "none" is the summary of an empty list, so it must not appear for any part once there are
  // samples.
  EXPECT_EQ(text.substr(last).find("none"), std::string::npos);
  size_t slow = 0;
  for (size_t at = text.find("slow key", last); at != std::string::npos;
       at = text.find("slow key", at + 1))
    ++slow;
  // With 263 samples the list of slow keys is cut at its limit, unlike in the report of three keys
  // above.
  EXPECT_EQ(slow, kSlowKeysReported);
}

// Each part is the gap between two neighbouring instants: 0 to 1 on the way in, 1 to 4 for the
// program, 4 to 10 for the read, 10 to 30 on the way out. Together they cover the whole 30 ms with
// no gap or overlap.
TEST_F(LatencyTrackerTest, SplitsEachKeysTimeFourWays) {
  tracker.key_sent(at(milliseconds(0)), at(milliseconds(1)));
  tracker.answer(at(milliseconds(4)), at(milliseconds(10)));
  tracker.write_report(at(milliseconds(30)));
  ASSERT_EQ(tracker.samples().size(), 1u);
  const KeySample& sample = tracker.samples()[0];
  EXPECT_EQ(sample.in, milliseconds(1));
  EXPECT_EQ(sample.program, milliseconds(3));
  EXPECT_EQ(sample.read, milliseconds(6));
  EXPECT_EQ(sample.out, milliseconds(20));
  EXPECT_EQ(sample.total(), milliseconds(30));
}

// The read at 4 ms comes before the sending at 5 ms, so the key stays pending and the first pass
// yields no sample. The read at 8 ms is its answer, and the program's part is 8 - 5 = 3 ms.
TEST_F(LatencyTrackerTest, OutputReadBeforeAKeyWasSentIsNotItsAnswer) {
  tracker.key_sent(at(milliseconds(0)), at(milliseconds(5)));
  tracker.answer(at(milliseconds(4)), at(milliseconds(6)));  // read before the key went
  tracker.write_report(at(milliseconds(7)));
  EXPECT_TRUE(tracker.samples().empty());
  tracker.answer(at(milliseconds(8)), at(milliseconds(9)));
  tracker.write_report(at(milliseconds(10)));
  ASSERT_EQ(tracker.samples().size(), 1u);
  EXPECT_EQ(tracker.samples()[0].program, milliseconds(3));
}

// The output read at 11 ms can only answer the first key, since the other two are sent later, at
// 20 and 30 ms. The pass finishes that one key and leaves two pending.
TEST_F(LatencyTrackerTest, AnsweredKeysWaitBehindAnUnansweredOne) {
  tracker.key_sent(at(milliseconds(0)), at(milliseconds(10)));
  tracker.answer(at(milliseconds(11)), at(milliseconds(12)));
  tracker.key_sent(at(milliseconds(0)), at(milliseconds(20)));  // never answered yet
  tracker.key_sent(at(milliseconds(0)), at(milliseconds(30)));
  tracker.write_report(at(milliseconds(31)));
  EXPECT_EQ(tracker.samples().size(), 1u);
  EXPECT_EQ(tracker.pending().size(), 2u);
}

// The loop includes its upper bound and so sends one key more than the ring holds. Key i spends i
// ms on the way in, which identifies it later: the first sample has 1 ms, so it was key 0 that was
// dropped.
TEST_F(LatencyTrackerTest, The65thPendingKeyPushesTheOldestOut) {
  for (int i = 0; i <= static_cast<int>(kMaxPendingKeys); ++i)
    tracker.key_sent(at(milliseconds(0)), at(milliseconds(i)));  // key i: i ms in
  EXPECT_EQ(tracker.pending().size(), kMaxPendingKeys);
  // One answer serves every pending key that was sent by then, so a single pass finishes them all.
  tracker.answer(at(milliseconds(100)), at(milliseconds(100)));
  tracker.write_report(at(milliseconds(100)));
  ASSERT_EQ(tracker.samples().size(), kMaxPendingKeys);
  EXPECT_EQ(tracker.samples().front().in, milliseconds(1));
  EXPECT_EQ(tracker.samples().back().in, milliseconds(kMaxPendingKeys));
}

// A report must not be written through a link: after the hundredth key the target still has its
// old text and the link is still there.
TEST_F(LatencyTrackerTest, TheReportIsPrivateAndALinkInItsPlaceIsRefused) {
  const auto target = folder.path() / "elsewhere";
  test_support::put_file(target, "kept\n");
  std::filesystem::create_symlink(target, report_path);
  finish_keys_one_by_one(100);
  EXPECT_EQ(read_file(target), "kept\n");
  EXPECT_TRUE(std::filesystem::is_symlink(report_path));

  std::filesystem::remove(report_path);
  // The failed report is not tried again at the next key. The new file begins with the report for
  // 200 keys, which also counts the hundred from before.
  finish_keys_one_by_one(100);  // the samples were kept: this report counts all
  EXPECT_EQ(report().rfind("session host, keys 200: ", 0), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(report_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Neither a folder is created nor a sample dropped when the file cannot be opened. All instants of
// a key are equal here, which also shows that output read at the very moment a key was sent counts
// as its answer.
TEST_F(LatencyTrackerTest, AMissingFolderLosesTheReportButNotTheSamples) {
  LatencyTracker lost((folder.path() / "missing" / "lat.session").string());
  for (int i = 0; i < 100; ++i) {
    lost.key_sent(at(milliseconds(i)), at(milliseconds(i)));
    lost.answer(at(milliseconds(i)), at(milliseconds(i)));
    lost.write_report(at(milliseconds(i)));
  }
  EXPECT_EQ(lost.samples().size(), 100u);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace marlinth::session
