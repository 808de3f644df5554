// The latency log of a real session host: a client types into `cat` and the
// host's event file and report say where each key's time went; a log that
// can't be written is refused or warned about, never followed through a link.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "session_client_support.hpp"
#include "support/harness/wait_for.hpp"
#include "support/text_files.hpp"

namespace marlinth::session::testing {
namespace {

namespace request = ipc::session::request;
using test_support::read_file;
using test_support::TempFolder;
using test_support::wait_for;

// Serves as both the allowed and the required set: an event line with a name outside it fails the
// test, and each name must turn up at least once. An event name added to the host's log has to be
// added here too.
const std::vector<std::string> kEventNames = {"read",     "key-read",      "key-handled",
                                              "key-sent", "update-queued", "update-written"};

// The one character fills the key, the bare key, the layout key and the text alike, as for a key
// pressed without modifiers.
request::Key typed(char ch) {
  const std::string text(1, ch);
  core::KeyEvent event;
  event.key = core::key::Character{text};
  event.bare_key = core::key::Character{text};
  event.layout_key = static_cast<char32_t>(ch);
  event.text = text;
  return request::Key{event};
}

// A host running `cat` with the latency log at `base`.
std::unique_ptr<ServedSession> serve_cat(const std::filesystem::path& base) {
  // The variable holds a base path, not a file: the tests look for the events at base +
  // ".session.events" and the report at base + ".session".
  ServeOptions options;
  options.program = {"/bin/cat"};
  options.env = {{"MARLINTH_LATENCY_LOG", base.string()}};
  return ServedSession::start(options);
}

// Types `count` x's, each after the last one's echo; how long each took to
// show, in milliseconds.
std::vector<double> type_keys(TestClient& client, int count) {
  // A failed send or wait ends the loop early and returns fewer times than `count`, so callers
  // must check the size.
  std::vector<double> took;
  for (int n = 1; n <= count; ++n) {
    const auto sent = TestClock::now();
    if (!client.send(typed('x'))) break;
    // Counts x's on the whole screen, so it holds only while nothing else there contains an x and
    // no earlier x has scrolled away.
    auto shown = [&] { return std::ranges::count(client.screen_text(), 'x') >= n; };
    // The screen is looked at before waiting, because an echo that has already arrived may bring
    // no further event.
    if (!shown() && !client.wait_for([&](const auto&) { return shown(); })) break;
    took.push_back(std::chrono::duration<double, std::milli>(TestClock::now() - sent).count());
  }
  return took;
}

// Sorts its own copy, so the caller's order of typing survives. An even count takes the upper
// middle: 150 values give index 75. Empty input gives 0.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

// A failed stat gives 0, so a missing file also fails a comparison with 0600.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

using test_support::lines_of;

TEST(ServeLatency, ReportsWhereEachKeyTypedIntoCatWent) {
  TempFolder folder;
  const auto base = folder.path() / "lat";
  auto served = serve_cat(base);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->acknowledge_updates());
  constexpr int kKeys = 150;
  const std::vector<double> took = type_keys(*client, kKeys);
  ASSERT_EQ(took.size(), static_cast<size_t>(kKeys));

  const auto events = base.string() + ".session.events";
  const auto report = base.string() + ".session";
  // Keys are numbered from 0, so the last of 150 is "key-sent 149".
  const std::string sent_last = "key-sent " + std::to_string(kKeys - 1);
  ASSERT_TRUE(wait_for("the last key's events and a report", [&] {
    return read_file(events).find(sent_last) != std::string::npos &&
           std::filesystem::exists(report);
  }));

  // Sets make order and repeats irrelevant. A line such as "81 key-read 7" adds 7 under
  // "key-read"; the leading number is only checked for form.
  std::map<std::string, std::set<uint64_t>> seen;
  for (const auto& line : lines_of(read_file(events))) {
    std::string name;
    uint64_t value = 0;
    ASSERT_TRUE(RE2::FullMatch(line, R"(\d+ ([a-z-]+) (\d+))", &name, &value)) << line;
    ASSERT_TRUE(std::ranges::count(kEventNames, name)) << line;
    seen[name].insert(value);
  }
  // Must run before the loop below, whose `seen[name]` would insert an empty set for an absent
  // name and make `contains` true.
  for (const auto& name : kEventNames) EXPECT_TRUE(seen.contains(name)) << name;
  for (uint64_t n = 0; n < kKeys; ++n)
    for (const char* name : {"key-read", "key-handled", "key-sent"})
      EXPECT_TRUE(seen[name].contains(n)) << name << " " << n;

