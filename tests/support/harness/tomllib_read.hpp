#pragma once
// TOML files as Python's standard reader (Debian's python3, tomllib) finds
// them, to hold what our writers make against a reader of its own: one
// python3 run for all the files, since starting it costs more than reading a
// file. A non-finite float, which JSON cannot carry, becomes the text "nan",
// "inf" or "-inf".
//
//   const std::vector<nlohmann::json> read = test_support::tomllib_read({a, b});

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace marlinth::test_support {

// Each file as tomllib reads it, in the order given; a file tomllib refuses
// gives {"tomllib refused": message}. Throws when python3 fails or is silent.
std::vector<nlohmann::json> tomllib_read(const std::vector<std::string>& paths);

}  // namespace marlinth::test_support
