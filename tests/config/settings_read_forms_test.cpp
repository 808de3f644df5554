// The written forms each reader accepts: keyed, positional, date-time, the
// one-entry table of an enumeration word, lists and defaults.
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/read/read_entry.hpp"
#include "config/read/record_reader.hpp"
#include "config/settings/config.hpp"
#include "toml/parser.hpp"

namespace marlinth::config {
namespace {

// Reads a document that is expected to be valid. A failure is recorded with the text and the
// error, then the defaults are returned so that the calling test can go on. A comparison with the
// defaults cannot hide a failed read, because the failure has been recorded already.
Config read_config(std::string_view text) {
  auto config = read_entry<Config>(text);
  EXPECT_TRUE(config.has_value()) << text << "\n" << (config ? "" : config.error().display());
  return config ? *config : Config::defaults();
}

TEST(SettingsReadForms, AbsentEmptyAndDateTimeSectionsReadAsTheirDefaults) {
  const Config defaults = Config::defaults();
  EXPECT_EQ(read_config(""), defaults);
  // The last key stands under the appearance header, so it is appearance.font and not the font
  // section. It names no field there and is skipped.
  EXPECT_EQ(read_config("[window]\n[terminal]\n[quick_terminal]\n[keys]\n[appearance]\nfont = {}"),
            defaults);
  // A section given a date or time instead of a table reads as its defaults, and the unknown
  // top-level key config is skipped although its value is a number.
  EXPECT_EQ(read_config("cursor = 1979-05-27T07:32:00Z\nkeys = 07:32:00\nconfig = 1"), defaults);
  // Keys that are no field word, in any letter case, are skipped.
  EXPECT_EQ(read_config("Font = 3\n[control]\nOutside_Programs = true\n[terminal]\n"
                        "Shell = 1\nscroll_back = { a = 1 }\n[Keys]\ncopy = \"x\""),
            defaults);
}

// All sections get the date-time in one document, so a section whose reader refused it would fail
// the whole read. A new section has to be added to this list by hand.
TEST(SettingsReadForms, EverySectionGivenADateTimeReadsAsItsDefaults) {
  std::string text;
  for (std::string_view key :
       {"appearance",     "font",      "window",  "cursor",   "scrollbar", "mouse",
        "paste",          "clipboard", "toasts",  "terminal", "blocks",    "notifications",
        "replay",         "sessions",  "control", "keyboard", "tabs",      "git",
        "quick_terminal", "keys",      "editor",  "updates",  "ai",        "sync"}) {
    // The key is copied into a string first because a string_view cannot be joined to a literal
    // with plus.
    text += std::string(key) + " = 1979-05-27T07:32:00Z\n";
  }
  EXPECT_EQ(read_config(text), Config::defaults());
}

// A section in a short, long or partial form: what it reads as, given as the
// change it makes to the defaults.
struct ReadsAs {
  std::string_view toml;
  // A plain function pointer is enough, since the lambdas in the table capture nothing.
  void (*change)(Config&);
};

// Each row pairs a short document with the change it should make to the defaults. An array fills
// fields by position and may stop early or run too long; a table fills them by name. Surplus
// elements, such as "fourth" in the cursor row, are passed over whatever their type, and a key in
// the wrong letter case, such as Model, changes nothing.
TEST(SettingsReadForms, SectionsTakeTheDefaultsForWhatTheyLeaveOut) {
  const ReadsAs cases[] = {
      {"mouse = [5]", [](Config& c) { c.mouse.wheel_lines = 5; }},
      {"cursor = [\"beam\", true, 0, \"fourth\"]",
       [](Config& c) {
         c.cursor = {CursorStyle::Beam, true, 0};
       }},
      {"scrollbar = [\"never\", \"second\"]",
       [](Config& c) { c.scrollbar.visibility = ScrollbarVisibility::Never; }},
      {"clipboard = [false]", [](Config& c) { c.clipboard.write = false; }},
      {"clipboard = [false, \"deny\", 3]",
       [](Config& c) {
         c.clipboard = {false, ClipboardRead::Deny};
       }},
      {"paste = { history_size = 0 }", [](Config& c) { c.paste.history_size = 0; }},
      {"[clipboard]\nWrite = false\nread = \"allow\"\n[paste]\nsize = 1",
       [](Config& c) { c.clipboard.read = ClipboardRead::Allow; }},
      {"font = [[\"Iosevka\"]]", [](Config& c) { c.font.family = {"Iosevka"}; }},
      {"[font]\nsize = 9", [](Config& c) { c.font.size = 9.0F; }},
      {"[window]\ntransparency = 100", [](Config& c) { c.window.transparency = 100; }},
      {"window = [2, 30]",
       [](Config& c) {
         c.window.padding = 2.0F;
         c.window.transparency = 30;
       }},
      {"updates = [false]", [](Config& c) { c.updates.check = false; }},
      {"ai = [true, \"Local\"]",
       [](Config& c) {
         c.ai = {true, "Local"};
       }},
      {"[ai]\nModel = \"x\"", [](Config&) {}},
      {"sync = [\"~/Sync\"]", [](Config& c) { c.sync.folder = "~/Sync"; }},
      {"git = [true]", [](Config& c) { c.git.pull_requests = true; }},
      {"replay = [false, 8]",
       [](Config& c) {
         c.replay = {false, 8};
       }},
      {"tabs = [\"auto\"]", [](Config& c) { c.tabs.bar = TabBar::Auto; }},
      {"keyboard = [\"left\"]",
       [](Config& c) { c.keyboard.macos_option_as_alt = OptionAsAlt::Left; }},
      {"control = [true]", [](Config& c) { c.control.outside_programs = true; }},
      {"[quick_terminal]\nheight = 255", [](Config& c) { c.quick_terminal.height = 255; }},
      {"\"cursor\".'blink' = true", [](Config& c) { c.cursor.blink = true; }},
      {"[git]\nreview_command = \"review {prompt}\"",
       [](Config& c) { c.git.review_command = "review {prompt}"; }},
  };
  for (const ReadsAs& row : cases) {
    // The defaults are built afresh for each row, so one row's change cannot leak into the next.
    Config expected = Config::defaults();
    row.change(expected);
    EXPECT_EQ(read_config(row.toml), expected) << row.toml;
  }
}

// Several sections and one list entry are given by name with few keys each, and the comparison of
// the whole Config shows that nothing else moved. Zero is a real value for scrollback, rows and
// memory and does not mean absent.
TEST(SettingsReadForms, KeyedFormsFillOnlyTheKeysGiven) {
  Config config = read_config(
      "[quick_terminal]\nheight = 60\n"
      "[terminal]\nscrollback = 0\n"
      "[font]\nsize = 14\n"
      "[window]\ncolumns = 120\nrows = 0\n"
      "[replay]\nmemory = 0\n"
      "[[hosts]]\nport = 65535\njump = \"a,b\"\n");
  Config expected = Config::defaults();
  expected.quick_terminal.height = 60;
  expected.terminal.scrollback = 0;
  expected.font.size = 14.0F;
  expected.window.columns = GridSize::cells(120);
  // A row count of 0 is kept as a count and is not turned into auto.
  expected.window.rows = GridSize::cells(0);
  expected.replay.memory = 0;
  // The expected host starts as an empty entry, so the name, address and other fields missing from
  // the text must keep their initial values. The port 65535 is the largest a 16-bit number can
  // hold.
  SavedHost host;
  host.port = 65535;
  host.jump = "a,b";
  expected.hosts = {host};
  EXPECT_EQ(config, expected);
}

// Arrays stand for records, with the first element going to the first declared field. This makes
// the declaration order part of the accepted file format: moving a field changes what existing
// arrays mean. Single fields are checked here, so that both the filled positions and the first
// ones left out are visible.
TEST(SettingsReadForms, PositionalFormsTakeFieldsInDeclarationOrder) {
  Config config = read_config(
      "appearance = [\"auto\", \"daylight\", \"lamplight\", \"ignored\"]\n"
      "notifications = [false, true, \"off\"]\n"
      "quick_terminal = [\"F12\", 30]\n"
      "editor = [[\"code\", \"-w\"]]\n"
      "terminal = [[\"bash\", \"-l\"], \"zsh\"]\n"
      "blocks = [\"full\", 0]\n"
      "sessions = [false]\n"
      "window = [2, 30, 80, 24, \"last\", \"sixth\"]\n"
      "profiles = [[\"p\", \"h\", \"f\"]]\n"
      "triggers = [[\"n\", \"err\", \"warning\", true, \"fifth\"], [\"m\", \"x\"]]\n"
      "hosts = [[\"box\", \"me@box\", 2222]]\n"
      "ai_models = [[\"Local\", \"openai-compatible\"]]\n"
      "snippets = [[\"a\", \"b\", \"c\", \"d\", \"e\"]]\n"
      "workspaces = [[\"w\", \"~\", [[\"crates/app\", \"make\", [], \"down\"], [\"docs\"]]]]\n");
  // The fourth element, "ignored", has no field to go to and must not cause an error.
  EXPECT_EQ(config.appearance.theme.text, "auto");
  EXPECT_EQ(config.appearance.dark_theme.text, "daylight");
  EXPECT_EQ(config.appearance.light_theme.text, "lamplight");
  EXPECT_FALSE(config.notifications.desktop);
  EXPECT_TRUE(config.notifications.programs);
  EXPECT_EQ(config.notifications.bell, Bell::Off);
  // The array ends after the bell, so this later field shows its default. The same holds below for
  // hide_on_unfocus, find_errors and confirm_close.
  EXPECT_EQ(config.notifications.alert_when, AlertWhen::Away);
  EXPECT_EQ(config.quick_terminal.hotkey, "F12");
  EXPECT_EQ(config.quick_terminal.height, 30);
  EXPECT_TRUE(config.quick_terminal.hide_on_unfocus);
  EXPECT_EQ(config.editor.command, (std::vector<std::string>{"code", "-w"}));
  EXPECT_EQ(config.terminal.shell, (std::vector<std::string>{"bash", "-l"}));
  EXPECT_EQ(config.terminal.default_shell, "zsh");
  // The terminal array gives two elements, the first being a list itself, so the scrollback keeps
  // its default of 10000.
  EXPECT_EQ(config.terminal.scrollback, 10000U);
  EXPECT_EQ(config.blocks.gutter, Gutter::Full);
  EXPECT_EQ(config.blocks.notify_after, 0U);
  EXPECT_TRUE(config.blocks.find_errors);
  EXPECT_FALSE(config.sessions.keep_on_quit);
  EXPECT_TRUE(config.sessions.confirm_close);
  EXPECT_EQ(config.window.padding, 2.0F);
  EXPECT_EQ(config.window.transparency, 30U);
  EXPECT_EQ(config.window.columns, GridSize::cells(80));
  EXPECT_EQ(config.window.new_window_size, NewWindowSize::Last);
  ASSERT_EQ(config.profiles.size(), 1U);
  EXPECT_EQ(config.profiles[0].folder, "f");
  EXPECT_FALSE(config.profiles[0].theme.has_value());
  ASSERT_EQ(config.triggers.size(), 2U);
  EXPECT_EQ(config.triggers[0].highlight, TriggerTint::Warning);
  EXPECT_TRUE(config.triggers[0].notify);
  // The second trigger stops after its pattern, so the highlight stays unset and is not given some
  // default tint.
  EXPECT_FALSE(config.triggers[1].highlight.has_value());
  EXPECT_FALSE(config.triggers[1].notify);
  EXPECT_EQ(config.hosts.at(0).port, 2222);
  EXPECT_TRUE(config.hosts.at(0).forwards.empty());
  EXPECT_EQ(config.ai_models.at(0).provider, AiProvider::OpenaiCompatible);
  EXPECT_EQ(config.ai_models.at(0).model, "");
  // The fourth element is the group; the fifth, "e", is passed over.
  EXPECT_EQ(config.snippets.at(0).group, "d");
  // Positions nest: the third element of the workspace is its list of tabs, and each tab is again
  // an array. The first tab has to give an empty list for its panes in order to reach the split
  // after it.
  const WorkspaceTemplate& workspace = config.workspaces.at(0);
  ASSERT_EQ(workspace.tabs.size(), 2U);
  EXPECT_EQ(workspace.tabs[0].command, "make");
  EXPECT_EQ(workspace.tabs[0].split, TemplateSplit::Down);
  EXPECT_EQ(workspace.tabs[1].folder, "docs");
  // The second tab gives its folder alone, so its split falls back to Right.
  EXPECT_EQ(workspace.tabs[1].split, TemplateSplit::Right);
}

// An enumeration word may be a string or the single key of a table. The value under that key may
// be an empty table or an empty array, and inline tables and headers are read alike.
TEST(SettingsReadForms, AWordReadsFromAStringOrAOneEntryTable) {
  for (std::string_view text :
       {"[cursor]\nstyle = \"beam\"", "[cursor]\nstyle = { beam = {} }",
        "[cursor]\nstyle = { beam = [] }", "[cursor.style]\nbeam = {}", "[cursor.style.beam]"}) {
    EXPECT_EQ(read_config(text).cursor.style, CursorStyle::Beam) << text;
  }
  EXPECT_EQ(
      read_config("[[ai_models]]\nprovider = { openai-compatible = {} }").ai_models.at(0).provider,
      AiProvider::OpenaiCompatible);
  // One word, each key's own enumeration.
  Config off = read_config(
      "blocks.gutter = \"off\"\ntoasts.level = \"off\"\nterminal.cmd_clink = \"off\"\n"
      "notifications.bell = \"off\"\nupdates.install = \"off\"");
  // The enumerators are compared as numbers because the same word has a different place in each
  // type, for example 2 for the gutter and 0 for the toast level. Reordering one of these
  // enumerations therefore breaks the test.
  EXPECT_EQ(static_cast<int>(off.blocks.gutter), 2);
  EXPECT_EQ(static_cast<int>(off.toasts.level), 0);
  EXPECT_EQ(static_cast<int>(off.terminal.cmd_clink), 2);
  EXPECT_EQ(static_cast<int>(off.notifications.bell), 1);
  EXPECT_EQ(static_cast<int>(off.updates.install), 2);
}

// An entry without keys is still an entry, equal to a value-initialised one. Texts are stored
// without being judged at this stage: the background red, the term with a space and the pattern
// with a lone bracket are all read.
TEST(SettingsReadForms, ListEntriesStartEmptyAndKeepOptionalsApart) {
  Config config = read_config(
      "[[profiles]]\n[[profiles]]\nai = false\ncursor = \"beam\"\ntheme = \"auto\"\n"
      "background = \"red\"\nterm = \"a b\"\n"
      "[[triggers]]\nhighlight = \"danger\"\npattern = \"(\"\n"
      "[[mcp_servers]]\ncommand = []\nenv = { ZED = \"z\", ALPHA = \"a\", MID = \"m\" }\n"
      "[[workspaces]]\nname = \"w\"\n[[workspaces.tabs]]\n[[workspaces.tabs]]\ncommand = \"ls\"\n"
      "[[workspaces.tabs.panes]]\ncommand = \"1\"\n[[workspaces.tabs.panes]]\ncommand = \"2\"\n"
      "[[workspaces.tabs.panes]]\ncommand = \"3\"\n");
  ASSERT_EQ(config.profiles.size(), 2U);
  EXPECT_EQ(config.profiles[0], Profile{});
  // An optional set to false must differ from an unset one, which the missing cursor_blink below
  // stands for.
  EXPECT_EQ(config.profiles[1].ai, std::optional<bool>(false));
  EXPECT_EQ(config.profiles[1].cursor, CursorStyle::Beam);
  // The word auto is stored as a set theme and does not count as leaving it out.
  EXPECT_EQ(config.profiles[1].theme, ThemeChoice{"auto"});
  EXPECT_FALSE(config.profiles[1].cursor_blink.has_value());
  EXPECT_EQ(config.profiles[1].term, "a b");
  EXPECT_EQ(config.triggers.at(0).highlight, TriggerTint::Danger);
  EXPECT_FALSE(config.triggers.at(0).notify);
  const McpServer& server = config.mcp_servers.at(0);
  EXPECT_TRUE(server.command.empty());
  // The text gives ZED, ALPHA, MID. Walking the variables must yield them sorted by name.
  std::vector<std::string> names;
  for (const auto& [name, value] : server.env) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "MID", "ZED"}));
  const WorkspaceTemplate& workspace = config.workspaces.at(0);
  EXPECT_EQ(workspace.folder, "");
  ASSERT_EQ(workspace.tabs.size(), 2U);
  EXPECT_EQ(workspace.tabs[0], TemplateTab{});
  // In TOML a nested list header belongs to the latest entry of the outer list, so the three panes
  // go to the second tab and the first tab stays empty.
  ASSERT_EQ(workspace.tabs[1].panes.size(), 3U);
  EXPECT_EQ(workspace.tabs[1].panes[2].command, "3");
}

