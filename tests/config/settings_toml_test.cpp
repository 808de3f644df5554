/*
 * Checks how a Config is written as TOML, from whole texts down to single tables. Defaults and a
 * config with filled lists are compared with stored golden texts, and the same configs, plus two
 * platform variants, are read back by Python's tomllib and compared with the JSON form, so the
 * writer is judged by a reader that shares none of its code. The remaining tests look at the
 * document tree, at which optional keys are left out, and at text that TOML cannot hold. They need
 * the source folder for the golden files and a python3 with tomllib on the path.
 */
#include <stdlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "config/settings/config.hpp"
#include "config/settings/json_form.hpp"
#include "config/settings/toml_form.hpp"
#include "support/text_files.hpp"
#include "toml/error.hpp"

namespace marlinth::config {
namespace {

using test_support::read_file;

std::string golden(const char* name) {
  return read_file(std::filesystem::path(MARLINTH_SOURCE_DIR) / "tests/config/golden" / name);
}

// A config that uses every list, both optional forms, quoting cases and a
// few non-default values; tests/config/golden/settings_with_lists.toml is
// its text.
Config config_with_lists() {
  // Starting from the defaults keeps the golden text tied to them: a changed default shows up in
  // both golden files, not just in the one for defaults.
  Config config = Config::defaults();
  config.include = {"base.toml", "work.toml"};
  // 0.9 has no exact float form and widens to 0.8999999761581421 as a double, so this shows which
  // digits are written.
  config.font.size = 0.9F;
  config.window.columns = GridSize::cells(120);
  config.profiles = {
      Profile{"remote", "*.example.com", "", "", {}, "#2a1414", {}, {}, "", false},
      Profile{"themed",
              "",
              "~/src",
              "zsh",
              ThemeChoice{"daylight"},
              "",
              CursorStyle::Beam,
              true,
              "xterm-256color",
              {}},
  };
  config.shells = {
      ShellEntry{"fish",
                 "Fish",
                 {"/usr/bin/fish", "--login"},
                 "",
                 {{"B_VAR", "b"}, {"dotted.name", "d"}, {"A_VAR", "a"}},
                 false},
      ShellEntry{"dash", "", {"/bin/dash"}, "/tmp", {}, true},
  };
  config.ai_models = {
      AiModel{"Local", AiProvider::OpenaiCompatible, "llama", "http://localhost:8080/v1"}};
  config.mcp_servers = {McpServer{"files", {}, "", {{"TOKEN_FILE", "~/.token"}}}};
  config.triggers = {Trigger{"", "error|failed", {}, true},
                     Trigger{"done", "BUILD OK", TriggerTint::Success, false}};
  // Only the name is set, so the text shows what a host's other fields look like at their
  // defaults.
  config.hosts.emplace_back().name = "box";
  config.snippets = {
      Snippet{"quote", "echo \"hi\"", "it's \"quoted\" here", "caf\xc3\xa9 \xe2\x98\x95"},
      Snippet{"two lines", "make\nmake test", "", "build"}};
  config.workspaces = {
      WorkspaceTemplate{"web",
                        "~/web",
                        {TemplateTab{"api",
                                     "make run",
                                     {{"", "htop"}, {"logs", "tail -f app.log"}},
                                     TemplateSplit::Down}}},
      WorkspaceTemplate{"empty", "", {}},
  };
  return config;
}

TEST(SettingsToml, DefaultsMatchGoldenText) {
  EXPECT_EQ(to_toml_string(Config::defaults()), golden("default_settings.toml"));
}

TEST(SettingsToml, ListsMatchGoldenText) {
  EXPECT_EQ(to_toml_string(config_with_lists()), golden("settings_with_lists.toml"));
}

// `include` has to come before the first table header, because in TOML a key after `[appearance]`
// would belong to that table.
TEST(SettingsToml, OneIncludeStaysOnOneLine) {
  Config config = Config::defaults();
  config.include = {"base.toml"};
  const std::string text = to_toml_string(config);
  EXPECT_TRUE(text.starts_with("include = [\"base.toml\"]\n\n[appearance]\n")) << text;
}

// TOML has no null: an absent optional value is a missing key there.
nlohmann::json without_nulls(const nlohmann::json& value) {
  if (value.is_object()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, member] : value.items()) {
      // Only object members are dropped. A null inside an array would stay, so the other elements
      // keep their positions.
      if (!member.is_null()) object[name] = without_nulls(member);
    }
    return object;
  }
  if (value.is_array()) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& element : value) array.push_back(without_nulls(element));
    return array;
  }
  return value;
}

