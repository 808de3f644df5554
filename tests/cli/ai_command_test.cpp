// `marlinth ai`: its words and arguments, the model listing, and the keys a
// pipe can give that are refused before the keychain is asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ai_command.hpp"
#include "config/load/loader.hpp"
#include "harness.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

using test_support::put_file;

// Compared byte for byte. The raw string already ends in one newline, so the refusals that expect
// kAiUsage + "\n" end in two.
const std::string kAiUsage = R"(Usage: marlinth ai <command>

Commands:
  models              List the models AI features can ask, and the one in use
  key set <model>     Keep a model's API key in the system's keychain: typed at the
                      prompt (it doesn't show) or piped in, like
                      `pbpaste | marlinth ai key set "Claude Sonnet"`
  key delete <model>  Forget a model's key
)";

// Two models that differ in whether they have an endpoint: the listing below gives a fourth,
// tab-separated column only to the one that sets it.
const std::string kTwoModels =
    "[[ai_models]]\nname = \"Claude Sonnet\"\nprovider = "
    "\"anthropic\"\nmodel = \"claude-sonnet-5-5\"\n\n[[ai_models]]\nname = \"Local\"\nprovider "
    "= \"openai-compatible\"\nmodel = \"llama\"\nendpoint = \"http://127.0.0.1:11434/v1\"\n";

// One command line and everything it must give. `name` only labels a failed check; it is never
// passed to the program.
struct ArgumentCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

// No config file is written here, so these cases run against the defaults: AI features off, and
// Claude Sonnet as the only model and the one marked with a star.
TEST(AiCommand, ArgumentsAreReadAsTheUsageSays) {
  // This line comes before the models and doesn't make the command fail: the listing still ends
  // with status 0.
  const std::string off =
      "AI features: off (turn them on in the settings, or with `marlinth config set ai.enabled "
      "true`)\n";
  // The order of the checks shows in the pairs. `key show "Claude Sonnet"` is refused for its
  // operation, but `key show a b` is refused for the extra word first. An odd word is printed
  // escaped, so the real newline in "b\n" comes out as a backslash and an n.
  const std::vector<ArgumentCase> cases{
      {"no word", {"ai"}, 0, kAiUsage, ""},
      {"-h", {"ai", "-h"}, 0, kAiUsage, ""},
      {"help", {"ai", "help"}, 0, kAiUsage, ""},
      {"--help", {"ai", "--help"}, 0, kAiUsage, ""},
      {"unknown word",
       {"ai", "modles"},
       2,
       "",
       "marlinth: unknown command \"modles\"\n\n" + kAiUsage + "\n"},
      {"models ignores what follows",
       {"ai", "models", "extra"},
       0,
       off + "* Claude Sonnet\tanthropic\tclaude-sonnet-5-5\n",
       ""},
      {"key alone", {"ai", "key"}, 2, "", "marlinth: which model's key?\n\n" + kAiUsage + "\n"},
      {"set without a model",
       {"ai", "key", "set"},
       2,
       "",
       "marlinth: which model's key?\n\n" + kAiUsage + "\n"},
      {"another operation",
       {"ai", "key", "show", "Claude Sonnet"},
       2,
       "",
       "marlinth: which model's key?\n\n" + kAiUsage + "\n"},
      {"name in two words",
       {"ai", "key", "set", "Claude", "Sonnet"},
       2,
       "",
       "marlinth: unexpected \"Sonnet\"; put a model name with spaces in quotes\n"},
      {"third argument before a bad operation",
       {"ai", "key", "show", "a", "b\n"},
       2,
       "",
       "marlinth: unexpected \"b\\n\"; put a model name with spaces in quotes\n"},
      {"name differing in case",
       {"ai", "key", "set", "claude sonnet"},
       2,
       "",
       "marlinth: there's no model \"claude sonnet\"; the models are Claude Sonnet\n"},
  };
  // One sandbox serves every case, because none of them gets as far as keeping a key. Each is
  // still given "sk-1" on its input, so a refusal can't be put down to a missing key.
  Sandbox sandbox;
  for (const auto& c : cases) {
    const RunResult result = sandbox.run(c.args, RunOptions().with_input("sk-1"));
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
  }
}

