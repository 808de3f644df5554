// Searching a served session's scrollback and screen, checked against grep on
// the file a real bash printed: the same matches on the same lines with the
// same text, across the points where long lines wrap, and at most the cap.

#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <thread>

#include "child_process.hpp"
#include "session/searcher.hpp"
#include "session_client_support.hpp"
#include "support/case_name.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;

constexpr uint16_t kCols = 80;
constexpr uint32_t kScrollback = 50000;

// (line number from 1, matched text), as `grep -o -n` prints them.
using FoundLine = std::pair<int, std::string>;

// Lines of words, some longer than a row, some putting a word across the
// wrap point; no tabs and no trailing blanks, so the screen holds each line
// exactly as the file does.
std::vector<std::string> generated_lines() {
  const std::vector<std::string> words{"alpha", "Beta", "gamma",         "ERROR",  "error",
                                       "warn",  "x42",  "007",           "needle", "Needle",
                                       "WARN",  "err9", "src/a.cpp:12:", "q-1"};
  std::mt19937 random(28);
  std::vector<std::string> lines{"file-start"};
  for (int i = 0; i < 300; ++i) {
    const std::size_t target = random() % 230;
    std::string line;
    while (line.size() < target) {
      if (!line.empty()) line += ' ';
      line += words[random() % words.size()];
    }
    lines.push_back(line);
  }
  lines.push_back(std::string(kCols - 3, '.') + "needle");
  lines.push_back(std::string(kCols - 2, '-') + "ERROR42 err7");
  lines.push_back(std::string(2 * kCols - 1, '_') + "warn");
  return lines;
}

std::vector<FoundLine> grep_matches(const std::filesystem::path& file,
                                    const std::vector<std::string>& flags,
                                    const std::string& pattern) {
  std::vector<std::string> args{"-o", "-n"};
  args.insert(args.end(), flags.begin(), flags.end());
  args.push_back("-e");
  args.push_back(pattern);
  args.push_back(file.string());
  test_support::ChildProcess grep("/usr/bin/grep", args);
  std::vector<FoundLine> found;
  while (auto line = grep.read_line()) {
    const auto colon = line->find(':');
    found.emplace_back(std::stoi(line->substr(0, colon)), line->substr(colon + 1));
  }
  EXPECT_LE(grep.wait_exit().value_or(2), 1);
  return found;
}

// Where each file line lies on the terminal: its first absolute line, and
// the rows it takes at `kCols` columns.
struct FileOnScreen {
  const std::vector<std::string>* lines = nullptr;
  std::vector<uint64_t> starts;  // per file line, then one past the last

  FileOnScreen(const std::vector<std::string>& file, uint64_t first) : lines(&file) {
    uint64_t at = first;
    for (const auto& line : file) {
      starts.push_back(at);
      at += std::max<uint64_t>(1, (line.size() + kCols - 1) / kCols);
    }
    starts.push_back(at);
  }

  // The file line holding `point` and the byte offset in it; none outside
  // the file (the prompt and the command around it).
  std::optional<std::pair<std::size_t, std::size_t>> locate(
      const ipc::session::Point& point) const {
    if (point.line < starts.front() || point.line >= starts.back()) return std::nullopt;
    const auto next = std::ranges::upper_bound(starts, point.line);
    const auto index = static_cast<std::size_t>(next - starts.begin() - 1);
    return std::pair{index, (point.line - starts[index]) * kCols + point.column};
  }

  std::vector<FoundLine> as_grep(const std::vector<ipc::session::SearchMatch>& matches,
                                 bool& crossed_wrap) const {
    std::vector<FoundLine> found;
    for (const auto& match : matches) {
      auto start = locate(match.start);
      auto end = locate(match.end);
      if (!start || !end) continue;
      EXPECT_EQ(start->first, end->first) << "a match ran across a line break";
      crossed_wrap |= match.start.line != match.end.line;
      const std::string& line = (*lines)[start->first];
      found.emplace_back(static_cast<int>(start->first + 1),
                         line.substr(start->second, end->second - start->second + 1));
    }
    return found;
  }
};