// The text read by Python's tomllib, as compact JSON with sorted keys.
std::string read_by_python(const std::string& toml_text) {
  std::string dir_template = ::testing::TempDir() + "settings-toml-XXXXXX";
  const char* dir = mkdtemp(dir_template.data());
  EXPECT_NE(dir, nullptr);
  const std::filesystem::path file = std::filesystem::path(dir) / "config.toml";
  // The unnamed stream is destroyed at the end of this statement, which closes the file before
  // Python opens it.
  std::ofstream(file, std::ios::binary) << toml_text;
  const std::string command =
      "python3 -c 'import sys, tomllib, json; "
      "print(json.dumps(tomllib.load(open(sys.argv[1], \"rb\")), sort_keys=True, "
      "ensure_ascii=False, separators=(\",\", \":\")), end=\"\")' '" +
      file.string() + "'";
  std::string output;
  // pclose as the deleter closes the pipe on every way out, and it is not called if popen returned
  // null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  EXPECT_NE(pipe, nullptr);
  std::array<char, 4096> buffer{};
  // fread adds no terminating NUL, so exactly `n` bytes are appended; a count of zero ends the
  // loop.
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
    output.append(buffer.data(), n);
  std::filesystem::remove_all(dir);
  return output;
}

TEST(SettingsToml, PythonReadsTheSameValuesAsTheJsonForm) {
  for (const Config& config : {Config::defaults(), Config::for_platform(Platform::MacOs),
                               Config::for_platform(Platform::Windows), config_with_lists()}) {
    const std::string text = to_toml_string(config);
    // Comparing text works because both sides use one form: nlohmann objects keep their keys
    // sorted and dump() writes no spaces and leaves non-ASCII as it is, which the Python options
    // match.
    EXPECT_EQ(read_by_python(text), without_nulls(to_json(config)).dump()) << text;
  }
}

TEST(SettingsToml, DocumentHoldsSectionsAsInlineTables) {
  const auto document = to_document(Config::defaults());
  ASSERT_TRUE(document.has_value()) << document.error().chain();
  // Empty lists such as `include` and `profiles` get no key, so they are not among the 24.
  EXPECT_EQ(document->root.size(), 24U);
  EXPECT_FALSE(document->root.contains("include"));
  EXPECT_FALSE(document->root.contains("profiles"));
  const toml::Value* font = document->root.get("font")->as_value();
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->as_inline_table(), nullptr);
  const toml::Value* size = font->as_inline_table()->get("size");
  ASSERT_NE(size, nullptr);
  ASSERT_NE(size->as_float(), nullptr);
  EXPECT_EQ(*size->as_float(), 13.0);

  const toml::InlineTable keys = to_toml(Keys::defaults());
  ASSERT_EQ(keys.size(), 89U);
  EXPECT_EQ(keys.entries().front().name(), "copy");
  EXPECT_EQ(keys.entries().back().name(), "ai_chat");
}

TEST(SettingsToml, OptionalsAndDefaultsOnEveryPath) {
  Keys unbound;
  unbound.bindings.fill("none");
  // A key bound to "none" is still written, so the count equals that of the defaults.
  EXPECT_EQ(to_toml(unbound).size(), 89U);

  Profile bare;
  bare.name = "bare";
  // Of a profile's ten fields, the four optional ones (theme, cursor, cursor_blink, ai) are left
  // out when unset, while empty texts are written. Setting `ai` to false makes seven, since false
  // is a value and not an absence.
  EXPECT_EQ(to_toml(bare).size(), 6U);
  Profile with_ai = bare;
  with_ai.ai = false;
  const toml::InlineTable profile = to_toml(with_ai);
  ASSERT_EQ(profile.size(), 7U);
  EXPECT_EQ(profile.entries().back().name(), "ai");

  Trigger trigger;
  trigger.pattern = "x";
  EXPECT_FALSE(to_toml(trigger).contains("highlight"));

  Font font = Config::defaults().font;
  // Negating sets the sign bit of the NaN. The check below uses signbit because NaN compares
  // unequal to everything, itself included.
  font.size = -std::numeric_limits<float>::quiet_NaN();
  const toml::InlineTable table = to_toml(font);
  const toml::Value* size = table.get("size");
  ASSERT_NE(size, nullptr);
  EXPECT_FALSE(std::signbit(*size->as_float()));
}

TEST(SettingsToml, TextTomlCannotHoldIsAnError) {
  Config config = Config::defaults();
  // The byte 0xFF never occurs in UTF-8, which TOML text has to be.
  config.git.review_command = "bad \xff byte";
  const auto text = try_to_toml_string(config);
  ASSERT_FALSE(text.has_value());
  EXPECT_TRUE(text.error().is(toml::TomlError::NotRepresentable)) << text.error().chain();

  // The threadsafe style runs the test binary again for the death check instead of continuing in a
  // forked copy, so the lines above run a second time in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(to_toml_string(config), "the settings serialize to TOML: ");
}

}  // namespace
}  // namespace marlinth::config
