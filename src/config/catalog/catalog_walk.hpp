#pragma once
// The catalog's walk on its own: a settings document and a root schema in,
// a catalog out. `build_catalog` feeds it the defaults' TOML form and the
// generated root schema; tests feed it small hand-made pairs to reach the
// schema shapes the generated one does not have.
//
// The document drives: each top-level table (standard or inline) is a
// section, each of its keys a setting, in document order; anything else at
// the top level is skipped. A key without a property schema gets no entry;
// a schema member of an unexpected JSON type counts as absent.

#include <nlohmann/json.hpp>

#include "config/catalog/catalog.hpp"
#include "toml/table.hpp"

namespace marlinth::config {

Catalog catalog_from(nlohmann::json schema, const toml::Document& settings);

}  // namespace marlinth::config
