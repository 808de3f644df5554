// The generated settings schema checked by a real validator (ajv 8, draft
// 2020-12, strict mode, our keywords and formats registered), and a handful
// of settings that the schema and the readers must judge alike.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/catalog/catalog.hpp"
#include "config/load/value_check.hpp"
#include "config/read/read_entry.hpp"
#include "config/schema/root_schema.hpp"
#include "config/settings/config.hpp"
#include "config/settings/json_form.hpp"
#include "support/text_files.hpp"

namespace marlinth::config {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path kNodeModules = fs::path(MARLINTH_SOURCE_DIR) / "build/npm/node_modules";
const fs::path kCheckScript = fs::path(MARLINTH_SOURCE_DIR) / "tests/config/schema_ajv_check.js";

using test_support::read_file;

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "marlinth-schema-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct AjvReport {
  int status = -1;
  std::string stderr_text;
  json results;
};

// Runs the check script on the schema and the instances. A generous limit:
// node starts slowly on a loaded machine, but must not hang the suite.
AjvReport run_ajv(const json& schema, const json& instances) {
  TempDir dir;
  write_file(dir.path() / "schema.json", schema.dump(2));
  write_file(dir.path() / "instances.json", instances.dump());
  const std::string command =
      "timeout 300 node '" + kCheckScript.string() + "' '" + kNodeModules.string() + "' '" +
      (dir.path() / "schema.json").string() + "' '" + (dir.path() / "instances.json").string() +
      "' > '" + (dir.path() / "out.json").string() + "' 2> '" + (dir.path() / "err.txt").string() +
      "'";
  AjvReport report;
  const int status = std::system(command.c_str());
  report.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  report.stderr_text = read_file(dir.path() / "err.txt");
  if (report.status == 0)
    report.results = json::parse(read_file(dir.path() / "out.json"))["results"];
  return report;
}

bool config_reads(std::string_view text) {
  return read_entry<Config>(text).has_value();
}
bool snippet_reads(std::string_view text) {
  return read_entry<Snippet>(text).has_value();
}
bool trigger_reads(std::string_view text) {
  return read_entry<Trigger>(text).has_value();
}
// "section.key = value": the judgement of a value typed or loaded for one
// setting, which is where bounds are checked.
bool value_check_accepts(std::string_view line) {
  const std::size_t equals = line.find(" = ");
  const SettingEntry* entry = catalog().get(line.substr(0, equals));
  if (entry == nullptr) {
    ADD_FAILURE() << "no setting in " << line;
    return false;
  }
  return !check_value(*entry, parse_value_text(*entry, line.substr(equals + 3))).has_value();
}

struct SchemaCase {
  const char* name;
  const char* pointer;  // where in the default settings' JSON the value goes
  const char* value;    // JSON text
  bool valid;
  // The system's own verdict on `toml`, where it judges alike: the readers
  // for whole settings and entries, the value check for one setting. Theme
  // ids the schema takes as the user's own have none: the readers look for
  // them in the themes folder, which the schema never reads.
  bool (*reads)(std::string_view);
  const char* toml;
};

