#pragma once
// How the session host starts one program: the program, its arguments, its
// working folder and an ordered list of changes to the host's environment.
//
// The program's environment is the session host's own with the changes
// applied in list order, so for any name the last change wins. Where a change
// goes decides its precedence: `default_env` puts it at the front (anything
// later overrides it), `set_env` and `remove_env` append it. Names compare
// exactly, except PATH in `add_to_path`, which matches in any ASCII case.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlinth::session {

// A variable name and its value; no value removes the variable.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;

  friend bool operator==(const EnvChange&, const EnvChange&) = default;
};

struct ProgramCommand {
  std::string program;            // a path, or a name looked up on the program's PATH
  std::vector<std::string> args;  // after argv[0], which is `program` as given
  std::vector<EnvChange> env;
  std::optional<std::string> cwd;       // none: the session host's own
  std::optional<std::string> last_arg;  // one more argument after `args`
};

// The user's login shell, or "/bin/sh" when there is none; nothing else set.
ProgramCommand login_shell_command();

void set_env(ProgramCommand& command, std::string name, std::string value);
void remove_env(ProgramCommand& command, std::string name);
void default_env(ProgramCommand& command, std::string name, std::string value);

// What the list does to one name: the last change's value, or that it
// removes the name; none when no change names it (the host's value applies).
struct EnvLookup {
  enum class Kind { Unchanged, Set, Removed };
  Kind kind = Kind::Unchanged;
  std::string value;  // when Set

  friend bool operator==(const EnvLookup&, const EnvLookup&) = default;
};
EnvLookup program_env(const ProgramCommand& command, std::string_view name);

ProgramCommand set_program_args(ProgramCommand command, std::vector<std::string> args);

// Appends `folder` to the program's PATH unless one of its entries already
// is that folder (compared component by component); unchanged when the
// folder holds ':' and so cannot be joined.
ProgramCommand add_to_path(ProgramCommand command, std::string_view folder);

// The environment the program gets: `base` ("NAME=VALUE" entries, as environ
// holds them) with the command's changes applied in order.
std::vector<std::string> program_environment(const ProgramCommand& command,
                                             const std::vector<std::string>& base);

// The session host's own environment, as "NAME=VALUE" entries.
std::vector<std::string> own_environment();

}  // namespace marlinth::session
