#pragma once
// Byte sequences played through the engine and through a real terminal
// (tmux, xterm) of 24 × 80, whose screens must agree: the cases both
// differential suites run.

#include <ostream>
#include <span>
#include <string>

namespace marlinth::vt::testing {

struct DiffCase {
  const char* name;
  std::string input;
};

// Test names show the case's name, not its bytes.
inline void PrintTo(const DiffCase& c, std::ostream* os) {
  *os << c.name;
}

// "line 1\r\n" to "line n\r\n".
std::string numbered_lines(int n);

// Cases where tmux and xterm agree with each other.
std::span<const DiffCase> shared_diff_cases();

}  // namespace marlinth::vt::testing