constexpr SchemaCase kSchemaCases[] = {
    {"defaults", "", "", true, config_reads, ""},
    {"wheel lines at the maximum", "/mouse/wheel_lines", "20", true, config_reads,
     "[mouse]\nwheel_lines = 20"},
    {"wheel lines over the maximum", "/mouse/wheel_lines", "21", false, value_check_accepts,
     "mouse.wheel_lines = 21"},
    {"wheel lines below the minimum", "/mouse/wheel_lines", "0", false, value_check_accepts,
     "mouse.wheel_lines = 0"},
    {"scrollback over the maximum", "/terminal/scrollback", "100001", false, value_check_accepts,
     "terminal.scrollback = 100001"},
    {"history size below the minimum", "/paste/history_size", "5", false, value_check_accepts,
     "paste.history_size = 5"},
    {"font size over the maximum", "/font/size", "72.5", false, value_check_accepts,
     "font.size = 72.5"},
    {"wrong enum word", "/cursor/style", "\"blinky\"", false, config_reads,
     "[cursor]\nstyle = \"blinky\""},
    {"fractional font size", "/font/size", "13.5", true, config_reads, "[font]\nsize = 13.5"},
    {"fixed column count", "/window/columns", "100", true, config_reads, "[window]\ncolumns = 100"},
    {"automatic column count", "/window/columns", "\"auto\"", true, config_reads,
     "[window]\ncolumns = \"auto\""},
    {"column count over the maximum", "/window/columns", "501", false, value_check_accepts,
     "window.columns = 501"},
    {"built-in theme", "/appearance/theme", "\"daylight\"", true, config_reads,
     "[appearance]\ntheme = \"daylight\""},
    {"built-in theme as a dark theme", "/appearance/dark_theme", "\"nord\"", true,
     value_check_accepts, "appearance.dark_theme = \"nord\""},
    {"theme id with a capital", "/appearance/dark_theme", "\"My-Theme\"", false, config_reads,
     "[appearance]\ndark_theme = \"My-Theme\""},
    {"theme of the user's own", "/appearance/dark_theme", "\"my-theme\"", true, nullptr, ""},
    {"theme of the user's own starting with a digit", "/appearance/light_theme", "\"9lives\"", true,
     nullptr, ""},
    // "auto" is no theme name: the schema takes it for a theme of the user's own.
    {"auto as a dark theme", "/appearance/dark_theme", "\"auto\"", true, nullptr, ""},
    {"empty theme id", "/appearance/dark_theme", "\"\"", false, value_check_accepts,
     "appearance.dark_theme = \"\""},
    {"theme id starting with a hyphen", "/appearance/theme", "\"-dark\"", false,
     value_check_accepts, "appearance.theme = \"-dark\""},
    {"theme id with an underscore", "/appearance/light_theme", "\"my_theme\"", false,
     value_check_accepts, "appearance.light_theme = \"my_theme\""},
    {"theme id with a blank", "/appearance/theme", "\"my theme\"", false, value_check_accepts,
     "appearance.theme = \"my theme\""},
    {"snippet", "/snippets", R"([{"name": "deploy", "command": "make deploy"}])", true,
     snippet_reads, "name = \"deploy\"\ncommand = \"make deploy\""},
    {"unknown entry key", "/snippets", R"([{"name": "deploy", "shortcut": "d"}])", false,
     snippet_reads, "name = \"deploy\"\nshortcut = \"d\""},
    {"trigger", "/triggers", R"([{"pattern": "error", "highlight": "danger"}])", true,
     trigger_reads, "pattern = \"error\"\nhighlight = \"danger\""},
    {"tint word with a capital", "/triggers", R"([{"pattern": "error", "highlight": "Danger"}])",
     false, trigger_reads, "pattern = \"error\"\nhighlight = \"Danger\""},
    {"key binding of the wrong type", "/keys/copy", "3", false, config_reads, "[keys]\ncopy = 3"},
};

TEST(SchemaAjv, SchemaIsValidAndJudgesSettingsAsTheReadersDo) {
  ASSERT_TRUE(fs::exists(kNodeModules / "ajv/package.json"))
      << "ajv is missing: run scripts/install-deps";
  const json defaults = to_json(Config::defaults());
  json instances = json::array();
  for (const SchemaCase& c : kSchemaCases) {
    json instance = defaults;
    if (*c.pointer != '\0') instance[json::json_pointer(c.pointer)] = json::parse(c.value);
    instances.push_back({{"name", c.name}, {"instance", std::move(instance)}});
  }

  const AjvReport report = run_ajv(config_root_schema(SchemaContext{}), instances);
  ASSERT_EQ(report.status, 0) << report.stderr_text;
  ASSERT_EQ(report.results.size(), std::size(kSchemaCases));
  for (std::size_t i = 0; i < std::size(kSchemaCases); ++i) {
    const SchemaCase& c = kSchemaCases[i];
    EXPECT_EQ(report.results[i]["valid"].get<bool>(), c.valid)
        << c.name << ": " << report.results[i]["errors"].dump();
    if (c.reads != nullptr) {
      EXPECT_EQ(c.reads(c.toml), c.valid) << c.name << " (readers or value check)";
    }
  }
}

TEST(SchemaAjv, ValidatorRefusesAnUnregisteredKeyword) {
  // Strict mode is what makes the check above worth anything: a keyword of
  // ours that the vocabulary does not know must fail the schema.
  json schema = config_root_schema(SchemaContext{});
  schema["properties"]["mouse"]["x-colour"] = "red";
  const AjvReport report = run_ajv(schema, json::array());
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.stderr_text.find("x-colour"), std::string::npos) << report.stderr_text;
}

}  // namespace
}  // namespace marlinth::config
