// The settings file as `marlinth config set` and `reset` leave it: one line
// changed and every other byte kept, in LF and CRLF files; what Python's TOML
// reader finds in it; the schema file beside it as a validator and an editor
// use it; and the old or the new bytes whenever the program is killed.

#include <signal.h>
#include <stdio.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "config/catalog/catalog.hpp"
#include "harness.hpp"
#include "support/case_name.hpp"
#include "support/text_files.hpp"
#include "tomllib_read.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::PrintTo;
using test_support::put_file;
using test_support::read_file;

const fs::path kNodeModules = fs::path(MARLINTH_SOURCE_DIR) / "build/npm/node_modules";
const fs::path kAjvCheck = fs::path(MARLINTH_SOURCE_DIR) / "tests/config/schema_ajv_check.js";

// Standard output of a shell command; the test fails when it does.
std::string output_of(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The index of the one line in which the two texts differ; fails when they
// differ in another way.
std::optional<size_t> one_changed_line(const std::string& before, const std::string& after) {
  const std::vector<std::string> old_lines = lines_of(before);
  const std::vector<std::string> new_lines = lines_of(after);
  EXPECT_EQ(old_lines.size(), new_lines.size());
  if (old_lines.size() != new_lines.size()) return std::nullopt;
  std::optional<size_t> changed;
  for (size_t i = 0; i < old_lines.size(); ++i) {
    if (old_lines[i] == new_lines[i]) continue;
    EXPECT_FALSE(changed.has_value()) << "lines " << *changed << " and " << i << " changed";
    changed = i;
  }
  return changed;
}

// The default file with a user's notes among its lines: a long commented
// file as people keep it.
std::string users_file(const Sandbox& sandbox, bool crlf) {
  const std::string template_text = sandbox.run({"config", "default"}).out;
  std::string text;
  size_t number = 0;
  for (const std::string& line : lines_of(template_text)) {
    if (!text.empty()) text += crlf ? "\r\n" : "\n";
    text += line;
    if (++number % 7 == 0) text += (crlf ? "\r\n" : "\n") + ("# my note " + std::to_string(number));
  }
  EXPECT_GE(number, 500u);
  return text;
}

struct KindCase {
  std::string kind;
  std::string key;
  std::string value;  // as typed on the command line
  json expected;      // as the TOML reader gives it
};

const std::vector<KindCase> kKinds{
    {"bool", "cursor.blink", "true", true},
    {"integer", "window.transparency", "20", 20},
    {"float", "font.size", "14.5", 14.5},
    {"string", "terminal.term", "screen-256color", "screen-256color"},
    {"list", "font.family", "[\"Menlo\", \"Fira Code\"]", json::array({"Menlo", "Fira Code"})},
    {"choice", "cursor.style", "beam", "beam"},
    {"binding", "keys.copy", "Ctrl+Shift+K", "Ctrl+Shift+K"},
};

json ajv_results(const fs::path& schema, const json& instances, const fs::path& folder) {
  const fs::path list = folder / "instances.json";
  put_file(list, instances.dump());
  const std::string out =
      output_of("timeout 300 node '" + kAjvCheck.string() + "' '" + kNodeModules.string() + "' '" +
                schema.string() + "' '" + list.string() + "'");
  return out.empty() ? json() : json::parse(out)["results"];
}

struct LineEndCase {
  const char* name;
  bool crlf;
};

class ConfigFileKinds : public ::testing::TestWithParam<LineEndCase> {};

// LF and CRLF files are independent cases, each long (a few dozen runs of the
// client under the sanitizers), so they run side by side.
TEST_P(ConfigFileKinds, SetAndResetOfEachKindChangeOnlyTheirLine) {
  const bool crlf = GetParam().crlf;
  Sandbox sandbox;
  const fs::path file = fs::path(sandbox.root()) / "config/marlinth/config.toml";
  const fs::path copies = fs::path(sandbox.root()) / "work";
  const std::string original = users_file(sandbox, crlf);
  put_file(file, original);
  // The file as it is after each step, for Python to read all at once at the
  // end: the original, then after each kind's set and its reset.
  std::vector<std::string> written{(copies / "original.toml").string()};
  fs::copy_file(file, written.back());
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.kind + (crlf ? " CRLF" : " LF"));
    const RunResult set = sandbox.run({"config", "set", c.key, c.value});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string after = read_file(file);
    const auto changed = one_changed_line(original, after);
    ASSERT_TRUE(changed.has_value());
    const std::string name = c.key.substr(c.key.find('.') + 1);
    const std::string line = lines_of(after)[*changed];
    EXPECT_TRUE(line.starts_with(name + " = ")) << line;
    EXPECT_EQ(line.ends_with('\r'), crlf) << line;
    EXPECT_TRUE(
        after.starts_with("#:schema ./config.schema.json" + std::string(crlf ? "\r\n" : "\n")));
    written.push_back((copies / ("set-" + c.kind + ".toml")).string());
    fs::copy_file(file, written.back());

    const RunResult reset = sandbox.run({"config", "reset", c.key});
    ASSERT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(read_file(file), original);
    written.push_back((copies / ("reset-" + c.kind + ".toml")).string());
    fs::copy_file(file, written.back());
  }

  const std::vector<json> read = test_support::tomllib_read(written);
  ASSERT_EQ(read.size(), 1 + 2 * kKinds.size());
  const json& original_read = read[0];
  json instances = json::array();
  for (size_t i = 0; i < kKinds.size(); ++i) {
    const KindCase& c = kKinds[i];
    SCOPED_TRACE(c.kind + (crlf ? " CRLF" : " LF"));
    const json& after_set = read[1 + 2 * i];
    const std::string section = c.key.substr(0, c.key.find('.'));
    EXPECT_EQ(after_set[section][c.key.substr(c.key.find('.') + 1)], c.expected)
        << after_set.dump();
    instances.push_back({{"name", c.kind}, {"instance", after_set}});
    EXPECT_EQ(read[2 + 2 * i], original_read);
  }

  // The schema the first line names, resolved from the file's folder as an
  // editor does, is the one written, and accepts every file written.
  const fs::path named = file.parent_path() / "./config.schema.json";
  ASSERT_TRUE(fs::exists(named));
  EXPECT_EQ(read_file(named), sandbox.run({"config", "schema"}).out);
  const json results = ajv_results(named, instances, copies);
  ASSERT_EQ(results.size(), kKinds.size()) << results.dump();
  for (const json& result : results) {
    EXPECT_TRUE(result["valid"].get<bool>()) << result.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ConfigFileKinds,
                         ::testing::Values(LineEndCase{"LF", false}, LineEndCase{"CRLF", true}),
                         test_support::CaseName());

