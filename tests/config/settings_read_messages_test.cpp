// Every message a settings reader can give, read through the whole document
// so the key path is the one users see.
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "config/read/read_entry.hpp"
#include "config/settings/config.hpp"
#include "config/themes/theme_store.hpp"
#include "support/case_name.hpp"

namespace marlinth::config {
namespace {

// One row of the table: a document that has to fail to read, and the error it has to give. Rows
// are filled by position and the three members share one type, so a row with its message and key
// path swapped still compiles and only fails when run. The views point at string literals, which
// live as long as the program, so copying a row copies no text. PrintTo has to stay in the same
// namespace as this struct, because gtest finds it through argument-dependent lookup.
struct MessageCase {
  std::string_view toml;
  // Compared as a whole, so quoting, punctuation and the order of the listed words all count. Two
  // choices are worded "expected `menu` or `copy_paste`", three or more "expected one of ...". A
  // date counts as a map here: `copy = 1979-05-27` gives "invalid type: map", and a date where a
  // record belongs is refused for its inner key `$__toml_private_datetime`. Use the placeholder at
  // most once in a row, since only the first one is replaced.
  std::string_view message;  // "{themes}" stands for the known theme ids
  // The keys from the top of the document, joined with dots and without list positions: the 5 in
  // `shell = ["bash", 5]` is reported at "terminal.shell". A bad value in a map of texts does add
  // its own key, as in "shells.env.A". An unknown field is reported at the record that holds it,
  // so `title` in a snippet gives "snippets" and the field's name stands only in the message.
  std::string_view key_path;
};

// Turns the key path of an error into the form the table uses: {"workspaces", "tabs", "panes"}
// becomes "workspaces.tabs.panes", and an empty path becomes an empty string. Keys are not quoted,
// so {"a.b"} and {"a", "b"} come out the same; a row whose key holds a dot could not tell them
// apart.
std::string joined(const std::vector<std::string>& path) {
  std::string out;
  // The parentheses are needed because + binds tighter than ?:. Without them the first pass would
  // append "" instead of the key, `out` would stay empty, and each later pass would do the same.
  for (const std::string& key : path) out += (out.empty() ? "" : ".") + key;
  return out;
}

// Builds the text that replaces the placeholder from the store itself, so adding or renaming a
// theme needs no change to the rows. It is worked out while a test runs, not when the table is
// built, and so matches the themes known at that moment.
std::string theme_ids() {
  std::string out;
  // Ids are joined in the order the store lists them, without sorting. The comparison is exact, so
  // the message has to list them in this same order, with ", " between them.
  for (const Theme* theme : list_themes()) out += (out.empty() ? "" : ", ") + theme->id;
  return out;
}

constexpr MessageCase kMessageCases[] = {
    // Records written as a scalar.
    {"appearance = \"dark\"", "invalid type: string \"dark\", expected struct Appearance",
     "appearance"},
    {"font = 12", "invalid type: integer `12`, expected struct Font", "font"},
    {"keys = 5", "invalid type: integer `5`, expected struct Keys", "keys"},
    {"tabs = \"always\"", "invalid type: string \"always\", expected struct Tabs", "tabs"},
    {"sync = \"~/s\"", "invalid type: string \"~/s\", expected struct Syncing", "sync"},
    {"profiles = [\"a\"]", "invalid type: string \"a\", expected struct Profile", "profiles"},
    {"snippets = [3]", "invalid type: integer `3`, expected struct Snippet", "snippets"},
    {"window = 1.5", "invalid type: floating point `1.5`, expected struct Window", "window"},
    {"cursor = \"beam\"", "invalid type: string \"beam\", expected struct Cursor", "cursor"},
    {"scrollbar = true", "invalid type: boolean `true`, expected struct Scrollbar", "scrollbar"},
    {"mouse = 3", "invalid type: integer `3`, expected struct Mouse", "mouse"},
    {"paste = false", "invalid type: boolean `false`, expected struct Paste", "paste"},
    {"clipboard = \"deny\"", "invalid type: string \"deny\", expected struct Clipboard",
     "clipboard"},
    {"toasts = \"medium\"", "invalid type: string \"medium\", expected struct Toasts", "toasts"},
    {"terminal = \"bash\"", "invalid type: string \"bash\", expected struct Terminal", "terminal"},
    {"blocks = 0", "invalid type: integer `0`, expected struct Blocks", "blocks"},
    {"notifications = true", "invalid type: boolean `true`, expected struct Notifications",
     "notifications"},
    {"replay = 16", "invalid type: integer `16`, expected struct Replay", "replay"},
    {"sessions = false", "invalid type: boolean `false`, expected struct Sessions", "sessions"},
    {"control = true", "invalid type: boolean `true`, expected struct Control", "control"},
    {"keyboard = \"both\"", "invalid type: string \"both\", expected struct Keyboard", "keyboard"},
    {"git = true", "invalid type: boolean `true`, expected struct Git", "git"},
    {"quick_terminal = \"F12\"", "invalid type: string \"F12\", expected struct QuickTerminal",
     "quick_terminal"},
    {"keys = \"x\"", "invalid type: string \"x\", expected struct Keys", "keys"},
    {"editor = \"vim\"", "invalid type: string \"vim\", expected struct Editor", "editor"},
    {"updates = false", "invalid type: boolean `false`, expected struct Updates", "updates"},
    {"ai = true", "invalid type: boolean `true`, expected struct Ai", "ai"},
    {"shells = [\"bash\"]", "invalid type: string \"bash\", expected struct ShellEntry", "shells"},
    {"ai_models = [1]", "invalid type: integer `1`, expected struct AiModel", "ai_models"},
    {"mcp_servers = [true]", "invalid type: boolean `true`, expected struct McpServer",
     "mcp_servers"},
    {"triggers = [\"error\"]", "invalid type: string \"error\", expected struct Trigger",
     "triggers"},
    {"hosts = [22]", "invalid type: integer `22`, expected struct SavedHost", "hosts"},
    {"workspaces = [\"w\"]", "invalid type: string \"w\", expected struct WorkspaceTemplate",
     "workspaces"},
    {"[[workspaces]]\ntabs = [1]", "invalid type: integer `1`, expected struct TemplateTab",
     "workspaces.tabs"},
    {"[[workspaces]]\ntabs = [{ panes = [false] }]",
     "invalid type: boolean `false`, expected struct TemplatePane", "workspaces.tabs.panes"},
    // Lists.
    {"[profiles]\nname = \"x\"", "invalid type: map, expected a sequence", "profiles"},
    {"include = \"a.toml\"", "invalid type: string \"a.toml\", expected a sequence", "include"},
    {"ai_models = {}", "invalid type: map, expected a sequence", "ai_models"},
    {"[terminal]\nshell = \"bash\"", "invalid type: string \"bash\", expected a sequence",
     "terminal.shell"},
    {"[terminal]\nshell = [\"bash\", 5]", "invalid type: integer `5`, expected a string",
     "terminal.shell"},
    {"[terminal]\nssh_terminfo_skip = { a = \"b\" }", "invalid type: map, expected a sequence",
     "terminal.ssh_terminfo_skip"},
    {"[notifications]\nalert_command = \"say hi\"",
     "invalid type: string \"say hi\", expected a sequence", "notifications.alert_command"},
    {"[git]\nreview_command = [\"x\"]", "invalid type: sequence, expected a string",
     "git.review_command"},
    // Plain values.
    {"[cursor]\nblink = \"true\"", "invalid type: string \"true\", expected a boolean",
     "cursor.blink"},
    {"[mouse]\nwheel_lines = 256", "invalid value: integer `256`, expected u8",
     "mouse.wheel_lines"},
    {"[quick_terminal]\nheight = -1", "invalid value: integer `-1`, expected u8",
     "quick_terminal.height"},
    {"[quick_terminal]\nheight = 40.5", "invalid type: floating point `40.5`, expected u8",
     "quick_terminal.height"},
    {"[terminal]\nscrollback = -1", "invalid value: integer `-1`, expected u32",
     "terminal.scrollback"},
    {"[paste]\nhistory_size = 4294967296", "invalid value: integer `4294967296`, expected u32",
     "paste.history_size"},
    {"[paste]\nhistory_size = 100.0", "invalid type: floating point `100.0`, expected u32",
     "paste.history_size"},
    {"[window]\ntransparency = nan", "invalid type: floating point `NaN`, expected u32",
     "window.transparency"},
    {"[window]\ntransparency = -inf", "invalid type: floating point `-inf`, expected u32",
     "window.transparency"},
    {"[paste]\nhistory_size = 1e20",
     "invalid type: floating point `100000000000000000000.0`, expected u32", "paste.history_size"},
    {"[paste]\nhistory_size = -1.5e-7", "invalid type: floating point `-0.00000015`, expected u32",
     "paste.history_size"},
    {"[paste]\nhistory_size = 1.25e3", "invalid type: floating point `1250.0`, expected u32",
     "paste.history_size"},
    {"[font]\nsize = \"big\"", "invalid type: string \"big\", expected f32", "font.size"},
    {"[font]\nfamily = \"Mono\"", "invalid type: string \"Mono\", expected a sequence",
     "font.family"},
    {"[[hosts]]\nport = 65536", "invalid value: integer `65536`, expected u16", "hosts.port"},
    {"[[hosts]]\nport = \"22\"", "invalid type: string \"22\", expected u16", "hosts.port"},
    {"[[hosts]]\nport = 22.0", "invalid type: floating point `22.0`, expected u16", "hosts.port"},
    {"[[profiles]]\ncursor_blink = 1", "invalid type: integer `1`, expected a boolean",
     "profiles.cursor_blink"},
    {"[[triggers]]\nnotify = \"true\"", "invalid type: string \"true\", expected a boolean",
     "triggers.notify"},
    {"[[snippets]]\ncommand = 5", "invalid type: integer `5`, expected a string",
     "snippets.command"},
    {"[keys]\ncopy = 1", "invalid type: integer `1`, expected a string", "keys.copy"},
    {"[keys]\npaste = true", "invalid type: boolean `true`, expected a string", "keys.paste"},
    {"[keys]\nfind = 1.0", "invalid type: floating point `1.0`, expected a string", "keys.find"},
    {"[keys]\nfind = {}", "invalid type: map, expected a string", "keys.find"},
    {"keys = [[\"x\"]]", "invalid type: sequence, expected a string", "keys"},
    {"[[keys]]\ncopy = \"x\"", "invalid type: map, expected a string", "keys"},
    {"[keys]\ncopy = 5\npaste = true", "invalid type: integer `5`, expected a string", "keys.copy"},
    {"[keys]\ncopy = 1979-05-27", "invalid type: map, expected a string", "keys.copy"},
    {"[window]\ntransparency = 30.5", "invalid type: floating point `30.5`, expected u32",
     "window.transparency"},
    {"[font]\nsize = \"13\\u00a0\"", "invalid type: string \"13\\u{a0}\", expected f32",
     "font.size"},
    // Maps of texts.
    {"[[mcp_servers]]\nenv = \"A=1\"", "invalid type: string \"A=1\", expected a map",
     "mcp_servers.env"},
    {"[[shells]]\nenv = { A = 1 }", "invalid type: integer `1`, expected a string", "shells.env.A"},
    {"[[mcp_servers]]\nenv = 1979-05-27", "invalid type: map, expected a map", "mcp_servers.env"},
    {"[[shells]]\nenv = 1979-05-27T07:32:00Z", "invalid type: map, expected a map", "shells.env"},
    // Grid sizes.
    {"[window]\ncolumns = 65536",
     "invalid value: integer `65536`, expected \"auto\" or a whole number", "window.columns"},
    {"[window]\ncolumns = \"120\"",
     "invalid value: string \"120\", expected \"auto\" or a whole number", "window.columns"},
    {"[window]\nrows = \"Auto\"",
     "invalid value: string \"Auto\", expected \"auto\" or a whole number", "window.rows"},
    {"[window]\ncolumns = 120.0",
     "invalid type: floating point `120.0`, expected \"auto\" or a whole number", "window.columns"},
    {"[window]\ncolumns = true",
     "invalid type: boolean `true`, expected \"auto\" or a whole number", "window.columns"},
    {"[window]\ncolumns = { a = 1 }", "invalid type: map, expected \"auto\" or a whole number",
     "window.columns"},
    {"[window]\nrows = [1]", "invalid type: sequence, expected \"auto\" or a whole number",
     "window.rows"},
    {"[window]\ncolumns = -1", "invalid value: integer `-1`, expected \"auto\" or a whole number",
     "window.columns"},
    // Enumeration words and their table form.
    {"[cursor]\nstyle = \"Beam\"",
     "unknown variant `Beam`, expected one of `flame`, `block`, `beam`, `underline`",
     "cursor.style"},
    {"[mouse]\nright_click = \"paste\"", "unknown variant `paste`, expected `menu` or `copy_paste`",
     "mouse.right_click"},
    {"[notifications]\nbell = \"Attention\"",
     "unknown variant `Attention`, expected `attention` or `off`", "notifications.bell"},
    {"[notifications]\nalert_when = \"never\"",
     "unknown variant `never`, expected one of `unseen`, `away`, `always`",
     "notifications.alert_when"},
    {"[tabs]\nbar = \"off\"", "unknown variant `off`, expected one of `auto`, `always`, `vertical`",
     "tabs.bar"},
    {"[toasts]\nposition = \"top_left\"",
     "unknown variant `top_left`, expected one of `bottom-right`, `bottom-left`, `top-right`, "
     "`top-left`",
     "toasts.position"},
    {"[scrollbar]\nvisibility = \"auto\"",
     "unknown variant `auto`, expected one of `system`, `always`, `never`", "scrollbar.visibility"},
    {"[keyboard]\nmacos_option_as_alt = \"Left\"",
     "unknown variant `Left`, expected one of `none`, `left`, `right`, `both`",
     "keyboard.macos_option_as_alt"},
    {"[terminal]\nssh_terminfo = \"copy\"",
     "unknown variant `copy`, expected `fallback` or `install`", "terminal.ssh_terminfo"},
    {"[clipboard]\nread = \"never\"",
     "unknown variant `never`, expected one of `ask`, `allow`, `deny`", "clipboard.read"},
    {"[blocks]\ngutter = \"none\"",
     "unknown variant `none`, expected one of `status`, `full`, `off`", "blocks.gutter"},
    {"[toasts]\nlevel = \"Medium\"",
     "unknown variant `Medium`, expected one of `off`, `minimal`, `medium`, `detailed`",
     "toasts.level"},
    {"[terminal]\ncmd_clink = \"on\"",
     "unknown variant `on`, expected one of `auto`, `inject`, `off`", "terminal.cmd_clink"},
    {"[updates]\ninstall = \"yes\"",
     "unknown variant `yes`, expected one of `automatic`, `ask`, `off`", "updates.install"},
    {"[updates]\nchannel = \"nightly\"", "unknown variant `nightly`, expected `stable` or `beta`",
     "updates.channel"},
    {"[window]\nnew_window_size = \"big\"", "unknown variant `big`, expected `default` or `last`",
     "window.new_window_size"},
    {"[[ai_models]]\nprovider = \"Anthropic\"",
     "unknown variant `Anthropic`, expected one of `anthropic`, `openai`, `openai-compatible`",
     "ai_models.provider"},
    {"[[triggers]]\nhighlight = { red = {} }",
     "unknown variant `red`, expected one of `danger`, `warning`, `success`, `info`",
     "triggers.highlight"},
    {"[cursor]\nstyle = { bar = {} }",
     "unknown variant `bar`, expected one of `flame`, `block`, `beam`, `underline`",
     "cursor.style"},
    {"[cursor]\nstyle = 1", "wanted string or table", "cursor.style"},
    {"[cursor]\nstyle = [\"beam\"]", "wanted string or table", "cursor.style"},
    {"[[triggers]]\nhighlight = true", "wanted string or table", "triggers.highlight"},
    {"[cursor]\nstyle = {}", "wanted exactly 1 element, found 0 elements", "cursor.style"},
    {"[cursor]\nstyle = { beam = {}, block = {} }", "wanted exactly 1 element, more than 1 element",
     "cursor.style"},
    {"[cursor]\nstyle = { beam = 1 }", "expected table, found integer", "cursor.style"},
    {"[cursor]\nstyle = { beam = \"x\" }", "expected table, found string", "cursor.style"},
    {"[cursor]\nstyle = { beam = 1979-05-27 }", "expected table, found datetime", "cursor.style"},
    {"[cursor]\nstyle = { beam = [1] }", "expected empty table", "cursor.style"},
    {"[cursor]\nstyle = { beam = { a = 1 } }", "expected empty table", "cursor.style"},
    {"[cursor.style]\n[[cursor.style.beam]]", "expected empty array", "cursor.style"},
    // Strict records.
    {"[[snippets]]\nname = \"a\"\ntitle = \"b\"",
     "unknown field `title`, expected one of `name`, `command`, `description`, `group`",
     "snippets"},
    {"[[profiles]]\nTheme = \"auto\"",
     "unknown field `Theme`, expected one of `name`, `host`, `folder`, `shell`, `theme`, "
     "`background`, `cursor`, `cursor_blink`, `term`, `ai`",
     "profiles"},
    {"[[shells]]\nHide = true",
     "unknown field `Hide`, expected one of `id`, `name`, `command`, `folder`, `env`, `hide`",
     "shells"},
    {"[[ai_models]]\ntemperature = 1",
     "unknown field `temperature`, expected one of `name`, `provider`, `model`, `endpoint`",
     "ai_models"},
    {"[[mcp_servers]]\nargs = []",
     "unknown field `args`, expected one of `name`, `command`, `folder`, `env`", "mcp_servers"},
    {"[[triggers]]\ncolor = \"red\"",
     "unknown field `color`, expected one of `name`, `pattern`, `highlight`, `notify`", "triggers"},
    {"[[hosts]]\nuser = \"me\"",
     "unknown field `user`, expected one of `name`, `address`, `port`, `jump`, `forwards`, "
     "`folder`, `group`",
     "hosts"},
    {"[[workspaces]]\nTabs = []", "unknown field `Tabs`, expected one of `name`, `folder`, `tabs`",
     "workspaces"},
    {"[[workspaces]]\n[[workspaces.tabs]]\ntitle = \"x\"",
     "unknown field `title`, expected one of `folder`, `command`, `panes`, `split`",
     "workspaces.tabs"},
    {"[[workspaces]]\nname = \"w\"\n[[workspaces.tabs]]\n[[workspaces.tabs.panes]]\ntitle = \"x\"",
     "unknown field `title`, expected `folder` or `command`", "workspaces.tabs.panes"},
    {"mcp_servers = [1979-05-27]",
     "unknown field `$__toml_private_datetime`, expected one of `name`, `command`, `folder`, `env`",
     "mcp_servers"},
    {"[[workspaces]]\n[[workspaces.tabs]]\ncommand = [\"make\"]",
     "invalid type: sequence, expected a string", "workspaces.tabs.command"},
    {"[[workspaces]]\n[[workspaces.tabs]]\nsplit = \"left\"",
     "unknown variant `left`, expected `right` or `down`", "workspaces.tabs.split"},
    {"[[workspaces]]\ntabs = { folder = \"a\" }", "invalid type: map, expected a sequence",
     "workspaces.tabs"},
    // Themes.
    {"[appearance]\ntheme = \"Nope\"", "no theme is called \"Nope\"; there's \"auto\" and {themes}",
     "appearance.theme"},
    {"[appearance]\ndark_theme = \"auto\"", "no theme is called \"auto\"; there's {themes}",
     "appearance.dark_theme"},
    {"[appearance]\nlight_theme = \"Day\\u0007\"",
     "no theme is called \"Day\\u{7}\"; there's {themes}", "appearance.light_theme"},
    {"[[profiles]]\ntheme = \"x\"", "no theme is called \"x\"; there's \"auto\" and {themes}",
     "profiles.theme"},
    // Characters that do not show are written out, so a near miss is visible.
    {"[appearance]\ntheme = \"lamplight\\u200b\"",
     "no theme is called \"lamplight\\u{200b}\"; there's \"auto\" and {themes}",
     "appearance.theme"},
    {"[appearance]\ntheme = 1", "invalid type: integer `1`, expected a string", "appearance.theme"},
};

// Names each case by its text in test output.
void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.toml;
}

// Holds no state. It exists because TEST_P needs a fixture class that carries the parameter type,
// and it turns each row into a test of its own that can fail or be filtered separately.
class ReadMessages : public ::testing::TestWithParam<MessageCase> {};

// Reads one row's document and checks the three parts of the error in turn: its message, its key
// path and whether it has a span. The document is always expected to fail; rows for documents that
// read well do not fit here.
TEST_P(ReadMessages, FailWithTheMessageAndKeyPathUsersSee) {
  const MessageCase& c = GetParam();
  // The target is the whole Config even when a row concerns a single value, so the key path starts
  // at the top-level section. The result carries one error, not a list: `[keys]` with both `copy =
  // 5` and `paste = true` is expected to report only `keys.copy`, the first of the two in the
  // document.
  auto config = read_entry<Config>(c.toml);
  // This has to stop the test, not just record a failure: the lines below call error(), which may
  // only be used when there is no value. The document is printed with each check because the
  // case's name alone may not show it.
  ASSERT_FALSE(config.has_value()) << c.toml;
  // A copy is needed because the table is constant and a string_view cannot be edited, while the
  // placeholder has to be replaced in place.
  std::string expected(c.message);
  // Rows without the placeholder are compared exactly as written. Where it occurs, the text before
  // it depends on the setting: `appearance.theme` and a profile's `theme` offer "auto" and then
  // the ids, while `dark_theme` and `light_theme` offer the ids alone, because there "auto" is
  // itself refused.
  if (auto at = expected.find("{themes}"); at != std::string::npos) {
    // 8 is the length of "{themes}" with both braces, so the whole placeholder goes and the text
    // around it stays. Change the number together with the placeholder's spelling.
    expected.replace(at, 8, theme_ids());
  }
  // An expectation, not an assertion, so a wrong message does not hide a wrong key path or a
  // missing span in the same run.
  EXPECT_EQ(config.error().message, expected) << c.toml;
  // Joined before comparing so that a failure prints two readable paths instead of a list of keys.
  EXPECT_EQ(joined(config.error().key_path), c.key_path) << c.toml;
  // Only the presence of a span is checked, since the rows hold no positions. It applies to every
  // row, including those where the fault is a missing or surplus element, such as `style = {}`.
  EXPECT_TRUE(config.error().span.has_value()) << c.toml;
}

// ValuesIn copies the rows, so each test gets its own parameter whatever happens to the array. The
// last argument makes the suffix of each test's name; gtest requires those suffixes to be unique
// and limited to characters that are valid in a test name, which the raw TOML text would not be.
INSTANTIATE_TEST_SUITE_P(Settings, ReadMessages, ::testing::ValuesIn(kMessageCases),
                         test_support::CaseName());

}  // namespace
}  // namespace marlinth::config
