// OSC payloads from a program: split at ';' as the pre-scanner does, then
// every mark parser and the URL helpers marks lead to. None may crash, and
// every text they return must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "core/blocks.hpp"
#include "core/marks.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> params;
  for (size_t start = 0;;) {
    const size_t end = input.find(';', start);
    params.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::optional<core::Mark> mark;
  core::parse_mark(params, mark);
  if (mark) {
    if (auto* dir = std::get_if<core::mark::WorkingDirectory>(&*mark)) {
      if (!base::is_valid_utf8(dir->url)) std::abort();
      if (auto parts = core::parse_file_url(dir->url)) {
        if (!base::is_valid_utf8(parts->second)) std::abort();
      }
    }
    if (auto* status = std::get_if<core::mark::ProgramStatus>(&*mark)) {
      const auto& r = status->report;
      if (r.title && (r.title->size() > core::kMaxTitleDecoded || !base::is_valid_utf8(*r.title))) {
        std::abort();
      }
    }
  }
  if (!base::is_valid_utf8(core::percent_decode(input))) std::abort();
  (void)core::parse_report(input);
  return 0;
}
