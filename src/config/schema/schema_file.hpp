#pragma once
// The text of `config.schema.json`, the JSON Schema (draft 2020-12) that
// editors use to check and complete the settings file, written beside it.
//
// It is the catalog's root schema less the defaults that do not hold for
// every user: those of the sections and lists themselves, and those of the
// settings whose default differs between platforms (the font families and
// some key bindings). Members are sorted by key, indented by two spaces, and
// the text ends with a line feed; one build always gives the same bytes, so
// a file that holds them is current.

#include <string>

#include "config/catalog/catalog.hpp"

namespace marlinth::config {

// The file name the commented default file's first line names.
inline constexpr const char* kSchemaFileName = "config.schema.json";

std::string schema_json(const Catalog& catalog);

}  // namespace marlinth::config
