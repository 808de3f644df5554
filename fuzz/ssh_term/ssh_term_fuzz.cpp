// Outside text `marlinth ssh-term` and `imgcat` read: ssh's command line (the
// input's NUL-separated parts), `ssh -G` output, skip patterns against host
// names, terminfo-hosts files, and image sizes. None may crash; a connection
// never holds more than the command line or starts with an option-looking
// destination, and values and lines stay inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "cli/inline_image.hpp"
#include "cli/ssh_rules.hpp"

using namespace marlinth;

namespace {

bool inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::vector<std::string_view> args;
  for (size_t start = 0; start <= input.size();) {
    const size_t end = std::min(input.find('\0', start), input.size());
    args.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  if (auto connection = cli::ssh_connection(args)) {
    if (connection->args.empty() || connection->args.size() > args.size()) std::abort();
    if (connection->args.back().starts_with('-')) std::abort();
  }

  for (std::string_view name : {"hostname", "user", "port"}) {
    if (auto value = cli::ssh_config_value(input, name)) {
      if (!inside(*value, input) || value->find('\n') != std::string_view::npos) std::abort();
    }
  }
  for (std::string_view line : cli::terminfo_host_lines(input)) {
    if (!inside(line, input) || line.find('\n') != std::string_view::npos) std::abort();
  }

  const size_t half = input.size() / 2;
  const bool matched = cli::glob_match(input.substr(0, half), input.substr(half));
  // A pattern always matches itself when it holds no "?" or "*" of its own.
  if (input.substr(0, half).find_first_of("?*") == std::string_view::npos &&
      input.substr(0, half) == input.substr(half) && !matched)
    std::abort();

  if (auto size = cli::parse_size(input); size && *size != input) std::abort();
  return 0;
}
