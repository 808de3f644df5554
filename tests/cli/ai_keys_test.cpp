// `marlinth ai key set` and `ai key delete` against real peers: a private
// session bus with gnome-keyring's Secret Service on it, `secret-tool` to
// see what the keychain holds, and bash in a real pty for the hidden prompt.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"
#include "keyring_peer.hpp"
#include "pty_shell.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSecretTool = "/usr/bin/secret-tool";
// Starts with a full stop because it is added to the end of an error that already says what
// failed.
const std::string kHint =
    ". The system's keychain may have no default keyring, or it's locked; on Linux, Passwords "
    "and Keys (Seahorse) creates or unlocks one";
const std::string kUnavailable =
    "marlinth: the keychain isn't available: No default store has been set, so cannot search "
    "or create entries\n";

// Looks for each program at one fixed path and doesn't search PATH. A single one that is missing
// or can't be run is enough to skip the fixture's tests.
bool have_peers() {
  for (const char* program : {"/usr/bin/dbus-daemon", "/usr/bin/dbus-send",
                              "/usr/bin/gnome-keyring-daemon", "/usr/bin/secret-tool"}) {
    if (::access(program, X_OK) != 0) return false;
  }
  return true;
}

// GLib keeps a few bytes of its D-Bus set-up unreachable when the Secret
// Service can't be reached; the client's own leaks are still reported.
std::string glib_leaks_allowed() {
  // Options in this variable are separated by colons, so the caller's own come first and these are
  // added after one. When it is unset or empty, the colon is left out.
  const char* given = std::getenv("LSAN_OPTIONS");
  const std::string own = "print_suppressions=0:symbolize=0:suppressions=" MARLINTH_SOURCE_DIR
                          "/tests/cli/glib_leaks.supp";
  return given != nullptr && *given != '\0' ? std::string(given) + ":" + own : own;
}

// Gives each test a sandbox with a private session bus. The keyring is left to the test, since
// some need it locked or absent.
class AiKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and the test body then doesn't run. bus_ stays empty in that
    // case, which is why it is an optional.
    if (!have_peers()) {
      GTEST_SKIP() << "needs dbus-daemon, dbus-send, gnome-keyring-daemon and secret-tool "
                      "(scripts/install-deps installs them)";
    }
    // The folder is made before the bus that is given it, and the address is known only once the
    // bus is there. Programs run through sandbox_ after this get that address.
    fs::create_directories(bus_folder());
    bus_.emplace(bus_folder());
    sandbox_.set_env("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    sandbox_.set_env("LSAN_OPTIONS", glib_leaks_allowed());
  }

  std::string bus_folder() const { return sandbox_.root() + "/bus"; }
  std::string home() const { return sandbox_.root() + "/home"; }

  // Replaces any keyring already running. The new one gets the same bus and home folder, so a test
  // can keep a key with one start and go on with another.
  void start_keyring(Keyring::Start start = Keyring::Start::Unlocked) {
    keyring_.reset();
    keyring_.emplace(*bus_, home(), start);
  }

  // Pipes `input` in as it is, with no newline added, so a test decides exactly which bytes the
  // client reads.
  RunResult set_key(const std::string& model, const std::string& input) {
    return sandbox_.run({"ai", "key", "set", model}, RunOptions().with_input(input));
  }
  RunResult delete_key(const std::string& model) {
    return sandbox_.run({"ai", "key", "delete", model});
  }
  // What the keychain holds for `model`; none when nothing.
  std::optional<std::string> lookup(const std::string& model) {
    // A key is filed under two attributes: service "marlinth" and account "ai:" followed by the
    // model's name, as in "ai:Claude Sonnet". Asking secret-tool checks this without the client's
    // own reading code.
    auto found = sandbox_.run({"lookup", "service", "marlinth", "account", "ai:" + model},
                              RunOptions().as(kSecretTool));
    // Any status but 0 counts as none, whatever made secret-tool fail.
    if (found.status != 0) return std::nullopt;
    return found.out;
  }
  // Counts the items filed for one model, which lookup can't tell since it gives a single value.
  // Each item in the search output starts with a line that opens with "[".
  size_t items(const std::string& model) {
    auto found = sandbox_.run({"search", "--all", "service", "marlinth", "account", "ai:" + model},
                              RunOptions().as(kSecretTool));
    size_t count = 0;
    // Finds the headers that follow a line break; the one that opens the output has none before it
    // and is added in the return. Output with two items gives 1 here and 1 there, so 2.
    for (size_t at = 0; (at = found.out.find("\n[", at)) != std::string::npos; ++at) ++count;
    return count + (found.out.starts_with("[") ? 1 : 0);
  }
  // Writes the whole settings file, so the models given here take the place of the default list.
  void write_models(const std::string& toml) {
    test_support::put_file(sandbox_.root() + "/config/marlinth/config.toml", toml);
  }

  // Members are destroyed in reverse order, so the keyring goes before the bus it is on, and both
  // go before the sandbox that holds their folders. Keep this order.
  Sandbox sandbox_;
  std::optional<SessionBus> bus_;
  std::optional<Keyring> keyring_;
};

