#include "shells/program_name.hpp"

#include "base/ascii.hpp"

namespace marlinth::shells {

std::string program_name(std::string_view program) {
  // Both separators count: Windows paths reach us through the same code.
  if (auto slash = program.find_last_of("/\\"); slash != std::string_view::npos)
    program.remove_prefix(slash + 1);
  while (!program.empty() && program.front() == '-') program.remove_prefix(1);
  std::string name = base::lower_ascii(program);
  if (name.size() > 3 && name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

}  // namespace marlinth::shells
