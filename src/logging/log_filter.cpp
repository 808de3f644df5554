/*
 * Turns filter text into a default level and a list of target levels, then answers lookups from
 * them. One bad directive makes parse reject the whole text, while level_for scans the list in
 * written order for the longest match.
 */
#include "logging/log_filter.hpp"

namespace marlinth::logging {
namespace {

std::optional<spdlog::level::level_enum> parse_level(std::string_view word) {
  using namespace spdlog::level;
  static constexpr std::pair<std::string_view, level_enum> kLevels[] = {
      {"trace", trace},  {"debug", debug}, {"info", info},         {"warn", warn},
      {"warning", warn}, {"error", err},   {"critical", critical}, {"off", off},
  };
  std::string lower(word);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (auto [name, level] : kLevels)
    if (lower == name) return level;
  return std::nullopt;
}

bool covers(std::string_view directive_target, std::string_view target) {
  if (!target.starts_with(directive_target)) return false;
  // What follows the prefix must be nothing or a "::" boundary, so "marlinthd" covers
  // "marlinthd::layout" but not "marlinthdx".
  std::string_view rest = target.substr(directive_target.size());
  return rest.empty() || rest.starts_with("::");
}

}  // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  bool any = false;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view directive = text.substr(0, comma);
    // Without a comma the rest must become empty to end the loop: npos + 1 wraps to 0, which would
    // read the same directive forever.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    while (!directive.empty() && directive.front() == ' ') directive.remove_prefix(1);
    while (!directive.empty() && directive.back() == ' ') directive.remove_suffix(1);
    if (directive.empty()) continue;
    size_t equals = directive.find('=');
    if (equals == std::string_view::npos) {
      auto level = parse_level(directive);
      if (!level) return std::nullopt;
      filter.default_level_ = *level;
    } else {
      std::string_view target = directive.substr(0, equals);
      auto level = parse_level(directive.substr(equals + 1));
      if (target.empty() || !level) return std::nullopt;
      filter.targets_.emplace_back(std::string(target), *level);
    }
    any = true;
  }
  // Text of only commas and spaces, or none at all, is invalid too.
  if (!any) return std::nullopt;
  return filter;
}

LogFilter LogFilter::default_filter() {
  return LogFilter{};
}

spdlog::level::level_enum LogFilter::level_for(std::string_view target) const {
  const std::pair<std::string, spdlog::level::level_enum>* best = nullptr;
  // On equal lengths the later entry wins: "a=info,a=debug" gives debug for "a".
  for (const auto& entry : targets_)
    if (covers(entry.first, target) && (!best || entry.first.size() >= best->first.size()))
      best = &entry;
  return best ? best->second : default_level_;
}

}  // namespace marlinth::logging
