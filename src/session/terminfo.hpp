#pragma once
// TERM names and the terminfo database: which TERM a program gets and
// whether an entry for it is installed where curses programs will look.
//
// An entry NAME lives at FOLDER/c/NAME, c its first character, or at
// FOLDER/h/NAME, h that character's code point in lower-case hex (the
// layout of case-insensitive file systems).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shells/terminfo_entry.hpp"

namespace marlinth::session {

// The names are the shared entry's (shells/terminfo_entry.hpp).
using shells::kDefaultTerm;
using shells::kOwnTerm;

// 1 to 64 bytes of ASCII letters, digits, '+', '-', '.' and '_'.
bool valid_term_name(std::string_view name);

// TERMINFO, ~/.terminfo, TERMINFO_DIRS entries, then the usual system folders.
std::vector<std::filesystem::path> terminfo_dirs();

bool find_terminfo(const std::vector<std::filesystem::path>& folders, std::string_view name);
bool terminfo_found(std::string_view name);
// Only the folders every system's curses reads, not the user's or Homebrew's.
bool terminfo_in_system_dirs(std::string_view name);

enum class ShellIntegration { Off, On };

// The TERM for the `--term` value; an unusable value is logged and replaced.
std::string choose_term(const std::optional<std::string>& term, ShellIntegration integration);

}  // namespace marlinth::session
