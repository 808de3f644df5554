#include "shells/local_host.hpp"

#include <sys/utsname.h>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace marlinth::shells {
namespace {

using base::equal_ignoring_ascii_case;

std::string_view short_form(std::string_view name) {
  return name.substr(0, name.find('.'));
}

}  // namespace

bool is_local_host_on(std::string_view host, std::string_view node_name) {
  if (host.empty() || equal_ignoring_ascii_case(host, "localhost")) return true;
  if (node_name.empty() || !base::is_valid_utf8(node_name)) return false;
  if (equal_ignoring_ascii_case(host, node_name)) return true;
  // An empty short form (a name starting with ".") would match every other
  // such name; it names no machine.
  const auto node_short = short_form(node_name);
  if (node_short.empty()) return false;
  return equal_ignoring_ascii_case(host, node_short) ||
         equal_ignoring_ascii_case(short_form(host), node_short);
}

bool is_local_host(std::string_view host) {
  if (host.empty()) return true;
  utsname names{};
  if (::uname(&names) != 0) return is_local_host_on(host, {});
  return is_local_host_on(host, names.nodename);
}

}  // namespace marlinth::shells