TEST(SettingsReadForms, ListsKeepOrderAndFailWholeOnOneBadEntry) {
  Config config = read_config(
      "include = [\"b.toml\", \"a.toml\"]\nai_models = []\n"
      "[terminal]\nshell = []");
  // The order is the one in the file, and sorting would swap these two.
  EXPECT_EQ(config.include, (std::vector<std::string>{"b.toml", "a.toml"}));
  EXPECT_TRUE(config.ai_models.empty());
  EXPECT_TRUE(config.terminal.shell.empty());

  // The bad entry stands between two good ones, so neither the one already read nor the one after
  // it may survive as a partial list.
  auto bad = read_entry<Config>(
      "[[snippets]]\nname = \"a\"\n[[snippets]]\nname = 2\n[[snippets]]\nname = \"c\"\n");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "invalid type: integer `2`, expected a string");
  // The path does not tell which of the three snippets failed.
  EXPECT_EQ(bad.error().key_path, (std::vector<std::string>{"snippets", "name"}));
}

// Keys starts from a full set of bindings and replaces those the section names. The expected sets
// are built from the Linux bindings, so these are what the reader must fall back to.
TEST(SettingsReadForms, TheKeysSectionCollectsTextsOverTheLinuxDefaults) {
  const Keys linux_keys = Keys::for_platform(Platform::Linux);
  Config config = read_config(
      "[keys]\ncopy = \"ctrl+shift+c\"\nnot_an_action = { a = 1 }\n"
      "Paste = \"x\"\nfind = \"  F3 \"\n");
  // The spaces around F3 are kept, the capitalised Paste is not taken for paste, and the unknown
  // action is skipped even though its value is a table.
  Keys expected = linux_keys;
  expected[KeyAction::Copy] = "ctrl+shift+c";
  expected[KeyAction::Find] = "  F3 ";
  EXPECT_EQ(config.keys, expected);

  // Positional: copy, paste, ... in declaration order; the rest defaults.
  Config positional = read_config("keys = [\"a\", \"b\"]");
  // The expected set is reset first, because the earlier changes to copy and find must not carry
  // over.
  expected = linux_keys;
  expected[KeyAction::Copy] = "a";
  expected[KeyAction::Paste] = "b";
  EXPECT_EQ(positional.keys, expected);

  // Dotted keys at the top level make the same table.
  EXPECT_EQ(read_config("keys.ai_chat = \"none\"").keys[KeyAction::AiChat], "none");
  // match_field turns a word into its index among the actions, and ai_chat is the last. The match
  // is exact in letter case, so Copy finds nothing.
  EXPECT_EQ(Keys::match_field("ai_chat"), kKeyActionCount - 1);
  EXPECT_EQ(Keys::match_field("Copy"), std::nullopt);
}

