// cmd.exe's prompt marks and the Clink search, on made-up Windows machines.

#include <gtest/gtest.h>

#include "fake_system.hpp"
#include "shells/clink.hpp"
#include "shells/cmd_prompt.hpp"
#include "support/case_name.hpp"

namespace marlinth::shells {
namespace {

using testing::FakeSystem;

// The two keys differ in the hive and in the case of SOFTWARE, and FakeSystem compares keys
// exactly, so detect_clink has to ask for these very spellings.
constexpr std::string_view kHkcu = "HKCU\\Software\\Microsoft\\Command Processor";
constexpr std::string_view kHklm = "HKLM\\SOFTWARE\\Microsoft\\Command Processor";

// Marks come off only when prefix and suffix are both there, and a missing or empty inner prompt
// becomes cmd's default $P$G. A half-marked prompt counts as the user's own text.
TEST(CmdPrompt, MarksWrapTheInnerPromptOnce) {
  const std::string prefix(kCmdPromptPrefix);
  const std::string suffix(kCmdPromptSuffix);
  // The prefix has 36 characters and the suffix 11, so this is the shortest text that can carry
  // both without overlap. Nothing is left between them, which must give $P$G and not an empty
  // prompt.
  const std::string inner47 = prefix + suffix;  // exactly prefix and suffix: 47 characters
  struct Case {
    std::optional<std::string> prompt;
    std::string stripped;
  };
  const Case cases[] = {
      {std::nullopt, "$P$G"},
      {"", "$P$G"},
      {"$T $P$G", "$T $P$G"},
      {prefix + "$N$G" + suffix, "$N$G"},  // inherited from a marked session
      {inner47, "$P$G"},
      {prefix + "$N$G", prefix + "$N$G"},  // only half marked: kept as it is
      {"$N$G" + suffix, "$N$G" + suffix},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_prompt_marks(c.prompt), c.stripped) << c.prompt.value_or("(none)");
    // marked_prompt has to strip before it wraps. Otherwise a cmd started inside a marked session
    // would inherit the marks and add a second set around them.
    EXPECT_EQ(marked_prompt(c.prompt), prefix + c.stripped + suffix);
  }
  // The literal pins the mark order: D ends the last command, A starts the prompt, and 9;9 reports
  // the folder through cmd's own $P. $e is cmd's code for the escape character.
  EXPECT_EQ(prefix, "$e]133;D$e\\$e]133;A$e\\$e]9;9;\"$P\"$e\\");
}

// The program is the first token after leading white space. A quoted token runs to its closing
// quote, or to the end of the text when there is none; an unquoted one stops at white space.
TEST(Clink, AutoRunProgramToken) {
  EXPECT_EQ(autorun_program("  \"C:\\Program Files\\clink\\clink.bat\" inject --autorun"),
            "C:\\Program Files\\clink\\clink.bat");
  EXPECT_EQ(autorun_program("\"C:\\unclosed\\clink.bat"), "C:\\unclosed\\clink.bat");
  EXPECT_EQ(autorun_program("C:\\Tools\\CLINK.BAT inject"), "C:\\Tools\\CLINK.BAT");
  // The three bytes e3 80 80 are U+3000, the ideographic space. It is skipped in front of the
  // token and ends it, so the result is "x" and not the whole text.
  EXPECT_EQ(autorun_program("\xe3\x80\x80x\xe3\x80\x80y"), "x");  // Unicode white space
  // Empty quotes are a complete token of their own; the search does not move on to the word after
  // them.
  EXPECT_EQ(autorun_program("\"\" clink"), "");
  EXPECT_EQ(autorun_program(""), "");
}

// The word may stand anywhere in the value, even inside a path, but its five letters must be
// adjacent.
TEST(Clink, MentionsIgnoreAsciiCaseOnly) {
  EXPECT_TRUE(mentions_clink("doskey & CLINK inject"));
  EXPECT_TRUE(mentions_clink("C:\\tools\\Clink\\clink.bat"));
  EXPECT_FALSE(mentions_clink("cl ink"));
  EXPECT_FALSE(mentions_clink("\xef\xbd\x83link"));  // fullwidth c
}

// One made-up machine with the answer expected for it. An AutoRun value of nullopt is not set at
// all, which differs from one that is set but has nothing to do with Clink.
struct ClinkCase {
  std::string name;
  std::optional<RegValue> hkcu;
  std::optional<RegValue> hklm;
  std::map<std::string, std::string, std::less<>> env;
  std::vector<std::string> files;
  // nullopt means no sign of Clink. A ClinkState without a path means that AutoRun mentions Clink
  // but no clink.bat was found.
  std::optional<ClinkState> expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the struct would be shown as raw bytes.
void PrintTo(const ClinkCase& c, std::ostream* out) {
  *out << c.name;
}

class ClinkDetection : public ::testing::TestWithParam<ClinkCase> {};

TEST_P(ClinkDetection, FindsClinkBatAndAutoRun) {
  const auto& c = GetParam();
  FakeSystem system;
  if (c.hkcu) system.set_value(kHkcu, "AutoRun", *c.hkcu);
  if (c.hklm) system.set_value(kHklm, "AutoRun", *c.hklm);
  system.env = c.env;
  for (const auto& file : c.files) system.files.insert(file);
  EXPECT_EQ(detect_clink(system), c.expected);
}

const std::map<std::string, std::string, std::less<>> kInstallVars{
    {"ProgramFiles(x86)", "C:\\Program Files (x86)\\"},
    {"ProgramFiles", "C:\\Program Files"},
    {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"},
    {"USERPROFILE", "C:\\Users\\u/"}};

// A path comes from an AutoRun value only if its first token ends in clink.bat and that file
// exists; HKCU is tried before HKLM, then the install folders. The AutoRun flag is separate: any
// mention of Clink in either value sets it, so "doskey & clink inject" gives true even though its
// path comes from Program Files.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClinkDetection,
    ::testing::Values(
        ClinkCase{"QuotedAutoRunPathWins",
                  RegValue("\"C:\\Program Files\\clink\\clink.bat\" inject --autorun"),
                  std::nullopt,
                  kInstallVars,
                  {"C:\\Program Files\\clink\\clink.bat",
                   "C:\\Users\\u\\scoop\\apps\\clink\\current\\clink.bat"},
                  ClinkState{"C:\\Program Files\\clink\\clink.bat", true}},
        ClinkCase{"TokenMatchesWithoutCaseAndKeepsItsSpelling",
                  RegValue("C:\\Tools\\CLINK.BAT inject"),
                  std::nullopt,
                  {},
                  {"C:\\Tools\\CLINK.BAT"},
                  ClinkState{"C:\\Tools\\CLINK.BAT", true}},
        ClinkCase{"ClinkLaterInTheValueGivesOnlyAutoRun",
                  RegValue("doskey /macrofile=x & \"C:\\c\\clink.bat\" inject"),
                  std::nullopt,
                  {},
                  {"C:\\c\\clink.bat"},
                  ClinkState{std::nullopt, true}},
        ClinkCase{"ClinkLaterInTheValueAndAnInstallLocation",
                  RegValue("doskey & clink inject"),
                  std::nullopt,
                  kInstallVars,
                  {"C:\\Program Files\\clink\\clink.bat"},
                  ClinkState{"C:\\Program Files\\clink\\clink.bat", true}},
        ClinkCase{"ScoopOnlyWithoutAutoRun",
                  std::nullopt,
                  std::nullopt,
                  kInstallVars,
                  {"C:\\Users\\u\\scoop\\apps\\clink\\current\\clink.bat"},
                  ClinkState{"C:\\Users\\u\\scoop\\apps\\clink\\current\\clink.bat", false}},
        ClinkCase{
            "FirstInstallLocationIsX86",
            std::nullopt,
            std::nullopt,
            kInstallVars,
            {"C:\\Program Files (x86)\\clink\\clink.bat", "C:\\Program Files\\clink\\clink.bat"},
            ClinkState{"C:\\Program Files (x86)\\clink\\clink.bat", false}},
        ClinkCase{"NothingAnywhere", std::nullopt, std::nullopt, kInstallVars, {}, std::nullopt},
        ClinkCase{"NumberAndUnrelatedValuesAreIgnored",
                  RegValue(uint32_t{1}),
                  RegValue("doskey /macrofile=C:\\m.txt"),
                  {},
                  {},
                  std::nullopt},
        ClinkCase{"OnlyTheHklmValueStartsAnExistingFile",
                  RegValue("\"D:\\gone\\clink.bat\" inject"),
                  RegValue("C:\\c\\clink.bat inject"),
                  {},
                  {"C:\\c\\clink.bat"},
                  ClinkState{"C:\\c\\clink.bat", true}},
        ClinkCase{"AMissingVariableHasNoDefaultFolder",
                  std::nullopt,
                  std::nullopt,
                  {},
                  {"C:\\Program Files\\clink\\clink.bat"},
                  std::nullopt},
        ClinkCase{"ATokenNotEndingInClinkBatIsNoPath",
                  RegValue("C:\\clink\\clink_x64.exe inject"),
                  std::nullopt,
                  {},
                  {"C:\\clink\\clink_x64.exe"},
                  ClinkState{std::nullopt, true}}),
    test_support::CaseName());

}  // namespace
}  // namespace marlinth::shells