  const auto report_lines = lines_of(read_file(report));
  // One headline, four stage lines (1 to 4) and five slow keys (5 to 9).
  ASSERT_EQ(report_lines.size(), 10u) << read_file(report);
  int keys = 0;
  double p50 = 0;
  ASSERT_TRUE(RE2::FullMatch(report_lines[0],
                             R"(session host, keys (\d+): p50 ([0-9.]+) ms, p95 [0-9.]+ ms, )"
                             R"(p99 [0-9.]+ ms, max [0-9.]+ ms)",
                             &keys, &p50))
      << report_lines[0];
  // The report may predate the last keys, so it can cover fewer than the 150 typed.
  EXPECT_GE(keys, 100);
  const std::string summary = R"(p50 [0-9.]+ ms, p95 [0-9.]+ ms, p99 [0-9.]+ ms, max [0-9.]+ ms)";
  const std::string ms = R"([0-9.]+ ms)";
  const std::vector<std::string> layout = {
      "  to the state thread: " + summary, "  the program's answer: " + summary,
      "  the read to the state thread: " + summary, "  to the update sent:  " + summary};
  for (size_t i = 0; i < layout.size(); ++i)
    EXPECT_TRUE(RE2::FullMatch(report_lines[i + 1], layout[i])) << report_lines[i + 1];
  for (size_t i = 5; i < 10; ++i)
    EXPECT_TRUE(RE2::FullMatch(report_lines[i], "  slow key " + ms + ": " + ms + " in, " + ms +
                                                    " the program, " + ms + " the read, " + ms +
                                                    " out"))
        << report_lines[i];
  // The host's part of a key is within what the client waited for it.
  const std::vector<double> reported(took.begin(), took.begin() + std::min(keys, kKeys));
  // Compares like with like: if the report covers 100 keys, only the client's first 100 times
  // enter the median.
  EXPECT_LE(p50, median(reported));

  EXPECT_EQ(mode_of(events), 0600u);
  EXPECT_EQ(mode_of(report), 0600u);
}

// Logs that can't be written: the host goes on, writes nothing anywhere,
// and says so at each report.
struct UnwritableCase {
  const char* name;
  // Gets the case's temporary folder, sets up the obstacle in it and returns the log base to use.
  std::function<std::filesystem::path(const std::filesystem::path&)> prepare;  // the base
};

TEST(ServeLatency, AnUnwritableLogIsWarnedAboutAndNeverFollowedThroughALink) {
  const UnwritableCase cases[] = {
      {"a missing folder", [](const auto& folder) { return folder / "missing" / "lat"; }},
      {"links at both paths",
       [](const auto& folder) {
         test_support::put_file(folder / "target", "kept\n");
         // The link names must match the suffixes the host appends to the base, or the host would
         // create new files beside them.
         std::filesystem::create_symlink(folder / "target", folder / "lat.session.events");
         std::filesystem::create_symlink(folder / "target", folder / "lat.session");
         return folder / "lat";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the session, so it is destroyed after it and the host's paths last as long
    // as the session object.
    TempFolder folder;
    const auto base = c.prepare(folder.path());
    auto served = serve_cat(base);
    ASSERT_TRUE(served);
    auto client = TestClient::connect(served->socket_path());
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->acknowledge_updates());
    ASSERT_EQ(type_keys(*client, 100).size(), 100u);
    EXPECT_TRUE(wait_for("the warning", [&] {
      return host_log(*served).find("writing the latency log failed: ") != std::string::npos;
    }));
    // The host must not create the missing folder to make room for its log.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
    // Only the links case makes a target; its unchanged text shows that neither link was written
    // through.
    if (std::filesystem::exists(folder.path() / "target")) {
      EXPECT_EQ(read_file(folder.path() / "target"), "kept\n");
    }
  }
}

}  // namespace
}  // namespace marlinth::session::testing