TEST(SettingsReadForms, TheKeysReaderKeepsEveryTextAndSkipsWhatNamesNoAction) {
  // Texts are stored as written: whether they bind is the value check's
  // business. Keys that only look like an action name none.
  Config config = read_config(
      "[keys]\ncopy = \"\"\npaste = \"NONE\"\nfind = \"Hyper+C\"\nquick_select = \"none\"\n"
      "copy-mode = \"Ctrl+M\"\ntab_9 = \"Ctrl+9\"\nCopy = \"Ctrl+C\"\n");
  // Four actions change. The last three lines of the text name none: copy-mode has a hyphen, tab_9
  // is no action word, and Copy differs in case. If Copy were accepted, it would clash with the
  // empty text given for copy.
  Keys expected = Keys::for_platform(Platform::Linux);
  expected[KeyAction::Copy] = "";
  expected[KeyAction::Paste] = "NONE";
  expected[KeyAction::Find] = "Hyper+C";
  expected[KeyAction::QuickSelect] = "none";
  EXPECT_EQ(config.keys, expected);

  // By position the first 89 texts bind the actions in order; the rest are
  // passed over.
  std::string text = "keys = [";
  // Six more texts than actions are written, k0 to k94 with 89 actions, so k89 to k94 must be
  // dropped. The comma left after the last element is allowed in a TOML array.
  for (size_t i = 0; i < kKeyActionCount + 6; ++i) text += fmt::format("\"k{}\", ", i);
  text += "]";
  const Keys positional = read_config(text).keys;
  for (size_t i = 0; i < kKeyActionCount; ++i) {
    EXPECT_EQ(positional.bindings[i], fmt::format("k{}", i));
  }
}