TEST(ConfigFile, KilledMidWriteLeavesTheOldBytesOrTheNew) {
  Sandbox sandbox;
  const fs::path file = fs::path(sandbox.root()) / "config/marlinth/config.toml";
  // A large file makes the write itself take a while.
  std::string big = users_file(sandbox, false);
  for (int i = 0; i < 40000; ++i) big += "\n# filler line " + std::to_string(i);
  big += "\n";
  put_file(file, big);

  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(sandbox.run({"config", "set", "font.size", "14"}).status, 0);
  const auto one_run = std::chrono::steady_clock::now() - started;
  const std::string with_14 = read_file(file);
  ASSERT_EQ(sandbox.run({"config", "set", "font.size", "15"}).status, 0);
  const std::string with_15 = read_file(file);
  ASSERT_NE(with_14, with_15);

  constexpr int kKills = 24;
  for (int i = 0; i < kKills; ++i) {
    const std::string value = i % 2 == 0 ? "14" : "15";
    test_support::ChildProcess child(kClient, {"config", "set", "font.size", value});
    // Kill points spread over the length of a whole run: not a wait for
    // anything, only where the program happens to be.
    std::this_thread::sleep_for(one_run * i / kKills);
    ::kill(child.pid(), SIGKILL);
    ASSERT_TRUE(child.wait_exit().has_value());
    const std::string now = read_file(file);
    EXPECT_TRUE(now == with_14 || now == with_15) << "kill " << i << ": " << now.size() << " bytes";
  }
  // The next change takes away what the killed ones left.
  ASSERT_EQ(sandbox.run({"config", "set", "font.size", "14"}).status, 0);
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
}

// Writers that change the file at once take turns: every change a writer
// reported done is in the file. Without turns, a writer reads the text
// before another's write lands and puts it back without that change.
TEST(ConfigFile, ConcurrentSetsOfDifferentKeysAllLand) {
  constexpr size_t kWriters = 20;
  Sandbox sandbox;
  const fs::path file = fs::path(sandbox.root()) / "config/marlinth/config.toml";
  std::vector<const config::SettingEntry*> switches;
  for (const config::SettingEntry& entry : config::catalog().entries) {
    if (entry.kind.is(config::SettingKind::Tag::Bool)) switches.push_back(&entry);
    if (switches.size() == kWriters) break;
  }
  ASSERT_EQ(switches.size(), kWriters);
  // The file exists first, as it does for most users, so no writer is the
  // one that makes it.
  ASSERT_EQ(sandbox.run({"config", "set", switches.front()->key, "true"}).status, 0);

  for (const char* value : {"false", "true"}) {
    SCOPED_TRACE(value);
    std::vector<test_support::ChildProcess> writers;
    // A moved-from ChildProcess still ends its process: no reallocation.
    writers.reserve(kWriters);
    for (const config::SettingEntry* entry : switches)
      writers.emplace_back(kClient, std::vector<std::string>{"config", "set", entry->key, value});
    for (size_t i = 0; i < kWriters; ++i) {
      const std::string err = writers[i].read_stderr();
      EXPECT_EQ(writers[i].wait_exit(), 0) << switches[i]->key << ": " << err;
    }
    const json read = test_support::tomllib_read({file.string()}).front();
    for (const config::SettingEntry* entry : switches) {
      EXPECT_EQ(read.value(json::json_pointer("/" + entry->section + "/" + entry->name), json()),
                json(std::string_view(value) == "true"))
          << entry->key;
    }
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
