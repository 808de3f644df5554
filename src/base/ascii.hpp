#pragma once
// ASCII case rules for names that are compared without case by convention
// (program names, Windows paths, host names): only A-Z and a-z change;
// every other byte, UTF-8 included, is compared as it is.

#include <string>
#include <string_view>

namespace marlinth::base {

constexpr char lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower_ascii(std::string_view text);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace marlinth::base