// The root follows the same rules as a section. A TOML document is always a table at the top, so
// the array is wrapped in a key and that value is handed to Config::from_toml directly.
TEST(SettingsReadForms, TheRootIsReadByPositionOrRefusedAsAScalar) {
  auto document = toml::parse(
      "root = [[\"a.toml\"], [\"daylight\"], { size = 9 }, [], [], [], [], [], [], [], [], [], [], "
      "[], [], [], [], [], [], [], [\"Ctrl+C\"]]\n");
  ASSERT_TRUE(document.has_value());
  auto config = Config::from_toml(Node::of(*document->root.get("root")));
  ASSERT_TRUE(config.has_value()) << config.error().message;
  // The positions are include, appearance and font, then 17 empty arrays for the sections from
  // window to quick_terminal, which makes keys the 21st. An empty array reads as the defaults of
  // its section. Adding or moving a section changes this count, and the last array would then land
  // elsewhere.
  Config expected = Config::defaults();
  expected.include = {"a.toml"};
  expected.appearance.theme = ThemeChoice{"daylight"};
  expected.font.size = 9.0F;
  expected.keys[KeyAction::Copy] = "Ctrl+C";
  EXPECT_EQ(*config, expected);

  // A bare string is neither a table nor an array, so it is refused and not read as defaults.
  toml::Value text = toml::Value::string("settings");
  auto scalar = Config::from_toml(Node::of(text));
  ASSERT_FALSE(scalar.has_value());
  EXPECT_EQ(scalar.error().message, "invalid type: string \"settings\", expected struct Config");
}

