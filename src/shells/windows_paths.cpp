/*
 * Builds path text only: "C:\" and "Git" give "C:\Git", an empty base gives "\Git".
 */
#include "shells/windows_paths.hpp"

namespace marlinth::shells {

std::string join_windows_path(std::string_view base, std::string_view relative) {
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.remove_suffix(1);
  std::string out(base);
  out += '\\';
  out += relative;
  return out;
}

}  // namespace marlinth::shells
