// The commented default settings file: every setting commented out under its
// section's header, then commented examples of the entry lists.

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "base/quote.hpp"
#include "config/first_run/generated_texts.hpp"
#include "config/schema/schema_file.hpp"

namespace marlinth::config {
namespace {

// The include example has to stay above the first section header: in TOML a key after a header
// belongs to that table, so uncommented further down it would no longer be a top-level include.
// The text ends with one line break, and config_template adds the empty line before whatever
// follows.
constexpr std::string_view kTemplateHeader = R"--(#
# Marlinth configuration
#
# Every setting is below with its default value, commented out. Remove the # in front
# of one to change it; changes apply as soon as the file is saved. The settings window
# edits this same file and keeps your comments.
#
# `marlinth config docs` describes every setting, and `marlinth config validate` checks
# this file. Start Marlinth with --safe-mode to ignore it.
#
# Settings from other files, read first; this file's settings win:
# include = ["colors.toml"]
)--";

// The entry lists have no defaults to show: an example of each instead, in
// the order the settings declare them (workspace templates are made in the
// settings window only).
constexpr std::array<std::string_view, 7> kListExamples{
    R"--(# Profiles: settings for the panes they match, by the host the shell is on (as the shell
# integration reports it, also over SSH), its folder, or the program the pane started
# with. All of a profile's patterns must match (`*` any characters, `?` one; empty
# matches anything), and the first profile that matches applies. Add as many as you like.
#
# [[profiles]]
# name = "Production"
# host = "prod-*"
# folder = ""                # like "~/work/*"
# shell = ""                 # like "fish" or "wsl:*"
# theme = "daylight"         # "lamplight" or "daylight"
# background = "#2a1414"
# cursor = "underline"       # "block", "beam" or "underline"
# term = ""                  # TERM for sessions that start matching
# ai = false                 # no AI features in these panes
)--",
    R"--(# Shells: the ones new tabs can start. Marlinth finds the shells installed (`marlinth
# shells` lists them with their IDs); an entry with a found shell's id changes it (name,
# folder, env, hide), and one with a command of its own adds a shell.
#
# [[shells]]
# id = "tools"
# name = "Work tools"
# command = ["bash", "-l"]  # empty: as found
# folder = "~/work"           # empty: the home folder
# env = { PROJECT = "x" }
# hide = false
)--",
    R"--(# AI models: the ones AI features can ask once `ai.enabled` is on; `ai.model` picks one by
# name. Without any, it's Claude Sonnet on Anthropic. A key, when a model needs one, is
# kept in the system's keychain (set it in the settings window or with `marlinth ai key
# set <name>`), never in this file.
#
# [[ai_models]]
# name = "Claude Sonnet"
# provider = "anthropic"      # "anthropic", "openai" or "openai-compatible"
# model = "claude-sonnet-5-5"
#
# [[ai_models]]
# name = "Local"
# provider = "openai-compatible"
# model = "llama3.2"
# endpoint = "http://localhost:11434/v1"  # Ollama; LM Studio: http://localhost:1234/v1
#
# A hosted service such as OpenRouter is provider "openai-compatible" too, with its
# OpenAI-compatible endpoint "https://openrouter.ai/api/v1". The settings window lists
# each provider's models to choose from, with the one recommended.
)--",
    R"--(# MCP servers: programs that speak MCP over their stdin and stdout. While the chat's agent
# mode is on, Marlinth starts them and offers their tools to the model; each tool call
# waits for your approval. They start with your login shell's PATH.
#
# [[mcp_servers]]
# name = "Everything"
# command = ["npx", "-y", "@modelcontextprotocol/server-everything"]
# folder = ""                # empty: the home folder
# env = { }
)--",
    R"--(# Triggers: patterns each finished line of output is matched against (not full-screen
# programs' screens). A match can be tinted and can notify you; a trigger never runs a
# command or types text.
#
# [[triggers]]
# name = "Build failed"      # a notification's title; empty: the pattern
# pattern = "error|FAILED"   # a regular expression; (?i) at the start ignores case
# highlight = "danger"       # "danger", "warning", "success" or "info"
# notify = true                # mark the pane and notify (at most every 10 seconds)
)--",
    R"--(# Hosts: computers reached over SSH by a name of their own, listed first in the Connect