class ServedFile {
 public:
  explicit ServedFile(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Starts a session with a large scrollback and cats the file in it.
  ::testing::AssertionResult show() {
    served_ = ServedSession::start({});
    if (!served_) return ::testing::AssertionFailure() << "no session";
    path_ = served_->home() / "data.txt";
    std::ofstream(path_) << fmt::format("{}\n", fmt::join(lines_, "\n"));
    client_ = TestClient::connect(served_->socket_path());
    if (!client_ || !client_->acknowledge_updates())
      return ::testing::AssertionFailure() << "no client";
    ipc::session::TermAppearance appearance;
    appearance.scrollback = kScrollback;
    if (!client_->send(request::SetAppearance{appearance}) ||
        !client_->type_line("cat " + path_.string() + "; echo cat-$((6*7))") ||
        !client_->wait_for_text("cat-42"))
      return ::testing::AssertionFailure() << client_->screen_text();
    return ::testing::AssertionSuccess();
  }

  std::optional<event::SearchResults> search(uint32_t id, const std::string& pattern, bool regex,
                                             bool case_sensitive) {
    if (!client_->send(request::Search{id, pattern, regex, case_sensitive})) return std::nullopt;
    auto answer = client_->wait_for([id](const ipc::session::SessionEvent& e) {
      const auto* results = std::get_if<event::SearchResults>(&e);
      return results && results->id == id;
    });
    if (!answer) return std::nullopt;
    return std::get<event::SearchResults>(*answer);
  }

  // The file's place on the terminal, found through its first line.
  std::optional<FileOnScreen> located() {
    auto start = search(1, lines_.front(), false, true);
    if (!start || start->matches.size() != 1) return std::nullopt;
    return FileOnScreen(lines_, start->matches.front().start.line);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::vector<std::string> lines_;
  std::unique_ptr<ServedSession> served_;
  std::optional<TestClient> client_;
  std::filesystem::path path_;
};

struct SearchCase {
  const char* name;
  const char* pattern;
  bool regex;
  bool case_sensitive;
};

TEST(ServeSearch, FindsWhatGrepFindsInTheScrollback) {
  const auto lines = generated_lines();
  ServedFile file(lines);
  ASSERT_TRUE(file.show());
  auto on_screen = file.located();
  ASSERT_TRUE(on_screen);
  const SearchCase cases[] = {
      {"literal", "needle", false, true},
      {"literal_any_case", "needle", false, false},
      {"literal_with_pattern_characters", "a.cpp:1", false, true},
      {"literal_across_rows", "err", false, true},
      {"regex_digits", "[0-9]+", true, true},
      {"regex_words", "err[a-z]*[0-9]*", true, true},
      {"regex_any_case", "warn|error", true, false},
      {"regex_repeated_group", "(q-1 )+", true, true},
  };
  bool crossed_wrap = false;
  uint32_t id = 10;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> flags{test.regex ? "-E" : "-F"};
    if (!test.case_sensitive) flags.push_back("-i");
    auto results = file.search(++id, test.pattern, test.regex, test.case_sensitive);
    ASSERT_TRUE(results);
    EXPECT_FALSE(results->error) << *results->error;
    EXPECT_FALSE(results->truncated);
    const auto expected = grep_matches(file.path(), flags, test.pattern);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(on_screen->as_grep(results->matches, crossed_wrap), expected);
  }
  EXPECT_TRUE(crossed_wrap) << "no match ran across a wrap point";
}

TEST(ServeSearch, APatternThatDoesNotCompileGetsAnErrorTextAndNoMatches) {
  ServedFile file({"file-start", "one line"});
  ASSERT_TRUE(file.show());
  for (const char* pattern : {"(unclosed", "a{2,1}"}) {
    SCOPED_TRACE(pattern);
    auto results = file.search(7, pattern, true, true);
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->error && !results->error->empty());
    EXPECT_TRUE(results->matches.empty());
    EXPECT_FALSE(results->truncated);
  }
}

TEST(ServeSearch, StopsAtTheCapWithTheFirstMatches) {
  std::vector<std::string> lines{"file-start"};
  for (int i = 0; i < 250; ++i) lines.push_back(std::string(60, '%'));
  ServedFile file(lines);
  ASSERT_TRUE(file.show());
  auto on_screen = file.located();
  ASSERT_TRUE(on_screen);
  // No path or prompt holds the character, so every match is in the file.
  auto results = file.search(9, "%", false, true);
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->truncated);
  ASSERT_EQ(results->matches.size(), vt::kMaxSearchMatches);
  auto expected = grep_matches(file.path(), {"-F"}, "%");
  expected.resize(vt::kMaxSearchMatches);
  bool crossed_wrap = false;
  EXPECT_EQ(on_screen->as_grep(results->matches, crossed_wrap), expected);
}

// The queue itself: a client that searches faster than searches run has
// only its latest search waiting.
TEST(SearchQueue, KeepsOneWaitingJobPerClientTheNewestLast) {
  SearchQueue queue;
  auto [sender, receiver] = base::bounded_channel<ipc::session::SessionEvent>(1);
  const auto job = [&](uint64_t client, uint32_t id) {
    return SearchJob{ClientId{client}, sender, id, {}, {}};
  };
  queue.submit(job(1, 1));
  queue.submit(job(2, 2));
  queue.submit(job(1, 3));
  queue.submit(job(1, 4));
  auto batch = queue.take_all();
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].id, 2u);
  EXPECT_EQ(batch[1].id, 4u);
  queue.close();
  queue.submit(job(3, 5));
  EXPECT_TRUE(queue.take_all().empty());
}

// Between runs of searches the searcher waits for quiet before it hands
// memory back: a new job or the queue's end cut the wait short.
TEST(SearchQueue, QuietOnlyWhileNoJobComesAndItIsOpen) {
  SearchQueue queue;
  auto [sender, receiver] = base::bounded_channel<ipc::session::SessionEvent>(1);
  EXPECT_TRUE(queue.stays_quiet(std::chrono::milliseconds(1)));
  queue.submit(SearchJob{ClientId{1}, sender, 1, {}, {}});
  EXPECT_FALSE(queue.stays_quiet(std::chrono::hours(1)));
  EXPECT_EQ(queue.take_all().size(), 1u);
  std::thread closer([&] { queue.close(); });
  EXPECT_FALSE(queue.stays_quiet(std::chrono::hours(1)));
  closer.join();
}

}  // namespace
}  // namespace marlinth::session::testing
