// The small rules by which shells and hosts are recognised.

#include <gtest/gtest.h>

#include "shells/bash_version.hpp"
#include "shells/known_shells.hpp"
#include "shells/local_host.hpp"

namespace marlinth::shells {
namespace {

// Both functions work on the normalised name: folder, login dash, case and .exe do not matter. The
// whole name must match, so "bash5" and "shh" are unknown. other_known_shell also answers true for
// the integration shells, which is why the known column covers both groups.
TEST(KnownShells, IntegrationShellsAndOtherShellsByProgramName) {
  struct Case {
    std::string_view program;
    std::optional<IntegrationShell> integration;
    bool known;
  };
  const Case cases[] = {
      {"/usr/bin/bash", IntegrationShell::Bash, true},
      {"-bash", IntegrationShell::Bash, true},
      {"BASH.EXE", IntegrationShell::Bash, true},
      {"C:\\msys64\\usr\\bin\\bash.exe", IntegrationShell::Bash, true},
      {"/bin/zsh", IntegrationShell::Zsh, true},
      {"-fish", IntegrationShell::Fish, true},
      {"pwsh.exe", IntegrationShell::PowerShell, true},
      {"PowerShell", IntegrationShell::PowerShell, true},
      {"bash5", std::nullopt, false},
      {".exe", std::nullopt, false},
      {"", std::nullopt, false},
      {"/usr/bin/vim", std::nullopt, false},
      {"-ksh", std::nullopt, true},
      {"CMD.EXE", std::nullopt, true},
      {"C:\\Windows\\System32\\wsl.exe", std::nullopt, true},
      {"busybox", std::nullopt, true},
      {"/usr/bin/elvish", std::nullopt, true},
      {"shh", std::nullopt, false},
      {"tmux", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(integration_shell(c.program), c.integration) << c.program;
    EXPECT_EQ(other_known_shell(c.program), c.known) << c.program;
  }
}

// A host is local if it is empty, is localhost, equals the node name, or has the same short form,
// the part before the first dot. "box.lan" on "box.example.org" is local because both shorten to
// "box", whereas "boxer" is not, since short forms are compared whole.
TEST(LocalHost, EmptyLoopbackNodeNameAndShortForms) {
  struct Case {
    std::string_view host;
    std::string_view node;
    bool local;
  };
  const Case cases[] = {
      {"", "box.example.org", true},
      {"localhost", "box", true},
      {"LOCALHOST", "", true},
      {"box.example.org", "box.example.org", true},
      {"BOX.Example.ORG", "box.example.org", true},
      {"box", "box.example.org", true},  // the node name's short form
      {"Box", "box.example.org", true},
      {"box.lan", "box.example.org", true},  // both short forms agree
      {"box.lan", "box", true},
      {"boxer", "box.example.org", false},  // only begins with it
      {"bo", "box", false},
      {"other", "box", false},
      {"box", "", false},          // no node name
      {"box", "\xff\xfe", false},  // a node name that is not text
      {".lan", ".hidden", false},  // empty short forms name nothing
      {"localhost.localdomain", "box", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_local_host_on(c.host, c.node), c.local) << c.host << " on " << c.node;
  // These two hosts are local whatever the node name is, so the check holds on any machine that
  // runs the test.
  EXPECT_TRUE(is_local_host(""));
  EXPECT_TRUE(is_local_host("localhost"));
}

// The number is read after the first "version " in the text; more blanks and a single plus sign
// may come before the digits. If no number follows there, the result is nullopt, with no default.
TEST(BashVersion, MajorFromTheVersionText) {
  struct Case {
    std::string_view text;
    std::optional<uint32_t> major;
  };
  // The limit is that of uint32_t: 4294967295 is its largest value and is accepted, while
  // 4294967296 gives nullopt and does not wrap round to 0.
  const Case cases[] = {
      {"GNU bash, version 5.2.15(1)-release (x86_64-pc-linux-gnu)\nCopyright", 5},
      {"GNU bash, version 3.2.57(1)-release (arm64-apple-darwin23)", 3},
      {"version 4", 4},
      {"version  +4.1", 4},
      {"version 4.0 version 9", 4},
      {"a version 10.1; License version 3", 10},
      {"GNU bash 5.2", std::nullopt},  // no "version " with its blank
      {"version\t5.2", std::nullopt},
      {"version x.1", std::nullopt},
      {"version -4.1", std::nullopt},
      {"version ++4", std::nullopt},
      {"version 4294967296.0", std::nullopt},  // beyond 32 bits
      {"version 4294967295", 4294967295u},
      {"version ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bash_major_version(c.text), c.major) << c.text;
}

}  // namespace
}  // namespace marlinth::shells
