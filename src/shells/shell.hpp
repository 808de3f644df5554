#pragma once
// A shell that new tabs can start, as discovery finds it and the settings'
// [[shells]] entries change it, and how far shell integration works in it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shells/clink.hpp"

namespace marlinth::shells {

enum class IntegrationLevel : uint8_t { Full, Partial, None };

// "Full", "Partial" or "None", as `marlinth shells` prints it.
std::string_view integration_word(IntegrationLevel level);

struct Shell {
  std::string id;       // what --shell ID and the settings name it by
  std::string name;     // what menus show
  std::string program;  // a path, or a name found on the search path
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::optional<std::string> init;    // run before the first prompt
  std::optional<std::string> folder;  // none: the home folder
  bool hidden = false;
  IntegrationLevel integration = IntegrationLevel::None;

  friend bool operator==(const Shell&, const Shell&) = default;
};

// The platform discovery runs for; the client asks for the one it was built for.
enum class ShellPlatform { Windows, MacOs, Linux };

struct Discovery {
  std::vector<Shell> discovered;    // in discovery order
  std::optional<ClinkState> clink;  // Windows only

  friend bool operator==(const Discovery&, const Discovery&) = default;
};

}  // namespace marlinth::shells
