#pragma once
// Texts generated from the settings catalog, so that they never disagree with
// the schema: the commented default settings file that a first run writes
// (and `marlinth config default` prints), and the Markdown reference of every
// setting (`marlinth config docs`).
//
// The default file names the schema file in its first line, then holds every
// setting that is not hidden and applies on its platform, commented out with
// its description, range, choices and default under its section's real
// header, then commented examples of the entry lists. Comments wrap at 88
// bytes. The reference documents every setting that is not hidden, for every
// platform.

#include <optional>
#include <string>
#include <string_view>

#include "config/catalog/catalog.hpp"
#include "config/settings/platform.hpp"

namespace marlinth::config {

// The commented default settings file for `platform`.
std::string config_template(Platform platform);

// The Markdown reference.
std::string config_docs();

// Appends `text` to `out` as comment lines of at most 88 bytes where the
// words allow: "# " and `indent` before the first line, two more blanks
// before the others when `indent` is not empty. Words split at runs of
// Unicode white space; a word longer than a line stands alone; no words
// write nothing.
void write_comment(std::string& out, std::string_view text, std::string_view indent);

// The setting's default on the platform as TOML text ("13.0", "\"auto\"",
// "[\"DejaVu Sans Mono\", \"Liberation Mono\"]"), or none.
std::optional<std::string> default_text(const SettingEntry& entry, Platform platform);

}  // namespace marlinth::config
