// Finding entries: by exact key, by the nearest key, by the bare setting name.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "config/catalog/catalog.hpp"

namespace marlinth::config {
namespace {

std::u32string scalars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) out.push_back(base::next_char(text, pos));
  return out;
}

std::string_view platform_word(Platform platform) {
  switch (platform) {
    case Platform::MacOs:
      return "macos";
    case Platform::Windows:
      return "windows";
    case Platform::Linux:
      break;
  }
  return "linux";
}

}  // namespace

const SettingEntry* Catalog::get(std::string_view key) const {
  for (const SettingEntry& entry : entries) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

const SettingEntry* Catalog::suggest(std::string_view key) const {
  const SettingEntry* nearest = nullptr;
  std::size_t best = std::numeric_limits<std::size_t>::max();
  for (const SettingEntry& entry : entries) {
    const std::size_t distance = edit_distance(entry.key, key);
    // Strictly smaller: on a tie the earlier entry stays.
    if (distance < best) {
      best = distance;
      nearest = &entry;
    }
  }
  if (nearest && best < kSuggestDistance) return nearest;
  // A bare setting name stands for its setting only when no other section
  // has a setting of that name.
  const SettingEntry* named = nullptr;
  for (const SettingEntry& entry : entries) {
    if (entry.name != key) continue;
    if (named) return nullptr;
    named = &entry;
  }
  return named;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  const std::u32string left = scalars(a);
  const std::u32string right = scalars(b);
  // One row of counters over `right`: row[j] is the distance between the
  // prefix of `left` seen so far and the first j characters of `right`.
  std::vector<std::size_t> row(right.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i + 1;
    for (std::size_t j = 0; j < right.size(); ++j) {
      const std::size_t replace = diagonal + (left[i] == right[j] ? 0 : 1);
      diagonal = row[j + 1];
      row[j + 1] = std::min({replace, row[j + 1] + 1, row[j] + 1});
    }
  }
  return row.back();
}

bool SettingEntry::on_platform(Platform platform) const {
  if (platforms.empty()) return true;
  return std::ranges::find(platforms, platform_word(platform)) != platforms.end();
}

}  // namespace marlinth::config
