#pragma once
// The files a first run leaves beside each other: the commented default
// settings file, written once where there is none, and `config.schema.json`,
// kept equal to this build's schema text so that an editor reading the
// settings file's first line checks it against the settings this build
// knows.
//
// Nothing the user made is ever replaced: the settings file is written only
// where lstat finds nothing (a link there, even one pointing nowhere, is
// neither replaced nor followed), and it is put in place by a rename that
// never replaces, so a file made meanwhile stays. The schema file is written
// when it is missing or is a regular file holding other text; anything else
// at its name is left alone.

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::config {

// Makes sure the settings file and the schema file exist; true when it wrote
// the settings file. `schema_text` is `schema_json(catalog())`, which callers
// that care for their start-up time take from the build instead of making
// it. The schema file is `config.schema.json` in the settings file's folder
// (the current folder for a bare file name), and none for an empty or root
// path. The first failure ends the call with the system's error: a look at
// the settings file's name that fails other than for a missing file, or a
// write; the settings file may then exist without the schema.
[[nodiscard]] base::Result<bool> ensure_config_files(const std::filesystem::path& config_path,
                                                     std::string_view schema_text);

// The same with the schema text made from the catalog.
[[nodiscard]] base::Result<bool> ensure_config_files(const std::filesystem::path& config_path);

}  // namespace marlinth::config