TEST_F(AiKeys, KeptKeyIsTrimmedAndSettingAgainReplacesIt) {
  start_keyring();
  // Blanks in front and a Windows line ending behind: both must go before the key is kept, while
  // the same characters inside a key are refused.
  RunResult result = set_key("Claude Sonnet", "  sk-first-1\r\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Kept the key for Claude Sonnet in the system's keychain.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(lookup("Claude Sonnet"), "sk-first-1");

  result = set_key("Claude Sonnet", "sk-second-2\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(lookup("Claude Sonnet"), "sk-second-2");
  // Looking up the new value wouldn't show an old item left beside it, so the items are counted
  // too.
  EXPECT_EQ(items("Claude Sonnet"), 1u);
}

TEST_F(AiKeys, DeletingTwiceSucceedsBothTimes) {
  start_keyring();
  ASSERT_EQ(set_key("Claude Sonnet", "sk-1").status, 0);
  // The second round has nothing left to delete and must give the same status and text, which is
  // why the message says "if there was one".
  for (int round = 0; round < 2; ++round) {
    const RunResult result = delete_key("Claude Sonnet");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Forgot the key for Claude Sonnet, if there was one.\n");
    EXPECT_EQ(lookup("Claude Sonnet"), std::nullopt);
  }
}

// The name has two blanks in the middle and one at the end. Unlike the key, it must not be trimmed
// or squeezed anywhere on its way to the account.
TEST_F(AiKeys, BlanksInTheModelNameStayInTheAccount) {
  start_keyring();
  write_models(
      "[[ai_models]]\nname = \"Local  Llama \"\nprovider = \"openai-compatible\"\nmodel = "
      "\"llama\"\nendpoint = \"http://127.0.0.1:11434/v1\"\n");
  const RunResult result = set_key("Local  Llama ", "sk-local");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(lookup("Local  Llama "), "sk-local");
  // The squeezed name must find nothing; otherwise two models whose names differ only in blanks
  // would share a key.
  EXPECT_EQ(lookup("Local Llama"), std::nullopt);
  EXPECT_EQ(delete_key("Local  Llama ").status, 0);
  EXPECT_EQ(lookup("Local  Llama "), std::nullopt);
}

TEST_F(AiKeys, LockedKeyringFailsWithTheHint) {
  start_keyring();
  ASSERT_EQ(set_key("Claude Sonnet", "sk-1").status, 0);
  // The first start, unlocked, let a key be kept; this one uses the same home folder but stays
  // locked.
  start_keyring(Keyring::Start::Locked);
  const RunResult result = set_key("Claude Sonnet", "sk-2");
  EXPECT_EQ(result.status, 2);
  // Only the two ends of the message are compared, as the middle is the platform's own wording.
  EXPECT_TRUE(
      result.err.starts_with("marlinth: can't keep the key: Couldn't access platform storage: "))
      << result.err;
  EXPECT_TRUE(result.err.ends_with(kHint + "\n")) << result.err;
}

TEST_F(AiKeys, BusWithoutSecretServiceMakesBothCommandsUnavailable) {
  // The bus is running but start_keyring wasn't called, so nothing on it answers for the keychain.
  // The braces run the two commands in order, set first.
  for (const auto& result : {set_key("Claude Sonnet", "sk-1"), delete_key("Claude Sonnet")}) {
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kUnavailable);
  }
}

// Doesn't use the fixture: with no bus to start it needs none of the peer programs, so it runs
// where the others are skipped.
TEST(AiKeysNoBus, BothCommandsAreUnavailable) {
  Sandbox sandbox;
  const RunOptions no_bus = RunOptions().with_env(
      {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + sandbox.root() + "/no-bus"},
       {"DISPLAY", std::nullopt}});
  // The set command works on a copy of no_bus, so its input isn't handed on to the delete command.
  for (const auto& result :
       {sandbox.run({"ai", "key", "set", "Claude Sonnet"}, RunOptions(no_bus).with_input("sk-1")),
        sandbox.run({"ai", "key", "delete", "Claude Sonnet"}, no_bus)}) {
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, kUnavailable);
  }
}

