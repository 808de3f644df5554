/*
 * Checks which settings file and which state folder are chosen for given values of five
 * environment variables. One test runs a table of cases, setting the variables from each row and
 * comparing both resulting paths with the row's last two columns. Two smaller tests cover the
 * default paths, which pass over the program's own override variables, and the policy file, whose
 * place does not depend on HOME. Each test sets the variables through an EnvGuard before it asks
 * for a path, because the answer depends on them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/load/locations.hpp"
#include "config/load_fixtures/scratch.hpp"
#include "support/env_guard.hpp"

namespace marlinth::config {
namespace {

using test_support::EnvGuard;
using Env = std::optional<std::string>;

// In the variable fields {} means unset, while "" means set but empty, so the two are separate
// inputs. In config and state, {} means that no path is expected. Rows are filled by position, so
// the order of the fields matters.
struct LocationCase {
  const char* what;
  Env marlinth_config;
  Env xdg_config_home;
  Env home;
  Env marlinth_state_dir;
  Env xdg_state_home;
  Env config;
  Env state;
};

// An override is taken as written, while an XDG folder gets the program's own folder added. With
// MARLINTH_STATE_DIR=/st and XDG_STATE_HOME=/s the state folder is /st; with the first one empty
// it is /s/marlinth.
const LocationCase kLocationCases[] = {
    {"home only",
     {},
     {},
     "/h",
     {},
     {},
     "/h/.config/marlinth/config.toml",
     "/h/.local/state/marlinth"},
    {"home ending in a slash",
     {},
     {},
     "/h/",
     {},
     {},
     "/h/.config/marlinth/config.toml",
     "/h/.local/state/marlinth"},
    {"MARLINTH_CONFIG wins",
     "/etc/x.toml",
     "/x",
     "/h",
     {},
     {},
     "/etc/x.toml",
     "/h/.local/state/marlinth"},
    {"MARLINTH_CONFIG may be relative",
     "my.toml",
     {},
     "/h",
     {},
     {},
     "my.toml",
     "/h/.local/state/marlinth"},
    {"empty MARLINTH_CONFIG is unset",
     "",
     {},
     "/h",
     {},
     {},
     "/h/.config/marlinth/config.toml",
     "/h/.local/state/marlinth"},
    {"XDG_CONFIG_HOME wins over HOME",
     {},
     "/x",
     "/h",
     {},
     {},
     "/x/marlinth/config.toml",
     "/h/.local/state/marlinth"},
    {"XDG_CONFIG_HOME ending in a slash",
     {},
     "/x/",
     "/h",
     {},
     {},
     "/x/marlinth/config.toml",
     "/h/.local/state/marlinth"},
    {"empty XDG_CONFIG_HOME is unset",
     {},
     "",
     "/h",
     {},
     {},
     "/h/.config/marlinth/config.toml",
     "/h/.local/state/marlinth"},
    // A relative XDG folder would be read from wherever the program started.
    {"relative XDG_CONFIG_HOME is ignored",
     {},
     "cfg",
     "/h",
     {},
     {},
     "/h/.config/marlinth/config.toml",
     "/h/.local/state/marlinth"},
    {"relative XDG_STATE_HOME is ignored",
     {},
     {},
     "/h",
     {},
     ".state",
     "/h/.config/marlinth/config.toml",
     "/h/.local/state/marlinth"},
    {"empty HOME is no home", {}, {}, "", {}, {}, {}, {}},
    {"no HOME", {}, {}, {}, {}, {}, {}, {}},
    {"no HOME, absolute XDG folders",
     {},
     "/x",
     {},
     {},
     "/s",
     "/x/marlinth/config.toml",
     "/s/marlinth"},
    {"MARLINTH_STATE_DIR wins",
     {},
     {},
     "/h",
     "/st",
     "/s",
     "/h/.config/marlinth/config.toml",
     "/st"},
    {"MARLINTH_STATE_DIR may be relative", {}, {}, {}, "st", {}, {}, "st"},
    {"empty MARLINTH_STATE_DIR is unset",
     {},
     {},
     "/h",
     "",
     "/s",
     "/h/.config/marlinth/config.toml",
     "/s/marlinth"},
    {"bytes that are not UTF-8 are kept",
     "/c/\xff.toml",
     {},
     "/h\xfe",
     {},
     {},
     "/c/\xff.toml",
     "/h\xfe/.local/state/marlinth"},
};

// Compares the text and not the paths, because std::filesystem::path treats repeated slashes as
// equal: "/h//.config" would pass for "/h/.config" and hide a fault in the rows that end in a
// slash.
std::optional<std::string> text_of(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return path->native();
}

TEST(LoadLocations, EachVariableFollowsItsRule) {
  for (const LocationCase& row : kLocationCases) {
    EnvGuard env;
    // All five are set for every row, the unset ones too, so neither the machine's own environment
    // nor the row before can leak in.
    env.set("MARLINTH_CONFIG", row.marlinth_config);
    env.set("XDG_CONFIG_HOME", row.xdg_config_home);
    env.set("HOME", row.home);
    env.set("MARLINTH_STATE_DIR", row.marlinth_state_dir);
    env.set("XDG_STATE_HOME", row.xdg_state_home);
    EXPECT_EQ(text_of(config_path()), row.config) << row.what;
    EXPECT_EQ(text_of(state_dir()), row.state) << row.what;
  }
}

TEST(LoadLocations, DefaultsIgnoreTheOverrides) {
  EnvGuard env;
  env.set("MARLINTH_CONFIG", "/named.toml");
  env.set("MARLINTH_STATE_DIR", "/named-state");
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("XDG_STATE_HOME", std::nullopt);
  env.set("HOME", "/h");
  EXPECT_EQ(text_of(default_config_path()), "/h/.config/marlinth/config.toml");
  EXPECT_EQ(text_of(default_state_dir()), "/h/.local/state/marlinth");
  // With XDG_CONFIG_HOME unset there is no XDG path, even though HOME is set: this function does
  // not fall back to HOME as default_config_path() does.
  EXPECT_EQ(xdg_config_path(), std::nullopt);
}

TEST(LoadLocations, PolicyFileIsFixed) {
  EnvGuard env;
  env.set("HOME", std::nullopt);
  // An ASSERT, because the next line indexes the list and must not run when it is empty.
  ASSERT_EQ(policy_files().size(), 1u);
  EXPECT_EQ(policy_files()[0], "/etc/marlinth/policy.toml");
}

}  // namespace
}  // namespace marlinth::config
