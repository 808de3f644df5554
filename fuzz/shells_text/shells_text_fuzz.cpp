// Outside text shell discovery reads: a login-shell file, a bash version
// text, the Visual Studio installer's listing, registry AutoRun values and
// names to make IDs from. None may crash; every result stays within the
// input's size (IDs within the longest lower-case expansion) and IDs are
// valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "shells/bash_version.hpp"
#include "shells/clink.hpp"
#include "shells/discovery.hpp"
#include "shells/shell_list.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const auto& line : shells::login_shell_lines(input)) {
    if (line.empty() || line.front() != '/') std::abort();
    total += line.size();
  }
  if (total > size) std::abort();
  (void)shells::bash_major_version(input);
  total = 0;
  for (const auto& instance : shells::parse_vs_listing(input))
    for (const auto& [key, value] : instance) total += key.size() + value.size();
  if (total > size) std::abort();
  if (shells::autorun_program(input).size() > size) std::abort();
  (void)shells::mentions_clink(input);
  const std::string id = shells::shell_id_from_name(input);
  // A character of at most four bytes lower-cases to at most three of at most four.
  if (id.size() > 3 * size || !base::is_valid_utf8(id)) std::abort();
  if (id.starts_with('-') || id.ends_with('-')) std::abort();
  return 0;
}