// Sections accept a date-time as if they were empty, but a map of variables would take the layer's
// inner key for a name. Both entry types with variables are checked, with a date and with a time.
TEST(SettingsReadForms, AnEntryRefusesADateTimeForItsVariables) {
  // The TOML layer hands a date-time over as a one-entry table; a map of
  // texts must not turn that into a variable named after the layer's key.
  for (std::string_view text : {"env = 1979-05-27", "env = 07:32:00"}) {
    auto server = read_entry<McpServer>(text);
    ASSERT_FALSE(server.has_value()) << text;
    // The message says map on both sides because the date-time arrives in table form.
    EXPECT_EQ(server.error().message, "invalid type: map, expected a map");
    EXPECT_EQ(server.error().key_path, (std::vector<std::string>{"env"}));
    auto shell = read_entry<ShellEntry>(text);
    ASSERT_FALSE(shell.has_value()) << text;
    EXPECT_EQ(shell.error().message, "invalid type: map, expected a map");
  }
}

// read_fields takes the entries directly, which lets a test pass the same word twice. The second
// occurrence is an error and neither wins over the other.
TEST(SettingsReadForms, ARepeatedWordFailsTheRecord) {
  // A parsed table never repeats a key; entries built another way can.
  toml::Value first = toml::Value::boolean(true);
  toml::Value second = toml::Value::boolean(false);
  const NodeEntry entries[] = {{"write", toml::Span{0, 5}, Node::of(first)},
                               {"write", toml::Span{10, 15}, Node::of(second)}};
  auto clipboard = Clipboard::read_fields(entries);
  ASSERT_FALSE(clipboard.has_value());
  EXPECT_EQ(clipboard.error().message, "duplicate field `write`");
  // The error points at the second occurrence, 10 to 15, and not at the first.
  EXPECT_EQ(clipboard.error().span, (toml::Span{10, 15}));

  toml::Value a = toml::Value::string("a");
  toml::Value b = toml::Value::string("b");
  // These entries have no spans, and the repeated key must be reported all the same.
  const NodeEntry bindings[] = {{"copy", std::nullopt, Node::of(a)},
                                {"copy", std::nullopt, Node::of(b)}};
  auto keys = Keys::read_fields(bindings);
  ASSERT_FALSE(keys.has_value());
  EXPECT_EQ(keys.error().message, "duplicate field `copy`");
}