# card. Your SSH config (~/.ssh/config) still applies; Marlinth only reads it.
#
# [[hosts]]
# name = "nas"                      # what tabs, menus and the Connect card call it
# address = "me@nas.local"          # where ssh connects; empty: the name
# port = 0                         # 0: ssh's own
# jump = ""                      # go through these first, as ssh -J takes them
# forwards = ["8080:localhost:80"] # ports forwarded while connected, as ssh -L
# folder = "~/src"               # where new tabs there start; empty: the home folder
# group = "Home"                 # a heading in the Connect card; empty: Saved
)--",
    R"--(# Snippets: commands kept to type again, from the palette and the Snippets panel. A
# snippet is typed at the prompt and never run; Enter is yours. {{name}} is a blank to fill
# as it's used, {{name:main}} one filled with main at first.
#
# [[snippets]]
# name = "Switch branch"
# command = "git switch {{branch:main}}"
# description = ""            # what it does, under its name
# group = "Git"               # a heading in the Snippets panel; empty: none
)--",
};

// "from 1 to 100" as a sentence of its own: "From 1 to 100.".
std::string range_sentence(std::string range) {
  // The check keeps the first character from being written in an empty string. The cast matters
  // because toupper is undefined for negative values, which a plain char can hold for bytes above
  // 127.
  if (!range.empty())
    range[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(range[0])));
  return range + ".";
}

// Writes the description, then the range, then the choices, and the default line last, right where
// a reader removes the "#". Everything is a comment line, so a fresh file sets nothing and the
// built-in defaults stay in force.
void write_entry(std::string& out, const SettingEntry& entry, Platform platform) {
  write_comment(out, entry.description, "");
  if (const std::optional<std::string> range = range_text(entry)) {
    // The range is a paragraph of its own, starting on a new line: "from 1 to 100" becomes "# From
    // 1 to 100.".
    write_comment(out, range_sentence(*range), "");
  }
  if (entry.kind.is(SettingKind::Tag::Choice)) {
    for (const SettingChoice& choice : entry.kind.choices) {
      // Choices read as list items, so their closing periods are dropped below. A value beam
      // described as "A thin bar." becomes "#   "beam": A thin bar", the two extra spaces coming
      // from the indent passed to write_comment.
      std::string line = fmt::format("{}: {}", base::quoted(choice.value), choice.description);
      while (line.ends_with('.')) line.pop_back();
      write_comment(out, line, "  ");
    }
  }
  // This line's shape is a contract with set_value, which looks under the section's header for
  // "#", the name and "=" and turns that line into the live one. It uses the bare name because the
  // header above already gives the section: under [font] it is "# size = 13.0", not "# font.size =
  // 13.0". A setting without a default keeps its description but gets no such line.
  if (const std::optional<std::string> value = default_text(entry, platform)) {
    out += fmt::format("# {} = {}\n", entry.name, *value);
  }
}

}  // namespace

// Builds the whole file for one platform: schema line, introduction, sections with their settings,
// then the examples. Section headers are written live while their settings are commented out, so
// the file parses as a set of empty tables. set_value depends on that: its quick edit needs a real
// header to search below, and otherwise has to go through the document.
std::string config_template(Platform platform) {
  const Catalog& settings = catalog();
  // To a TOML reader this is an ordinary comment; editors with schema support take the schema's
  // path from it. The "./" makes the path relative, so the schema file is expected beside the
  // settings file.
  std::string out = fmt::format("#:schema ./{}\n", kSchemaFileName);
  out += kTemplateHeader;
  for (const CatalogSection& section : settings.sections) {
    // The entries are gathered before anything is written, because the header must not appear
    // until it is known that something goes under it. The pointers refer to the catalog's own
    // entries, which aren't copied.
    std::vector<const SettingEntry*> shown;
    for (const SettingEntry& entry : settings.entries) {
      if (entry.section == section.name && !entry.hidden && entry.on_platform(platform)) {
        shown.push_back(&entry);
      }
    }
    // A section with only hidden settings, or none for this platform, leaves neither header nor
    // description.
    if (shown.empty()) continue;
    out += '\n';
    // The description stands above the header, so it is outside the part set_value searches for
    // this section, which starts after the header's line.
    write_comment(out, section.description, "");
    out += fmt::format("[{}]\n", section.name);
    for (size_t i = 0; i < shown.size(); ++i) {
      // Empty lines go between settings only; the first one follows its header directly.
      if (i > 0) out += '\n';
      write_entry(out, *shown[i], platform);
    }
  }
  // The examples can stand after the last section because each starts with its own [[...]] header:
  // uncommented, it opens a new top-level entry instead of adding keys to the section above. They
  // don't depend on the platform. Each text ends with a line break, so the one added here becomes
  // an empty line between examples.
  for (const std::string_view example : kListExamples) {
    out += '\n';
    out += example;
  }
  return out;
}

}  // namespace marlinth::config
