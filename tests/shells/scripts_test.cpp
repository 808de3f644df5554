// The integration scripts as the shells and linters read them: each file of
// the source tree is the text built into the programs, parses in its own
// shell, passes shellcheck, and the Clink script behaves against a small
// stand-in for the Clink calls it makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shells/child_output.hpp"
#include "shells/integration_scripts.hpp"
#include "support/text_files.hpp"

namespace marlinth::shells {
namespace {

namespace fs = std::filesystem;

// MARLINTH_SOURCE_DIR is a macro the build has to define; the scripts are read from the source
// tree, not from an installed copy.
const fs::path kScripts = fs::path(MARLINTH_SOURCE_DIR) / "src/shells/scripts";

using test_support::read_file;

// When a program could not be started, output holds the reason and ok is false, so callers need to
// test only one flag.
struct Ran {
  std::string output;
  bool ok;
};

Ran run(const std::string& program, std::vector<std::string> args) {
  // The limits are 60 seconds and 1 << 20, which is 1048576.
  auto ran = run_for_output(program, args, {std::chrono::seconds(60), 1 << 20});
  if (!ran) return {"could not start " + program, false};
  return {ran->output, ran->exited_zero};
}

// Looks only in the two system folders, the same ones the Clink test puts in PATH. A tool in
// /usr/local/bin counts as missing.
bool installed(const std::string& program) {
  for (auto folder : {"/usr/bin/", "/bin/"})
    if (fs::exists(folder + program)) return true;
  return false;
}

TEST(IntegrationScripts, TheBuiltInTextsAreTheFilesInTheirTableOrder) {
  const std::vector<std::string_view> paths{"bash/marlinth.bash",
                                            "zsh/.zshenv",
                                            "zsh/marlinth.zsh",
                                            "fish/fish/vendor_conf.d/marlinth.fish",
                                            "powershell/marlinth.ps1",
                                            "cmd/marlinth.lua",
                                            "wsl/start.sh"};
  // Stops the test on a wrong count, as the loop and the fixed indexes below would otherwise read
  // past the end of the table.
  ASSERT_EQ(integration_scripts().size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(integration_scripts()[i].path, paths[i]);
    EXPECT_EQ(integration_scripts()[i].text, read_file(kScripts / paths[i])) << paths[i];
  }
  // Indexes 2 and 4 are marlinth.zsh and marlinth.ps1 in the table order checked above. For zsh
  // the hand-loaded script is the main one, not the .zshenv before it.
  EXPECT_EQ(hand_loaded_script(IntegrationShell::Zsh), integration_scripts()[2].text);
  EXPECT_EQ(hand_loaded_script(IntegrationShell::PowerShell), integration_scripts()[4].text);
}

TEST(IntegrationScripts, VersionIsTheFnvStampOfPathsAndTexts) {
  const std::string version = integration_version();
  // 64 bits are written as 16 hexadecimal digits, with leading zeros kept.
  ASSERT_EQ(version.size(), 16u);
  EXPECT_EQ(version.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The same stamp computed independently, from the files.
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const auto& script : integration_scripts()) {
    // The zero byte separates path and text, so moving a character from one to the other changes
    // the stamp. It is added as a char because the literal "\0" would append nothing.
    std::string bytes = std::string(script.path) + '\0' + read_file(kScripts / script.path);
    // The bytes must be unsigned: a signed char from 0x80 up would be sign-extended and flip the
    // upper bits of the hash.
    for (unsigned char c : bytes) {
      // XOR before the multiplication makes this FNV-1a; the other order gives a different stamp.
      // The product wraps modulo 2^64, which is well defined for unsigned types.
      hash ^= c;
      hash *= 0x100000001b3ULL;
    }
  }
  char expected[17];
  std::snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(hash));
  EXPECT_EQ(version, expected);
}

// -n and luac's -p parse without running anything, so the scripts have no effect on the machine.
// The WSL script goes through dash, which is stricter about plain sh syntax than bash.
TEST(IntegrationScripts, EachParsesInItsShell) {
  struct Check {
    std::string program;
    std::vector<std::string> args;
  };
  const std::vector<Check> checks{
      {"bash", {"-n", (kScripts / "bash/marlinth.bash").string()}},
      {"zsh", {"-n", (kScripts / "zsh/.zshenv").string()}},
      {"zsh", {"-n", (kScripts / "zsh/marlinth.zsh").string()}},
      {"fish", {"-n", (kScripts / "fish/fish/vendor_conf.d/marlinth.fish").string()}},
      {"dash", {"-n", (kScripts / "wsl/start.sh").string()}},
      {"luac5.4", {"-p", (kScripts / "cmd/marlinth.lua").string()}},
      {"shellcheck", {"-s", "bash", (kScripts / "bash/marlinth.bash").string()}},
      {"shellcheck", {"-s", "sh", (kScripts / "wsl/start.sh").string()}},
  };
  for (const auto& check : checks) {
    if (!installed(check.program)) {
      // A missing tool is a failure here, not a skip, and the loop goes on so that one run names
      // them all.
      ADD_FAILURE() << check.program << " is missing (scripts/install-deps installs it)";
      continue;
    }
    auto ran = run(check.program, check.args);
    // args.back() is the script's path, so new rows must keep the path last.
    EXPECT_TRUE(ran.ok) << check.program << " " << check.args.back() << ":\n" << ran.output;
  }
}

// Clink's calls, recorded: the prompt filters, the edit hooks, what is printed.
constexpr std::string_view kClinkStandIn = R"lua(
NONL = {}
local printed = {}
local filters = {}
local begin_edit, end_edit
local marks_itself = false
settings = { get = function(name)
  if name == "terminal.shell_integration" then return marks_itself end
end }
os.geterrorlevel = function() return 3 end
os.getcwd = function() return "C:\\Users\\a b" end
clink = {
  version_encoded = tonumber(arg[2]),
  promptfilter = function(priority)
    local f = { priority = priority }
    table.insert(filters, f)
    return f
  end,
  onbeginedit = function(f) begin_edit = f end,
  onendedit = function(f) end_edit = f end,
  print = function(text, flag)
    assert(flag == NONL, "printed with a newline")
    table.insert(printed, text)
  end,
}
local function show(s)
  return (s:gsub("\27", "<ESC>"):gsub("\7", "<BEL>"))
end
local function prompt_round(prompt, line)
  printed = {}
  if begin_edit then begin_edit() end
  local text = prompt
  for _, f in ipairs(filters) do text = f:filter(text) end
  local suffix = ""
  for _, f in ipairs(filters) do
    if f.surround then local _, s = f:surround(); suffix = suffix .. s end
  end
  io.write("prompt: ", show(table.concat(printed) .. text .. suffix), "\n")
  printed = {}
  if end_edit then end_edit(line) end
  io.write("after: ", show(table.concat(printed)), "\n")
end
if arg[3] == "marked" then marks_itself = true end
dofile(arg[1])
local marked = "\27]133;D\27\\\27]133;A\27\\\27]9;9;\"C:\\x\"\27\\C:\\x>\27]133;B\27\\"
prompt_round(marked, "dir /b;x#?%\t\1")
prompt_round("C:\\x>", "   ")
prompt_round("C:\\x>\27]1337;keep\27\\", "echo")
)lua";