// Programs a client could hand a key to, in front of everything on its PATH:
// each would leave a record of how it was started.
TEST_F(AiKeys, NoOtherProgramRunsAndNothingRecordsTheKey) {
  start_keyring();
  const std::string stand_ins = sandbox_.root() + "/bin";
  const std::string records = sandbox_.root() + "/records";
  fs::create_directories(records);
  for (const std::string name : {"sh", "secret-tool", "dbus-launch", "bash"}) {
    const std::string path = stand_ins + "/" + name;
    test_support::put_file(
        path, "#!/bin/sh\n{ echo \"$0 $*\"; env; cat; } > " + records + "/" + name + ".$$\n");
    ::chmod(path.c_str(), 0755);
  }
  const std::string path = stand_ins + ":" + std::string(std::getenv("PATH"));
  const Env on_path{{"PATH", path}};
  const Env no_bus{{"PATH", path},
                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + sandbox_.root() + "/no-bus"}};
  // Run once with a working keychain and once with no bus, where a client might try to start one.
  // The statuses don't matter here, only whether a record appears.
  for (const Env& env : {on_path, no_bus}) {
    (void)sandbox_.run({"ai", "key", "set", "Claude Sonnet"},
                       RunOptions().with_env(env).with_input("sk-never-shown-7"));
    (void)sandbox_.run({"ai", "key", "delete", "Claude Sonnet"}, RunOptions().with_env(env));
  }
  EXPECT_TRUE(fs::is_empty(records));
}

TEST_F(AiKeys, KeyTypedAtThePromptNeverShows) {
  start_keyring();
  PtyShell shell;
  shell.type(kClient + " ai key set 'Claude Sonnet'\r");
  // The key is typed only after the prompt shows. Sent earlier, it could be echoed by the terminal
  // before the client had hidden the input.
  ASSERT_TRUE(shell.wait_for_text("Key for Claude Sonnet: "));
  shell.type("sk-typed-5\r");
  ASSERT_TRUE(shell.wait_for_text("in the system's keychain.\r\n"));
  // Looks for the start of the key only, so a partly shown key fails as well.
  EXPECT_EQ(shell.seen().find("sk-typed"), std::string::npos) << shell.seen();
  // Nothing but line breaks may stand between the prompt and the message: no stars or other marks
  // for the typed characters.
  EXPECT_NE(shell.seen().find("Key for Claude Sonnet: \r\n\r\nKept the key for Claude Sonnet in "
                              "the system's keychain.\r\n"),
            std::string::npos)
      << shell.seen();
  EXPECT_EQ(lookup("Claude Sonnet"), "sk-typed-5");
}

// Two ways to end the client: a key press that goes through the terminal, and a signal sent
// straight to its process.
enum class Interrupt { CtrlC, Term };

// Ended at the hidden prompt, the client leaves the terminal showing what is
// typed: `stty -a` in the same pty says echo.
TEST(AiKeysTerminal, InterruptedPromptPutsEchoBack) {
  for (const Interrupt interrupt : {Interrupt::CtrlC, Interrupt::Term}) {
    Sandbox sandbox;
    PtyShell shell;
    shell.type(kClient + " ai key set 'Claude Sonnet'\r");
    ASSERT_TRUE(shell.wait_for_text("Key for Claude Sonnet: "));
    if (interrupt == Interrupt::CtrlC) {
      // Byte 3 is Ctrl-C, which a terminal with signals enabled turns into SIGINT for the program
      // in the foreground.
      shell.type("\x03");
    } else {
      // The signal must go to the client alone. The shell that started it has to live on to run
      // stty.
      const auto client = shell.child_running(kClient);
      ASSERT_TRUE(client);
      ASSERT_EQ(::kill(*client, SIGTERM), 0);
    }
    // Until the client has gone, the next line typed could be read by it and not by the shell.
    ASSERT_TRUE(shell.wait_for_no_child());
    // Marks where the output so far ends, so that the checks see only what comes after the client
    // has ended.
    const size_t before = shell.seen().size();
    shell.type("stty -a; echo stty-done\r");
    // The typed command holds "stty-done" too, but after "echo " and not at the start of a line.
    // With the line break in front, only the output of echo matches.
    ASSERT_TRUE(shell.wait_for_text("\r\nstty-done"));
    const std::string settings = shell.seen().substr(before);
    EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
    // stty puts a dash before a setting that is off. The blank after the word keeps other
    // settings, such as -echonl, from matching.
    EXPECT_EQ(settings.find("-echo "), std::string::npos) << settings;
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
