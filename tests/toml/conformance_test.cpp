// The toml-test suite: every valid document parses to the tagged JSON beside
// it and writes back byte for byte; every invalid document is refused.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/text_files.hpp"
#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace marlinth::toml {
namespace {

using nlohmann::json;

// The public toml-test suite, kept beside the test (see toml-test/SOURCE).
const std::string kSuite = MARLINTH_SOURCE_DIR "/tests/toml/toml-test/tests/";

using test_support::read_file;

// `kind` is a prefix with its slash, so "valid/" does not also pick up "invalid/" names. The
// ending leaves out the JSON files listed beside the documents. A list that can't be read gives an
// empty result, which both tests assert against before looping.
std::vector<std::string> cases(std::string_view kind) {
  std::vector<std::string> out;
  std::istringstream list(read_file(kSuite + "files-toml-1.1.0"));
  for (std::string line; std::getline(list, line);)
    if (line.starts_with(kind) && line.ends_with(".toml")) out.push_back(line);
  return out;
}

// Declared ahead because the two table overloads below call it for their values, and it calls back
// into them for nested inline tables.
json tagged(const Value& value);

json tagged(const InlineTable& table) {
  json out = json::object();
  for (const InlineEntry& entry : table.entries()) out[entry.key.name] = tagged(entry.value);
  return out;
}

// An entry's item is a value, a table or an array of tables. The last becomes a plain JSON array
// of objects, the same shape an array of inline tables gets, so the comparison does not see which
// form the document used.
json tagged(const Table& table) {
  json out = json::object();
  for (const Entry& entry : table.entries()) {
    if (const Value* value = entry.item.as_value()) {
      out[entry.key.name] = tagged(*value);
    } else if (const Table* child = entry.item.as_table()) {
      out[entry.key.name] = tagged(*child);
    } else if (const ArrayOfTables* tables = entry.item.as_array_of_tables()) {
      json array = json::array();
      for (const Table& element : tables->tables) array.push_back(tagged(element));
      out[entry.key.name] = array;
    }
  }
  return out;
}

// These are the type names the suite's JSON uses; `same` also relies on their spelling to pick the
// date and time comparison.
std::string date_time_type(DateTimeKind kind) {
  switch (kind) {
    case DateTimeKind::OffsetDateTime:
      return "datetime";
    case DateTimeKind::LocalDateTime:
      return "datetime-local";
    case DateTimeKind::LocalDate:
      return "date-local";
    case DateTimeKind::LocalTime:
      return "time-local";
  }
  return "";
}

// A scalar becomes an object of two strings, so the integer 42 is {"type": "integer", "value":
// "42"}. Arrays and inline tables carry no tag of their own; only the scalars inside them do.
json tagged(const Value& value) {
  auto scalar = [](std::string type, std::string text) {
    return json{{"type", std::move(type)}, {"value", std::move(text)}};
  };
  switch (value.kind()) {
    case ValueKind::String:
      return scalar("string", *value.as_string());
    case ValueKind::Integer:
      return scalar("integer", std::to_string(*value.as_integer()));
    case ValueKind::Float:
      return scalar("float", format_float(*value.as_float()));
    case ValueKind::Boolean:
      return scalar("bool", *value.as_boolean() ? "true" : "false");
    case ValueKind::DateTime: {
      const DateTime& when = *value.as_date_time();
      return scalar(date_time_type(when.kind()), when.to_string());
    }
    case ValueKind::Array: {
      json out = json::array();
      for (const Value& element : value.as_array()->values) out.push_back(tagged(element));
      return out;
    }
    case ValueKind::InlineTable:
      return tagged(*value.as_inline_table());
  }
  return nullptr;
}

// The ending covers "nan" with or without a sign, since the sign of a NaN plays no part in the
// comparison.
double float_of(const std::string& text) {
  if (text.ends_with("nan")) return NAN;
  if (text == "inf" || text == "+inf") return INFINITY;
  if (text == "-inf") return -INFINITY;
  return std::stod(text);
}

// Compares the suite's expectation with ours; the path names the first
// difference.
bool same(const json& expected, const json& actual, const std::string& path, std::string& why) {
  // Requiring "type" to be a string tells a tagged scalar from a document's table that happens to
  // have keys named type and value: there, "type" holds a tagged object, and the comparison goes
  // on below as for other tables.
  if (expected.is_object() && expected.contains("type") && expected.contains("value") &&
      expected["type"].is_string()) {
    std::string type = expected["type"];
    std::string want = expected["value"];
    if (!actual.is_object() || actual.value("type", "") != type) {
      why = path + ": expected type " + type + ", got " + actual.dump();
      return false;
    }
    std::string got = actual["value"];
    bool equal = want == got;
    // Compared as numbers, because one float has many spellings, such as 1e2 and 100.0. NaN needs
    // its own test, as it never equals itself.
    if (type == "float") {
      double a = float_of(want);
      double b = float_of(got);
      equal = (std::isnan(a) && std::isnan(b)) || a == b;
    } else if (type == "integer") {
      // The numbers count here, not the digits as written.
      equal = std::stoll(want) == std::stoll(got);
    } else if (type.starts_with("datetime") || type.ends_with("-local")) {
      // Trailing zeros of a fraction do not change the time.
      auto a = parse_date_time(want);
      auto b = parse_date_time(got);
      // A fraction of "500" becomes "5" and one of "000" becomes empty, so it equals a time
      // written without a fraction. A text that did not parse is left alone and fails the
      // comparison below.
      auto trim = [](std::optional<DateTime>& when) {
        if (when && when->time) {
          std::string& fraction = when->time->fraction;
          while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        }
      };
      trim(a);
      trim(b);
      equal = a && b && *a == *b;
    }
    if (!equal) why = path + ": expected " + want + ", got " + got;
    return equal;
  }
  // With equal sizes, finding each expected key below also proves that ours has no extra ones, so
  // the objects need walking in one direction only. For arrays it keeps the index within both.
  if (expected.type() != actual.type() || expected.size() != actual.size()) {
    why = path + ": expected " + expected.dump() + ", got " + actual.dump();
    return false;
  }
  if (expected.is_array()) {
    for (size_t i = 0; i < expected.size(); ++i)
      if (!same(expected[i], actual[i], path + "[" + std::to_string(i) + "]", why)) return false;
    return true;
  }
  for (const auto& [key, child] : expected.items()) {
    // Must come before the lookup: indexing a const JSON object with a key it lacks is undefined.
    if (!actual.contains(key)) {
      why = path + ": missing key " + key;
      return false;
    }
    // The path grows on the way down, so a difference in the second element of key `a` at the root
    // is reported at ".a[1]". Returning at once keeps `why` at the first one found.
    if (!same(child, actual[key], path + "." + key, why)) return false;
  }
  return true;
}

// A document that fails to parse is recorded and skipped, so one run reports every failing
// document rather than the first.
TEST(TomlConformance, ValidDocumentsMatchTheirJsonAndRoundTrip) {
  std::vector<std::string> valid = cases("valid/");
  ASSERT_FALSE(valid.empty()) << "the toml-test list is missing";
  for (const std::string& name : valid) {
    std::string text = read_file(kSuite + name);
    auto document = parse(text);
    if (!document) {
      ADD_FAILURE() << name << ": "
                    << display_error(text, document.error().span, document.error().message());
      continue;
    }
    // Five characters are the ".toml" ending: "valid/x.toml" is checked against "valid/x.json".
    std::string json_name = name.substr(0, name.size() - 5) + ".json";
    json expected = json::parse(read_file(kSuite + json_name));
    std::string why;
    EXPECT_TRUE(same(expected, tagged(document->root), "", why)) << name << why;
    // The text was read as binary, so a changed line ending counts as a difference too. This holds
    // the writer to the source's spelling, which the JSON comparison above ignores for numbers and
    // times.
    EXPECT_EQ(to_string(*document), text) << name << " does not round-trip";
  }
}

// Only the refusal is checked, not the message or the place of the error.
TEST(TomlConformance, InvalidDocumentsAreRefused) {
  std::vector<std::string> invalid = cases("invalid/");
  ASSERT_FALSE(invalid.empty());
  for (const std::string& name : invalid) {
    std::string text = read_file(kSuite + name);
    EXPECT_FALSE(parse(text).has_value()) << name << " was accepted";
  }
}

}  // namespace
}  // namespace marlinth::toml