TEST(ClinkScript, MarksAgainstAStandInForClink) {
  if (!installed("lua5.4")) GTEST_SKIP() << "lua5.4 is not installed";
  const fs::path stand_in = fs::temp_directory_path() / "mrn-clink-stand-in.lua";
  // The temporary stream closes at the end of this statement, so the file is complete before Lua
  // reads it.
  std::ofstream(stand_in) << kClinkStandIn;
  const std::string script = (kScripts / "cmd/marlinth.lua").string();
  const std::string a_and_folder = "<ESC>]133;A<ESC>\\<ESC>]9;9;\"C:\\Users\\a b\"<ESC>\\";
  const std::string b = "<ESC>]133;B<ESC>\\";
  // The command line is percent-encoded: the blank becomes %20, the semicolon %3B and the tab %09,
  // while the slash stays. Raw control characters or semicolons could break up the sequence.
  const std::string c = "<ESC>]133;C;cmdline_url=dir%20/b%3Bx%23%3F%25%09%01<ESC>\\";
  const std::string expected_rounds =
      "prompt: " + a_and_folder + "C:\\x>" + b + "\n" + "after: " + c + "\n" +  //
      "prompt: <ESC>]133;D;3<ESC>\\" + a_and_folder + "C:\\x>" + b + "\n" +     //
      "after: \n" +                                                             // blank line
      "prompt: " + a_and_folder + "C:\\x><ESC>]1337;keep<ESC>\\" + b + "\n" +   //
      "after: <ESC>]133;C;cmdline_url=echo<ESC>\\\n";

  struct Case {
    std::string name;
    std::vector<std::string> env;
    std::string version;
    std::string mode;
    std::string expected;
  };
  // The version number is major * 10000000 + minor * 10000 + patch, so 10040024 is 1.4.24 and
  // 10040023 the release before it; both must produce the same output. In the last two cases the
  // script must leave prompts as they are, with the marks cmd already put there.
  const std::vector<Case> cases{
      {"clink 1.4.24 and later", {"MARLINTH_CMD_PROMPT=$P$G"}, "10040024", "", expected_rounds},
      {"older clink", {"MARLINTH_CMD_PROMPT=$P$G"}, "10040023", "", expected_rounds},
      {"inert without the session's prompt",
       {},
       "10040024",
       "",
       "prompt: "
       "<ESC>]133;D<ESC>\\<ESC>]133;A<ESC>\\<ESC>]9;9;\"C:\\x\"<ESC>\\C:\\x><ESC>]133;B<ESC>\\\n"
       "after: \nprompt: C:\\x>\nafter: \nprompt: C:\\x><ESC>]1337;keep<ESC>\\\nafter: \n"},
      {"clink marks itself",
       {"MARLINTH_CMD_PROMPT=$P$G"},
       "10040024",
       "marked",
       "prompt: "
       "<ESC>]133;D<ESC>\\<ESC>]133;A<ESC>\\<ESC>]9;9;\"C:\\x\"<ESC>\\C:\\x><ESC>]133;B<ESC>\\\n"
       "after: \nprompt: C:\\x>\nafter: \nprompt: C:\\x><ESC>]1337;keep<ESC>\\\nafter: \n"},
  };
  for (const auto& c : cases) {
    // -i starts from an empty environment, so a MARLINTH_CMD_PROMPT inherited from the developer's
    // own session cannot switch on the inert case. PATH is put back because env needs it to find
    // lua5.4.
    std::vector<std::string> args{"-i", "PATH=/usr/bin:/bin"};
    args.insert(args.end(), c.env.begin(), c.env.end());
    // env takes NAME=value words up to the first word without an equals sign, so the program must
    // follow the variables. Lua then sees the script, version and mode as arg[1] to arg[3].
    args.insert(args.end(), {"lua5.4", stand_in.string(), script, c.version, c.mode});
    auto ran = run("/usr/bin/env", args);
    EXPECT_TRUE(ran.ok) << c.name << ": " << ran.output;
    EXPECT_EQ(ran.output, c.expected) << c.name;
  }
  fs::remove(stand_in);
}

}  // namespace
}  // namespace marlinth::shells