// With an empty list of known fields, the message must not end in a list of nothing.
TEST(SettingsReadForms, ARecordWithoutFieldsSaysSo) {
  EXPECT_EQ(unknown_field("x", {}, std::nullopt).error().message,
            "unknown field `x`, there are no fields");
}

TEST(SettingsReadForms, SpansPointAtTheFailingPart) {
  const std::string_view text = "[terminal]\nscrollback = -1\n";
  auto config = read_entry<Config>(text);
  ASSERT_FALSE(config.has_value());
  ASSERT_TRUE(config.error().span.has_value());
  // The span is a begin and end offset into the source, so cutting the text with it must give
  // exactly the refused value, sign included.
  EXPECT_EQ(text.substr(config.error().span->begin,
                        config.error().span->end - config.error().span->begin),
            "-1");
  // The text before the value, "scrollback = ", has 13 characters, which puts it at column 14. The
  // 38 characters compared include the line break, so a longer column number such as 140 would not
  // match.
  EXPECT_EQ(config.error().display().substr(0, 38), "TOML parse error at line 2, column 14\n");

  // A trigger refuses a key it does not know, where the sections above skip one.
  const std::string_view entry = "name = \"a\"\ncolor = \"red\"\n";
  auto trigger = read_entry<Trigger>(entry);
  ASSERT_FALSE(trigger.has_value());
  EXPECT_EQ(entry.substr(trigger.error().span->begin, 5), "color");
  // The unknown key belongs to the entry itself and is marked by the span, so the path holds
  // nothing.
  EXPECT_TRUE(trigger.error().key_path.empty());

  const std::string_view word = "[cursor]\nstyle = { bar = {} }\n";
  auto cursor = read_entry<Config>(word);
  ASSERT_FALSE(cursor.has_value());
  // The word bar is no cursor style. As it is given as the key of a one-entry table, the span must
  // begin at that key and not at the table.
  EXPECT_EQ(word.substr(cursor.error().span->begin, 3), "bar");
}

}  // namespace
}  // namespace marlinth::config
