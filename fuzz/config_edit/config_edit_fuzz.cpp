// Arbitrary settings text through setting and resetting one key of a small
// table: no crash; a success parses, reads back the value set (or lacks the
// key reset), and leaves every other key of the table as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "config/edit/edit.hpp"
#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace {

using marlinth::config::edit::EditErrorKind;
namespace toml = marlinth::toml;
namespace edit = marlinth::config::edit;

struct Change {
  std::string_view key;
  std::string_view value;
};

constexpr Change kChanges[] = {
    {"font.size", "14"},
    {"appearance.theme", "\"lamplight\""},
    {"cursor.blink", "true"},
    {"font.family", "[\"Menlo\", \"a\\\"b\"]"},
    {"a.b", "{ x = 1 }"},
    {"keys.copy", "\"Ctrl+Shift+C\""},
    {"x.y", "1979-05-27T07:32:00Z"},
    {"font.size", "-0.5e3"},
};
constexpr size_t kChangeCount = sizeof kChanges / sizeof kChanges[0];

// The value at "section.name" written without decoration, as the edits see
// it: a header table, a dotted-key table or an inline table.
std::optional<std::string> value_at(const toml::Document& document, std::string_view key) {
  const size_t dot = key.find('.');
  const toml::Item* section = document.root.get(key.substr(0, dot));
  if (section == nullptr) return std::nullopt;
  const toml::Value* value = nullptr;
  if (const toml::Table* table = section->as_table()) {
    const toml::Item* item = table->get(key.substr(dot + 1));
    value = item != nullptr ? item->as_value() : nullptr;
  } else if (const toml::Value* inline_value = section->as_value();
             inline_value != nullptr && inline_value->as_inline_table() != nullptr) {
    value = inline_value->as_inline_table()->get(key.substr(dot + 1));
  }
  if (value == nullptr) return std::nullopt;
  toml::Value bare = *value;
  bare.clear_decor();
  return toml::to_string(bare);
}

// Every other key of the table holds what it held before.
void check_others_kept(const toml::Document& before, const toml::Document& after,
                       std::string_view changed) {
  for (const Change& other : kChanges) {
    if (other.key == changed) continue;
    if (value_at(before, other.key) != value_at(after, other.key)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Change& change = kChanges[data[0] % kChangeCount];
  const bool reset = (data[0] / kChangeCount) % 2 == 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto before = toml::parse(text);
  const auto value = toml::parse_value(change.value);
  if (!value) std::abort();

  const auto result = reset ? edit::reset_value(text, change.key, *value)
                            : edit::set_value(text, change.key, *value);
  if (!result) {
    // Only a text that does not parse, or a section bound to something else
    // for a set, is refused.
    if (result.error().kind == EditErrorKind::BadKey) std::abort();
    if (result.error().kind == EditErrorKind::Parse && before) std::abort();
    if (result.error().kind == EditErrorKind::NotASection && (reset || !before)) std::abort();
    return 0;
  }
  if (!before) std::abort();
  const auto after = toml::parse(*result);
  if (!after) std::abort();
  const std::optional<std::string> now = value_at(*after, change.key);
  if (reset) {
    if (now.has_value()) std::abort();
  } else {
    toml::Value bare = *value;
    bare.clear_decor();
    if (now != toml::to_string(bare)) std::abort();
  }
  check_others_kept(*before, *after, change.key);
  return 0;
}