// The file replaces the default list, so a key can be set only for a name it holds, spelt in the
// same case.
TEST(AiCommand, ConfiguredModelsAreListedAndOnlyTheyTakeKeys) {
  Sandbox sandbox;
  // `model = "Local"` moves the star to the second entry. The order of the listing stays that of
  // the file.
  put_file(sandbox.root() + "/config/marlinth/config.toml",
           "[ai]\nenabled = true\nmodel = \"Local\"\n\n" + kTwoModels);
  RunResult result = sandbox.run({"ai", "models"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "AI features: on\n"
            "  Claude Sonnet\tanthropic\tclaude-sonnet-5-5\n"
            "* Local\topenai-compatible\tllama\thttp://127.0.0.1:11434/v1\n");

  // Only the case differs from "Local", and that is enough to refuse it. The message names both
  // models in file order.
  result = sandbox.run({"ai", "key", "set", "local"}, RunOptions().with_input("sk-1"));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "marlinth: there's no model \"local\"; the models are Claude Sonnet, Local\n");

  // Both variables have to go: either one would still give a folder to look for the config in.
  const Env no_home{{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}};
  // The first list spells out its type so that the loop's element type can be deduced; the second,
  // in bare braces, then converts to it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ai", "models"}, {"ai", "key", "set", "Local"}}) {
    result = sandbox.run(args, RunOptions().with_env(no_home).with_input("sk-1"));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "marlinth: can't tell where the config goes (no home folder)\n");
  }
}

// What is piped in, and the message that must refuse it. Status and standard output are the same
// for every case, so they aren't fields.
struct PipedCase {
  std::string name;
  std::string input;
  std::string err;
};

TEST(AiCommand, PipedKeysThatAreNoKeyAreRefused) {
  // The long case is 64 * 1024 + 1 = 65537 bytes, one more than 64 KiB. The wide blank U+3000 lies
  // outside ASCII, so looking for plain spaces alone wouldn't catch it. The bytes ff and fe can't
  // occur in UTF-8 at all.
  const std::vector<PipedCase> cases{
      {"only a newline", "\n", "marlinth: no key given\n"},
      {"nothing", "", "marlinth: no key given\n"},
      {"two words", "sk-1 sk-2\n",
       "marlinth: a key has no spaces or line breaks; was something else pasted?\n"},
      {"two lines", "sk-1\nsk-2\n",
       "marlinth: a key has no spaces or line breaks; was something else pasted?\n"},
      {"a wide blank inside", "sk-1\u3000sk-2",
       "marlinth: a key has no spaces or line breaks; was something else pasted?\n"},
      {"longer than 64 KiB", std::string(64 * 1024 + 1, 'k'),
       "marlinth: can't read the key: longer than any key\n"},
      {"not UTF-8", "sk-\xff\xfe", "marlinth: can't read the key: it isn't UTF-8 text\n"},
  };
  Sandbox sandbox;
  // No keychain is reachable: a refused key must fail before it is asked.
  const Env no_bus{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + sandbox.root() + "/no-bus"}};
  for (const auto& c : cases) {
    // The model name is a valid one, so the argument checks pass and the refusal has to come from
    // reading the key.
    const RunResult result = sandbox.run({"ai", "key", "set", "Claude Sonnet"},
                                         RunOptions().with_env(no_bus).with_input(c.input));
    EXPECT_EQ(result.status, 2) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
  }
}

// The administrator's lock on ai.enabled is named whatever it says.
TEST(AiCommand, PolicyLockNamesItsFile) {
  // This test calls the config loader and ai_models_text directly; the client program isn't
  // started.
  test_support::IsolatedFolder folder("/tmp/mrn-ai-XXXXXX", {});
  const std::string settings = folder.root() + "/config.toml";
  const std::string policy = folder.root() + "/policy.toml";
  put_file(settings, "[ai]\nenabled = true\n");
  // With "true" the policy agrees with the settings file and is named all the same; with "false"
  // it overrides the file's `enabled = true`.
  for (const std::string value : {"true", "false"}) {
    put_file(policy, "[ai]\nenabled = " + value + "\n");
    const auto loaded = config::load_config({settings, config::PolicySource::given({policy})});
    const std::string text = ai_models_text(loaded);
    // Only the first line is compared, its newline included. If the text had no newline, npos + 1
    // would wrap to 0 and the empty result would fail the check.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "AI features: " + std::string(value == "true" ? "on" : "off") +
                  " (set by your organization: " + policy + ")\n");
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
