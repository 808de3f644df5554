// The Markdown reference of every setting that is not hidden.

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "base/quote.hpp"
#include "config/first_run/generated_texts.hpp"

namespace marlinth::config {
namespace {

// The raw string ends with a single line break, and each section heading starts with another,
// which makes the empty line Markdown needs between them. The backslashes in the Windows path are
// literal here.
constexpr std::string_view kDocsHeader = R"--(# Configuration reference

Generated from the settings' definitions by `marlinth config docs`; don't edit by hand.

The config file is TOML. `marlinth config path` prints where it is: by default
`~/.config/marlinth/config.toml` on Linux, `%APPDATA%\Marlinth\config.toml` on Windows, and on
macOS `~/Library/Application Support/Marlinth/config.toml` (or `~/.config/marlinth/config.toml`
if that exists). `MARLINTH_CONFIG` names another file. Changes apply when the file is saved;
a setting with a bad value keeps its last good value, and the problem is shown.

`include = ["other.toml"]` at the top reads other files first (relative to this one);
this file's settings win.
)--";

// Linux leaves the switch by break and shares the last return, which also gives every path a
// value.
std::string_view display_name(Platform platform) {
  switch (platform) {
    case Platform::MacOs:
      return "macOS";
    case Platform::Windows:
      return "Windows";
    case Platform::Linux:
      break;
  }
  return "Linux";
}

// The range is joined with a comma, so "from 1 to 100" on an integer gives "whole number, from 1
// to 100"; without a range bounds is empty and adds nothing. Kinds that aren't numeric ignore it.
std::string type_text(const SettingEntry& entry) {
  const std::optional<std::string> range = range_text(entry);
  const std::string bounds = range ? ", " + *range : std::string();
  switch (entry.kind.tag) {
    case SettingKind::Tag::Bool:
      return "`true` or `false`";
    case SettingKind::Tag::Integer:
      return "whole number" + bounds;
    case SettingKind::Tag::Number:
      return "number" + bounds;
    case SettingKind::Tag::AutoInteger:
      return "`\"auto\"` or a whole number" + bounds;
    case SettingKind::Tag::String:
      return "string";
    case SettingKind::Tag::List:
      return "list of strings";
    case SettingKind::Tag::Choice:
      // Left open on purpose: write_entry lists the choices as nested items right below this line.
      return "one of";
    case SettingKind::Tag::Binding:
      return "key binding: modifiers (`Cmd`, `Ctrl`, `Alt`, `Shift`, `Super`) and a key joined by "
             "`+`, or `\"none\"`";
  }
  return "string";
}

// One default for every platform the setting applies on, or each with its
// platform's name.
std::string defaults_text(const SettingEntry& entry) {
  // Texts are gathered in the order of kAllPlatforms, which fixes the order in the output. A
  // platform with no default text is left out, so it neither breaks the equality below nor gets
  // named.
  std::vector<std::pair<std::string, Platform>> found;
  for (const Platform platform : kAllPlatforms) {
    if (!entry.on_platform(platform)) continue;
    if (auto text = default_text(entry, platform)) found.emplace_back(std::move(*text), platform);
  }
  if (found.empty()) return "";
  bool all_equal = true;
  // Comparing with the first text is enough to show all are equal, and a single text passes too.
  // If two platforms had 13.0 and 11.0, each would be written with its platform's name, separated
  // by a comma.
  for (const auto& [text, platform] : found) all_equal = all_equal && text == found.front().first;
  if (all_equal) return fmt::format("`{}`", found.front().first);
  std::string out;
  for (const auto& [text, platform] : found) {
    if (!out.empty()) out += ", ";
    out += fmt::format("`{}` on {}", text, display_name(platform));
  }
  return out;
}

// Joins the names of the platforms the setting applies on with " and ", in kAllPlatforms order.
// write_entry asks for it only when the entry lists platforms.
std::string platforms_text(const SettingEntry& entry) {
  std::string out;
  for (const Platform platform : kAllPlatforms) {
    if (!entry.on_platform(platform)) continue;
    if (!out.empty()) out += " and ";
    out += display_name(platform);
  }
  return out;
}

// Starts with an empty line, so entries need no separator from the caller. The description goes in
// unwrapped, as Markdown, unlike in the settings template, where it is rewrapped as comment lines.
void write_entry(std::string& out, const SettingEntry& entry) {
  out += fmt::format("\n### `{}`: {}\n\n{}\n\n", entry.key, entry.title, entry.description);
  out += fmt::format("- Type: {}\n", type_text(entry));
  if (entry.kind.is(SettingKind::Tag::Choice)) {
    for (const SettingChoice& choice : entry.kind.choices) {
      // The two leading spaces nest the choices under the "Type" item; without them they would
      // read as items of the same level.
      out += fmt::format("  - `{}`: {}\n", base::quoted(choice.value), choice.description);
    }
  }
  out += fmt::format("- Default: {}\n", defaults_text(entry));
  // An empty list puts no limit in the text, so the line is left out rather than naming every
  // platform.
  if (!entry.platforms.empty()) out += fmt::format("- Only on {}\n", platforms_text(entry));
  out += fmt::format("- Settings window: {} \u203a {}\n", entry.category, entry.title);
}

}  // namespace

// Sections come in catalog order, and the entries are scanned anew for each one, so entries of a
// section needn't stand together in the catalog. An entry whose section isn't in the catalog's
// list doesn't appear. No platform is passed in: differences between platforms are written out
// within each entry.
std::string config_docs() {
  const Catalog& settings = catalog();
  std::string out(kDocsHeader);
  for (const CatalogSection& section : settings.sections) {
    bool header_written = false;
    for (const SettingEntry& entry : settings.entries) {
      if (entry.section != section.name || entry.hidden) continue;
      // The heading waits for the first visible entry, so a section whose settings are all hidden
      // leaves no empty heading.
      if (!header_written) {
        out += fmt::format("\n## `[{}]`\n\n{}\n", section.name, section.description);
        header_written = true;
      }
      write_entry(out, entry);
    }
  }
  return out;
}

}  // namespace marlinth::config
