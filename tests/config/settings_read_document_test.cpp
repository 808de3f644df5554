// Whole settings documents: the written form of the defaults, a file that
// sets every key, the merged settings of the loader and single entries.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "config/read/read_entry.hpp"
#include "config/settings/config.hpp"
#include "config/settings/toml_form.hpp"

namespace marlinth::config {
namespace {

// Every key of every section and list set to something other than its
// default.
constexpr std::string_view kEveryKey = R"(include = ["base.toml"]

[appearance]
theme = "daylight"
dark_theme = "daylight"
light_theme = "lamplight"

[font]
family = ["Iosevka"]
size = 11.5

[window]
padding = 0
transparency = 20
columns = 100
rows = 30
new_window_size = "last"

[cursor]
style = "underline"
blink = true
blink_fade = 0

[scrollbar]
visibility = "never"

[mouse]
wheel_lines = 5
click_moves_cursor = false
edit_selection = false
right_click = "copy_paste"
macos_control_click = false

[paste]
confirm_multiline = false
history = false
history_size = 50
history_on_disk = true

[clipboard]
write = false
read = "deny"

[toasts]
level = "detailed"
position = "top-left"

[terminal]
shell = ["fish", "-l"]
default_shell = "fish"
cmd_clink = "inject"
scrollback = 5000
shell_integration = false
image_files = false
term = "xterm-256color"
ssh_terminfo = "install"
ssh_terminfo_skip = ["*.prod"]

[blocks]
gutter = "full"
notify_after = 60
find_errors = false

[notifications]
desktop = false
programs = false
bell = "off"
guess_agents = false
agents_elsewhere = false
claude_folders = ["~/work/claude"]
alert_command = ["notify", "{title}"]
alert_when = "always"

[replay]
enabled = false
memory = 64

[sessions]
keep_on_quit = false
confirm_close = false

[control]
outside_programs = true

[keyboard]
macos_option_as_alt = "both"
macos_text_editing = false

[tabs]
bar = "vertical"
reopen_seconds = 0

[git]
pull_requests = true
review_command = "review {prompt}"

[quick_terminal]
hotkey = "F12"
height = 50
hide_on_unfocus = false

[keys]
copy = "Ctrl+C"
ai_chat = "none"

[editor]
command = ["code", "--wait", "{file}:{line}"]

[updates]
check = false
channel = "beta"
install = "ask"

[ai]
enabled = true
model = "Local"

[sync]
folder = "~/Sync"

[[profiles]]
name = "prod"
host = "prod-*"
folder = "~/work/*"
shell = "wsl:*"
theme = "lamplight"
background = "#2a1414"
cursor = "block"
cursor_blink = false
term = "xterm"
ai = false

[[shells]]
id = "mine"
name = "My shell"
command = ["/bin/sh"]
folder = "/tmp"
env = { B = "2", A = "1" }
hide = true

[[ai_models]]
name = "Local"
provider = "openai-compatible"
model = "llama"
endpoint = "http://localhost:8080"

[[mcp_servers]]
name = "files"
command = ["npx", "server"]
folder = "~"
env = { TOKEN_FILE = "~/.t" }

[[triggers]]
name = "errors"
pattern = "(?i)error"
highlight = "danger"
notify = true

[[hosts]]
name = "box"
address = "me@box"
port = 2222
jump = "a,b"
forwards = ["8080:localhost:80"]
folder = "~/src"
group = "Work"

[[snippets]]
name = "Switch branch"
command = "git switch {{branch:main}}"
description = "Switch to a branch"
group = "Git"

[[workspaces]]
name = "app"
folder = "~/app"

[[workspaces.tabs]]
folder = "crates/app"
command = "cargo run"
split = "down"

[[workspaces.tabs.panes]]
folder = "docs"
command = "ls"
)";

// Builds the Config that kEveryKey must read as. Sections are assigned as brace lists in field
// declaration order, so two neighbouring fields of one type can be swapped here without a compile
// error. A new setting needs a value in both the text and this function, and that value must
// differ from the default, or a reader that ignores the key would still pass.
Config every_key_expected() {
  Config c = Config::defaults();
  c.include = {"base.toml"};
  c.appearance = {ThemeChoice{"daylight"}, ThemeName{"daylight"}, ThemeName{"lamplight"}};
  c.font = {{"Iosevka"}, 11.5F};
  // The text writes the padding as the integer 0, and it must still arrive as the float 0.0F. The
  // order is padding, transparency, columns, rows, new_window_size.
  c.window = {0.0F, 20, GridSize::cells(100), GridSize::cells(30), NewWindowSize::Last};
  c.cursor = {CursorStyle::Underline, true, 0};
  c.scrollbar = {ScrollbarVisibility::Never};
  c.mouse = {5, false, false, RightClick::CopyPaste, false};
  c.paste = {false, false, 50, true};
  c.clipboard = {false, ClipboardRead::Deny};
  c.toasts = {ToastLevel::Detailed, ToastPosition::TopLeft};
  // The two false values after the scrollback are shell_integration and image_files, in that
  // order.
  c.terminal = {{"fish", "-l"}, "fish",           CmdClink::Inject,     5000,      false,
                false,          "xterm-256color", SshTerminfo::Install, {"*.prod"}};
  c.blocks = {Gutter::Full, 60, false};
  // The false values before the bell are desktop and programs; the two after it are guess_agents
  // and agents_elsewhere.
  c.notifications = {false,
                     false,
                     Bell::Off,
                     false,
                     false,
                     {"~/work/claude"},
                     {"notify", "{title}"},
                     AlertWhen::Always};
  c.replay = {false, 64};
  c.sessions = {false, false};
  c.control = {true};
  c.keyboard = {OptionAsAlt::Both, false};
  c.tabs = {TabBar::Vertical, 0};
  c.git = {true, "review {prompt}"};
  c.quick_terminal = {"F12", 50, false};
  // Just these two actions are named in the text, so the other bindings must stay as the defaults
  // have them.
  c.keys[KeyAction::Copy] = "Ctrl+C";
  c.keys[KeyAction::AiChat] = "none";
  c.editor = {{"code", "--wait", "{file}:{line}"}};
  c.updates = {false, UpdateChannel::Beta, UpdateInstall::Ask};
  c.ai = {true, "Local"};
  c.sync = {"~/Sync"};
  c.profiles = {Profile{"prod", "prod-*", "~/work/*", "wsl:*", ThemeChoice{"lamplight"}, "#2a1414",
                        CursorStyle::Block, false, "xterm", false}};
  // The text lists B before A, but the variables are held in name order.
  c.shells = {ShellEntry{"mine", "My shell", {"/bin/sh"}, "/tmp", {{"A", "1"}, {"B", "2"}}, true}};
  c.ai_models = {AiModel{"Local", AiProvider::OpenaiCompatible, "llama", "http://localhost:8080"}};
  c.mcp_servers = {McpServer{"files", {"npx", "server"}, "~", {{"TOKEN_FILE", "~/.t"}}}};
  c.triggers = {Trigger{"errors", "(?i)error", TriggerTint::Danger, true}};
  c.hosts = {SavedHost{"box", "me@box", 2222, "a,b", {"8080:localhost:80"}, "~/src", "Work"}};
  c.snippets = {
      Snippet{"Switch branch", "git switch {{branch:main}}", "Switch to a branch", "Git"}};
  // In a tab the panes come before the split. The text has them the other way round because a TOML
  // table's own keys must precede the header of a table nested in it.
  c.workspaces = {WorkspaceTemplate{
      "app",
      "~/app",
      {TemplateTab{"crates/app", "cargo run", {{"docs", "ls"}}, TemplateSplit::Down}}}};
  return c;
}

// The writer and the reader have to agree on the form of the defaults. A key the writer left out
// would go unnoticed here, because the reader fills it with the same default; the second round
// trip in the next test catches that, as no value there is a default.
TEST(SettingsReadDocument, TheWrittenDefaultsReadBackAsTheDefaults) {
  const std::string text = to_toml_string(Config::defaults());
  auto config = read_entry<Config>(text);
  // Stops the test on a failed read, since the result is dereferenced on the next line; the
  // message shows where the text was refused.
  ASSERT_TRUE(config.has_value()) << config.error().display();
  EXPECT_EQ(*config, Config::defaults());
}

// Reads kEveryKey, compares it with the hand-built Config, then writes that result and reads it
// again. The first comparison ties the reader to fixed values, so the round trip cannot pass
// merely because reader and writer share the same mistake.
TEST(SettingsReadDocument, AFileSettingEveryKeyReadsEveryValue) {
  auto config = read_entry<Config>(kEveryKey);
  ASSERT_TRUE(config.has_value()) << config.error().display();
  EXPECT_EQ(*config, every_key_expected());
  // And its written form reads back the same.
  auto again = read_entry<Config>(to_toml_string(*config));
  ASSERT_TRUE(again.has_value()) << again.error().display();
  EXPECT_EQ(*again, *config);
}

// The same three sections are given in opposite orders. The two results are compared with each
// other and not with fixed values.
TEST(SettingsReadDocument, KeyOrderDoesNotMatter) {
  auto forward =
      read_entry<Config>("[font]\nsize = 10\n[cursor]\nblink = true\n[keys]\ncopy = \"x\"");
  auto backward =
      read_entry<Config>("[keys]\ncopy = \"x\"\n[cursor]\nblink = true\n[font]\nsize = 10");
  ASSERT_TRUE(forward && backward);
  EXPECT_EQ(*forward, *backward);
}

TEST(SettingsReadDocument, AFailureAnywhereDiscardsTheWholeDocument) {
  std::string text(kEveryKey);
  // The text stays valid TOML: the header adds a second snippet after the good one, and its name
  // has the wrong type. The failure therefore comes from reading the values and not from parsing.
  text += "[[snippets]]\nname = 1\n";
  auto config = read_entry<Config>(text);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().message, "invalid type: integer `1`, expected a string");
  // The error carries the full text it was read from, so it can be displayed without the caller
  // keeping the source.
  EXPECT_EQ(config.error().document, text);
}

