#pragma once
// The settings catalog: one entry per setting of the settings file, under its
// dotted key ("mouse.wheel_lines"), with what people and checks need to know
// about it: title, description, kind of value, bounds, category and group,
// search words and the schema's extension annotations.
//
// It is built once per process, on the first call of `catalog()`, from two
// sources compiled into the program: the root schema of the settings file and
// the TOML form of the default settings. The defaults' TOML form drives the
// walk (which sections and settings exist, and their order); the schema
// supplies everything else. It depends on nothing outside the program, so
// every run of one build has the same catalog; once built it never changes,
// and is read from any thread without locks.
//
// An entry holds no default value: `get_setting` reads it, when needed, from
// the TOML form of a default configuration.
//
// Lookups scan the entry list (a few hundred entries); there is no index.
// They return none (a null pointer) rather than an error, and the caller words
// the message.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings/config.hpp"
#include "config/settings/platform.hpp"
#include "toml/table.hpp"
#include "toml/value.hpp"

namespace marlinth::config {

// One allowed value of a `Choice` setting.
struct SettingChoice {
  std::string value;        // as written in the settings file
  std::string description;  // reflowed with `paragraphs`; empty when none

  friend bool operator==(const SettingChoice&, const SettingChoice&) = default;
};

// What a setting takes; the loader's value checks and messages branch on it.
struct SettingKind {
  enum class Tag : uint8_t {
    Bool,
    Integer,
    Number,
    String,  // "string", "object", "null", a list of type names, or no "type"
    List,
    Choice,       // one of `choices`
    Binding,      // a key binding
    AutoInteger,  // the text "auto" or a whole number
  };

  Tag tag = Tag::String;
  // The allowed values of a `Choice` (possibly none); empty for every other tag.
  std::vector<SettingChoice> choices;

  static SettingKind of(Tag tag) { return SettingKind{tag, {}}; }
  static SettingKind choice(std::vector<SettingChoice> choices) {
    return SettingKind{Tag::Choice, std::move(choices)};
  }
  bool is(Tag other) const { return tag == other; }

  friend bool operator==(const SettingKind&, const SettingKind&) = default;
};

// One setting.
struct SettingEntry {
  std::string key;      // "{section}.{name}"
  std::string section;  // the section's TOML key ("mouse")
  std::string name;     // the setting's key inside its section ("wheel_lines")
  std::string title;    // the setting's key when the schema has no title
  std::string description;
  SettingKind kind;
  std::optional<std::string> control;  // "x-control"
  std::string category = "Advanced";   // "x-category"; an empty one stays empty
  std::string group;  // "x-group", else the section's "x-group", else the section name
  std::vector<std::string> keywords;
  std::optional<double> minimum;
  std::optional<double> maximum;
  std::optional<double> step;
  std::optional<std::string> unit;
  std::optional<std::string> placeholder;
  // The platform words ("macos", "linux", "windows") the setting applies on;
  // empty when it applies everywhere.
  std::vector<std::string> platforms;
  // The fixed number that goes with an `AutoInteger` setting.
  std::optional<double> manual;
  bool hidden = false;
  bool ai = false;
  bool local = false;  // stays on each computer when settings sync

  // True when `platforms` is empty or names the platform; other words in
  // the list never match.
  bool on_platform(Platform platform) const;

  friend bool operator==(const SettingEntry&, const SettingEntry&) = default;
};

// One section table of the settings file.
struct CatalogSection {
  std::string name;         // its TOML key ("mouse")
  std::string description;  // reflowed; empty when the schema has none

  friend bool operator==(const CatalogSection&, const CatalogSection&) = default;
};

struct Catalog {
  std::vector<CatalogSection> sections;  // in the defaults' document order
  std::vector<SettingEntry> entries;     // section by section, each in field order
  nlohmann::json schema;                 // the root schema exactly as generated

  // The first entry whose key equals `key` byte for byte (hidden ones too).
  const SettingEntry* get(std::string_view key) const;

  // The entry a key that is not a key most likely stands for: the one whose
  // key is nearest by `edit_distance` when that is under kSuggestDistance
  // (the earlier one on a tie); else the only entry whose `name` is `key`
  // exactly; else none.
  const SettingEntry* suggest(std::string_view key) const;
};

// A mistyped key is recognised up to three edits away (a letter missing, one
// too many, one wrong); further than that the guesses stop being helpful.
inline constexpr std::size_t kSuggestDistance = 4;

// The process's catalog, built on the first call; concurrent first callers
// wait for the one build and all get the same catalog.
const Catalog& catalog();

// Builds a new catalog from the root schema and the defaults' TOML form.
// Only `catalog()` needs this; it is public so the build can be measured.
// Stops the program when the defaults do not turn into TOML (a programming
// error).
Catalog build_catalog();

// Reflows a description written with hard line breaks: paragraphs are split
// at "\n\n", each paragraph's lines trimmed of white space and joined with
// one space, the paragraphs joined again with "\n\n".
std::string paragraphs(std::string_view text);

// The choice named by one member of a "oneOf" list: its "const" when that is
// a string, with its "description" reflowed; none for any other member.
std::optional<SettingChoice> choices_of(const nlohmann::json& member);

// The Levenshtein distance counted in Unicode scalar values; case counts.
// Each ill-formed UTF-8 subpart counts as one U+FFFD.
std::size_t edit_distance(std::string_view a, std::string_view b);

// "from {min} to {max}", "at least {min}" or "at most {max}"; none without
// bounds. Whole numbers are written without a decimal point, others in the
// shortest decimal form that reads back to the same value.
std::optional<std::string> range_text(const SettingEntry& entry);

// The value of the dotted key ("mouse.wheel_lines") in the configuration's
// TOML form, with its decoration cleared; none for a key without ".", an
// unknown section or setting, a section that is not a table, a setting that
// is not a plain value, or an unset optional setting. The key splits at its
// first ".". Stops the program when the configuration does not turn into
// TOML (a programming error).
std::optional<toml::Value> get_setting(const Config& config, std::string_view key);

// The same lookup in a document already made.
std::optional<toml::Value> get_setting(const toml::Document& document, std::string_view key);

// The TOML form of the platform's default settings (`Config::for_platform`),
// made once per process and never freed.
const toml::Document& default_document(Platform platform);

// True when the setting's default, written as TOML, differs between the
// macOS, Linux and Windows defaults (a value on one, none on another counts).
bool default_differs_by_platform(const SettingEntry& entry);

// A table (standard or inline) written as the text of a document of its
// own, whose top level holds the table's items in order; "" for an empty
// table. Lets one entry of a list of tables be read on its own.
std::string table_to_toml_text(const toml::Table& table);
std::string table_to_toml_text(const toml::InlineTable& table);

}  // namespace marlinth::config
