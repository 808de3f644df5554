#pragma once
// The MARLINTH_LOG filter: comma-separated directives, each a level ("warn") or
// "target=level". A target directive covers that target and every target
// below it in the module path ("marlinthd" covers "marlinthd::layout"); the
// longest matching target wins, else the bare level, else "warn".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <spdlog/common.h>

namespace marlinth::logging {

class LogFilter {
 public:
  // None when the text is not a valid filter.
  static std::optional<LogFilter> parse(std::string_view text);
  static LogFilter default_filter();

  spdlog::level::level_enum level_for(std::string_view target) const;

 private:
  spdlog::level::level_enum default_level_ = spdlog::level::warn;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> targets_;
};

}  // namespace marlinth::logging