TEST(SettingsReadDocument, MergedSettingsReadAsOneDocument) {
  MergedSettings merged;
  merged.emplace("font.size", toml::Value::floating(15.0));
  merged.emplace("keys.copy", toml::Value::string("Ctrl+C"));
  // A key without a dot names no setting: it is left out of the document.
  toml::Value included = toml::Value::array();
  included.as_array()->values.push_back(toml::Value::string("other.toml"));
  merged.emplace("include", std::move(included));
  auto config = Config::from_document(merged);
  ASSERT_TRUE(config.has_value()) << config.error().chain();
  // The expected value has no include, although the map holds one.
  Config expected = Config::defaults();
  expected.font.size = 15.0F;
  expected.keys[KeyAction::Copy] = "Ctrl+C";
  EXPECT_EQ(*config, expected);

  // The good entries stay in the map, so the failure can come from this one alone: -3 does not fit
  // an unsigned 32-bit number.
  merged.emplace("cursor.blink_fade", toml::Value::integer(-3));
  auto bad = Config::from_document(merged);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().chain(), "invalid value: integer `-3`, expected u32");
}

// A single list entry can be read as a document of its own, with its fields at the top level and
// no section header.
TEST(SettingsReadDocument, AnEntryIsReadFromItsOwnText) {
  auto snippet = read_entry<Snippet>("name = \"a\"\ncommand = \"ls\"\n");
  ASSERT_TRUE(snippet.has_value());
  EXPECT_EQ(*snippet, (Snippet{"a", "ls", "", ""}));

  // The string on the first line is never closed, so parsing fails there and the wrong type of
  // command on the second line is not reached.
  const std::string_view broken = "name = \"a\ncommand = 1\n";
  auto parse = read_entry<Snippet>(broken);
  ASSERT_FALSE(parse.has_value());
  EXPECT_EQ(parse.error().document, std::string(broken));
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(parse.error().display().rfind("TOML parse error at line 1", 0), 0U)
      << parse.error().display();

  // A nested failure read from the entry's own text starts its path there.
  auto pane = read_entry<WorkspaceTemplate>("[[tabs]]\n[[tabs.panes]]\ncommand = 1\n");
  ASSERT_FALSE(pane.has_value());
  // The path names the lists and the field but holds no entry indexes.
  EXPECT_EQ(pane.error().key_path, (std::vector<std::string>{"tabs", "panes", "command"}));
  // In the third line the text before the value, "command = ", takes ten characters, so the value
  // 1 stands at column 11.
  EXPECT_EQ(pane.error().display().rfind("TOML parse error at line 3, column 11", 0), 0U)
      << pane.error().display();
}

}  // namespace
}  // namespace marlinth::config
