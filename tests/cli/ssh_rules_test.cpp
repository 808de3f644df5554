// What ssh-term reads from text: skip patterns and `ssh -G` output, as
// tables of the cases that decide a connection's TERM.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ssh_rules.hpp"

namespace marlinth::cli {
namespace {

// Each row pins one rule. The pattern has to use up the whole text, so "build?" fails on
// "build7:22": the question mark takes the 7 and ":22" is left over. A star may take nothing,
// which is why "*" matches empty text while "?" doesn't.
TEST(GlobMatch, WholeTextWithQuestionMarksStarsAndAsciiCase) {
  struct Case {
    std::string pattern;
    std::string text;
    bool matches;
  };
  const std::vector<Case> cases{
      {"build?", "build7:22", false},
      {"build?:*", "build7:22", true},
      {"build*", "build7:22", true},
      {"build7:22", "BUILD7:22", true},
      {"BUILD7:22", "build7:22", true},
      {"*", "", true},
      {"**", "x", true},
      {"", "", true},
      {"", "x", false},
      {"x*", "", false},
      {"?", "", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*.lan:*", "db.lan:2222", true},
      // One character is one Unicode scalar, not one byte.
      {"h?st:22", "h\u00e9st:22", true},
      {"h??st:22", "h\u00e9st:22", false},
      // Only ASCII letters fold.
      {"\u00c9:22", "\u00e9:22", false},
      // Many stars against a long near miss end in time.
      {std::string(200, '*') + "b", std::string(5000, 'a'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
  }
}

TEST(SshConfigValue, FirstLineOfTheNameAndOneSpace) {
  // The sample mixes near misses with real lines. "hostnames many" shares a prefix with "hostname"
  // but no space follows it, and "Hostname upper" differs in case, so the lookup passes over both.
  // The first line ends in CR LF and the last has no line feed; neither may leak into or cut off a
  // value.
  const std::string output =
      "user bob\r\n"
      "hostnames many\n"
      "Hostname upper\n"
      "hostname db.example\n"
      "hostname second\n"
      "port \n"
      "proxycommand ssh -W %h:%p jump";
  struct Case {
    std::string name;
    std::optional<std::string> value;
  };
  for (const Case& c : std::vector<Case>{{"user", "bob"},
                                         {"hostname", "db.example"},
                                         {"port", ""},
                                         {"proxycommand", "ssh -W %h:%p jump"},
                                         {"identityfile", std::nullopt},
                                         {"host", std::nullopt}}) {
    // A name with an empty value ("port ") gives an empty string, while an absent name gives
    // nullopt. Both sides are optionals so that the two can't be confused.
    const auto value = ssh_config_value(output, c.name);
    EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, c.value) << c.name;
  }
}

TEST(TerminfoHostLines, SplitAtLineFeedsDroppingACarriageReturnBefore) {
  struct Case {
    std::string text;
    // These views point at string literals, so they stay valid when the cases are copied into the
    // vector.
    std::vector<std::string_view> lines;
  };
  // A carriage return is dropped just when a line feed follows it, so "a\rb" and "end\r" keep
  // theirs. An empty line in the middle counts as a line, a last line needs no line feed, and
  // empty text has no lines at all.
  for (const Case& c : std::vector<Case>{{"", {}},
                                         {"a@b:22\n", {"a@b:22"}},
                                         {"a@b:22\r\nc@d:1\n", {"a@b:22", "c@d:1"}},
                                         {"a\rb\n\nlast", {"a\rb", "", "last"}},
                                         {"end\r", {"end\r"}}}) {
    EXPECT_EQ(terminfo_host_lines(c.text), c.lines) << c.text;
  }
}

}  // namespace
}  // namespace marlinth::cli
