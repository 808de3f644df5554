// The TOML form of the layout and remote-panes documents: the written text,
// the forms the reader takes, its messages, the depth bound, and Python's
// tomllib reading every written file to the same values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "daemon/layout/layout_toml.hpp"
#include "daemon/layout/state_files.hpp"
#include "daemon/layout_json.hpp"
#include "isolated_folder.hpp"
#include "layout_samples.hpp"
#include "tomllib_read.hpp"

namespace marlinth::daemon::testing {
namespace {

using namespace ipc::layout;

// 9223372036854775808, one above INT64_MAX: it fits the records' unsigned fields but not a signed
// TOML integer.
constexpr uint64_t kTooLarge = uint64_t{1} << 63;

Node pane(uint64_t id) {
  return Node{Node::Pane{PaneId{id}}};
}
// The children are taken by value and moved on, so nested calls build a tree from the inside out
// without copying subtrees.
Node split(Axis axis, float ratio, Node first, Node second) {
  return Node{Node::Split{axis, ratio, std::move(first), std::move(second)}};
}

// The focus is on pane 1 whatever the tree holds, so a text meant to equal such a tab has to say
// "focused = 1".
TabLayout tab_of(Node root, std::vector<PaneLayout> panes = {}) {
  return TabLayout{std::move(root), PaneId{1}, false, std::move(panes)};
}

// One window with one tab whose tree is `root`.
Workspace one_tab(Node root, std::vector<PaneLayout> panes = {}) {
  // The workspace name "main" appears twice, as the window's and as the active one. The rest is
  // plain: first tab active, no frame, not a quick window. The reading tests below repeat these
  // values in their texts.
  return Workspace{
      {WindowLayout{{tab_of(std::move(root), std::move(panes))}, 0, std::nullopt, false, "main"}},
      "main"};
}

// The first window fills every kind of field: nested splits, a frame, and pane records with both,
// neither or one of the optional values. The second has no tabs and an empty name.
Workspace two_windows() {
  TabLayout tab{
      split(Axis::Horizontal, 0.5f, pane(1), split(Axis::Vertical, 0.25f, pane(2), pane(3))),
      PaneId{2},
      false,
      {PaneLayout{PaneId{1}, ipc::SessionId{0x1234}, "/home/u"},
       PaneLayout{PaneId{2}, std::nullopt, std::nullopt},
       PaneLayout{PaneId{3}, std::nullopt, R"(C:\x "q")"}}};
  WindowLayout first{{tab}, 0, Frame{-10, 20, 800.0, 600.0, true}, false, "main"};
  WindowLayout second{{}, 0, std::nullopt, true, ""};
  return Workspace{{first, second}, "main"};
}

TEST(LayoutToml, WrittenText) {
  // A table's plain values come before its subtables, because in TOML a key after a header would
  // belong to that header's table. That is why `active` precedes [[windows]] and the frame follows
  // the tabs. Tables with no values of their own, such as windows.tabs.root, get no header, while
  // an empty list is written in place as "tabs = []". The path with a backslash and double quotes
  // is put in single quotes, which need no escapes.
  EXPECT_EQ(layout_to_toml(two_windows()).value(), R"(active = "main"

[[windows]]
active = 0
quick = false
workspace = "main"

[[windows.tabs]]
focused = 2
zoomed = false

[windows.tabs.root.Split]
axis = "Horizontal"
ratio = 0.5

[windows.tabs.root.Split.first]
Pane = 1

[windows.tabs.root.Split.second.Split]
axis = "Vertical"
ratio = 0.25

[windows.tabs.root.Split.second.Split.first]
Pane = 2

[windows.tabs.root.Split.second.Split.second]
Pane = 3

[[windows.tabs.panes]]
id = 1
session = "0000000000001234"
cwd = "/home/u"

[[windows.tabs.panes]]
id = 2

[[windows.tabs.panes]]
id = 3
cwd = 'C:\x "q"'

[windows.frame]
x = -10
y = 20
width = 800.0
height = 600.0
maximized = true

[[windows]]
tabs = []
active = 0
quick = true
workspace = ""
)");
  // With no windows the list is a plain value and keeps its place before `active`, the reverse of
  // the order above.
  EXPECT_EQ(layout_to_toml(Workspace{}).value(), "windows = []\nactive = \"\"\n");

  std::vector<RemotePane> panes{RemotePane{PaneId{4}, "build-box", ipc::SessionId{0xab}, "/srv"},
                                RemotePane{PaneId{5}, "", std::nullopt, std::nullopt}};
  // The empty host is written because the field is required, while the absent session and folder
  // are left out.
  EXPECT_EQ(remote_panes_to_toml(panes).value(), R"([[panes]]
pane = 4
host = "build-box"
session = "00000000000000ab"
folder = "/srv"

[[panes]]
pane = 5
host = ""
)");
  EXPECT_EQ(remote_panes_to_toml({}).value(), "panes = []\n");
}

// A layout with one value of interest and how that value must be spelled in the file.
struct ValueForm {
  const char* name;
  Workspace workspace;
  const char* line;  // a line the written text holds
};

void PrintTo(const ValueForm& form, std::ostream* out) {
  *out << form.name;
}

// Puts the frame on the window of a one-pane layout and leaves everything else plain.
Workspace with_frame(Frame frame) {
  Workspace workspace = one_tab(pane(1));
  workspace.windows[0].frame = frame;
  return workspace;
}

class LayoutValueForms : public ::testing::TestWithParam<ValueForm> {};

TEST_P(LayoutValueForms, AreWrittenSo) {
  const ValueForm& form = GetParam();
  const std::string text = layout_to_toml(form.workspace).value();
  // The newlines on both sides make this a match of the whole line: "ratio = nan" isn't found in
  // "ratio = -nan", nor "Pane = 1" in "Pane = 12". The wanted line can't be the first of the text,
  // which holds in all the cases since `active` comes before the windows.
  EXPECT_NE(text.find(std::string("\n") + form.line + "\n"), std::string::npos) << text;
}

// Negating sets the sign bit, which the writer has to drop: TOML would allow "-nan", but the files
// say "nan".
const double kNegativeNan = -std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// Floats must stay floats when read back. So 1e21 is written out in full with ".0" at the end,
// where bare digits would make an integer too large for TOML, and negative zero keeps both its
// sign and its point. Cases with two special numbers look at one line only: Int32Bounds at y and
// Infinities at height.
INSTANTIATE_TEST_SUITE_P(
    Forms, LayoutValueForms,
    ::testing::Values(
        // The exact double of the float, not the float's shortest text.
        ValueForm{"RatioOfPointThree", one_tab(split(Axis::Vertical, 0.3f, pane(1), pane(2))),
                  "ratio = 0.30000001192092896"},
        ValueForm{
            "NegativeNanRatio",
            one_tab(split(Axis::Vertical, static_cast<float>(kNegativeNan), pane(1), pane(2))),
            "ratio = nan"},
        ValueForm{"NegativeNanWidth", with_frame(Frame{0, 0, kNegativeNan, 1.0, false}),
                  "width = nan"},
        ValueForm{"Infinities", with_frame(Frame{0, 0, kInfinity, -kInfinity, false}),
                  "height = -inf"},
        ValueForm{"WholeWidthKeepsItsPoint", with_frame(Frame{0, 0, 1e21, 0.0, false}),
                  "width = 1000000000000000000000.0"},
        ValueForm{"NegativeZeroRatio", one_tab(split(Axis::Vertical, -0.0f, pane(1), pane(2))),
                  "ratio = -0.0"},
        ValueForm{"Int32Bounds",
                  with_frame(Frame{std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max(), 0.0, 0.0, false}),
                  "y = 2147483647"},
        ValueForm{"LargestPaneId", one_tab(pane(uint64_t{INT64_MAX})),
                  "Pane = 9223372036854775807"},
        ValueForm{"ShortSessionIsPadded",
                  one_tab(pane(1), {PaneLayout{PaneId{1}, ipc::SessionId{0x12}, std::nullopt}}),
                  "session = \"0000000000000012\""}),
    [](const auto& info) { return std::string(info.param.name); });

// A layout with 2^63 in one of its unsigned fields and nothing else out of range.
struct Unwritable {
  const char* name;
  Workspace workspace;
};

void PrintTo(const Unwritable& unwritable, std::ostream* out) {
  *out << unwritable.name;
}

class LayoutUnwritable : public ::testing::TestWithParam<Unwritable> {};

// TOML integers are signed; the same layouts travel the wire fine.
TEST_P(LayoutUnwritable, FailsWithTheWritersMessage) {
  // No text comes back at all, so a caller can't store half a document by mistake.
  auto text = layout_to_toml(GetParam().workspace);
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().chain().find("the value cannot be written as TOML"), std::string::npos)
      << text.error().chain();
  // The message has to name the number itself. Both checks search within the chain, leaving room
  // for other words around them.
  EXPECT_NE(text.error().chain().find("9223372036854775808"), std::string::npos)
      << text.error().chain();
}

// The window has one tab, so any value but 0 points at none. Neither this helper nor the writer
// minds, which lets the integer range be tested alone.
Workspace with_active_tab(uint64_t active) {
  Workspace workspace = one_tab(pane(1));
  workspace.windows[0].active = active;
  return workspace;
}

// Changes the tab's focus only; the tree and its pane keep the number 1.
Workspace with_focus(uint64_t focused) {
  Workspace workspace = one_tab(pane(1));
  workspace.windows[0].tabs[0].focused = PaneId{focused};
  return workspace;
}

// One case for each place in a layout that holds an unsigned 64-bit number: a leaf of the tree,
// the focus, a pane's record and the window's active tab. The leaf sits below a split, so the
// error also has to come up through the recursion.
INSTANTIATE_TEST_SUITE_P(
    IdsOf2To63, LayoutUnwritable,
    ::testing::Values(
        Unwritable{"Leaf", one_tab(split(Axis::Vertical, 0.5f, pane(1), pane(kTooLarge)))},
        Unwritable{"Focused", with_focus(kTooLarge)},
        Unwritable{"PaneRecord", one_tab(pane(1), {PaneLayout{PaneId{kTooLarge}, {}, {}}})},
        Unwritable{"ActiveTab", with_active_tab(kTooLarge)}),
    [](const auto& info) { return std::string(info.param.name); });

// The remote-panes writer has the same limit, though its list has no tree.
TEST(LayoutToml, RemotePaneOf2To63CannotBeWritten) {
  std::vector<RemotePane> panes{RemotePane{PaneId{kTooLarge}, "h", std::nullopt, std::nullopt}};
  auto text = remote_panes_to_toml(panes);
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().chain().find("9223372036854775808"), std::string::npos)
      << text.error().chain();
}

// A text as someone might write it by hand, and the records it must give. The name also becomes
// part of the test's name, so it is limited to letters, digits and underscores.
struct Reading {
  const char* name;
  const char* text;
  Workspace expected;
};

void PrintTo(const Reading& reading, std::ostream* out) {
  *out << reading.name;
}

class LayoutReadings : public ::testing::TestWithParam<Reading> {};

TEST_P(LayoutReadings, GiveTheRecords) {
  auto workspace = layout_from_toml(GetParam().text);
  ASSERT_TRUE(workspace.has_value()) << workspace.error().display();
  // Whole records are compared, so each case also checks the defaults of all the keys its text
  // leaves out.
  EXPECT_EQ(*workspace, GetParam().expected);
}

// The tree holds pane 3 while the focus is on pane 1. The reader accepts this, as it doesn't check
// the focus against the tree.
Workspace leaf_three() {
  return one_tab(pane(3));
}

// The pane record has a session but no folder, matching texts that give only `id` and `session`.
Workspace with_session(uint64_t id) {
  return one_tab(pane(1), {PaneLayout{PaneId{1}, ipc::SessionId{id}, std::nullopt}});
}

// A window made of defaults only. It shows that a bare [[windows]] needs no keys, and that a
// missing `active` at the top reads as an empty string.
Workspace tabless_window() {
  return Workspace{{WindowLayout{}}, ""};
}

// The same tree is given as a header, an inline table, a dotted key and a document that is inline
// throughout, since TOML makes them equal. Sessions are read more loosely than they are written:
// fewer than 16 digits, upper case and a leading plus are all taken, so '12' is 0x12. Unknown keys
// are skipped at any level, together with whatever is nested in them. A tab still has to list its
// panes, if only as "panes = []".
INSTANTIATE_TEST_SUITE_P(
    Forms, LayoutReadings,
    ::testing::Values(
        Reading{"Empty", "", Workspace{}},
        Reading{"HeaderLineOnly",
                "# Marlinth's windows, tabs and panes, saved by the coordinator.\n", Workspace{}},
        Reading{"EmptyWindows", "windows = []\n", Workspace{}},
        Reading{"WindowWithoutTabs", "[[windows]]\n", tabless_window()},
        Reading{"StandardRoot",
                "active = 'main'\n[[windows]]\nworkspace = 'main'\n[[windows.tabs]]\nfocused = "
                "1\npanes = []\n[windows.tabs.root]\nPane = 3\n",
                leaf_three()},
        Reading{"InlineRoot",
                "active = 'main'\n[[windows]]\nworkspace = 'main'\n[[windows.tabs]]\nfocused = "
                "1\npanes = []\nroot = { Pane = 3 }\n",
                leaf_three()},
        Reading{"AllInline",
                "active = 'main'\nwindows = [{ workspace = 'main', tabs = [{ focused = 1, "
                "panes = [], root = { Pane = 3 } }] }]\n",
                leaf_three()},
        Reading{"IntegerSizes",
                "active = 'main'\n[[windows]]\nworkspace = 'main'\nframe = { width = 800, "
                "height = 600 }\n[[windows.tabs]]\nfocused = 1\npanes = []\nroot.Pane = 3\n",
                [] {
                  Workspace w = leaf_three();
                  // The integers 800 and 600 are taken for floating-point fields, while x, y and
                  // maximized are absent and fall back to 0, 0 and false.
                  w.windows[0].frame = Frame{0, 0, 800.0, 600.0, false};
                  return w;
                }()},
        Reading{"IntegerRatio",
                "active = 'main'\n[[windows]]\nworkspace = 'main'\n[[windows.tabs]]\nfocused = "
                "1\npanes = []\n[windows.tabs.root.Split]\naxis = 'Vertical'\nratio = "
                "1\nfirst.Pane = 1\nsecond.Pane = 2\n",
                one_tab(split(Axis::Vertical, 1.0f, pane(1), pane(2)))},
        Reading{"RatioRoundsToFloat",
                "active = 'main'\n[[windows]]\nworkspace = 'main'\n[[windows.tabs]]\nfocused = "
                "1\npanes = []\n[windows.tabs.root.Split]\naxis = 'Horizontal'\nratio = "
                "0.3\nfirst.Pane = 1\nsecond.Pane = 2\n",
                one_tab(split(Axis::Horizontal, 0.3f, pane(1), pane(2)))},
        Reading{"ShortSession",
                "active = 'main'\n[[windows]]\nworkspace = 'main'\n[[windows.tabs]]\nfocused = "
                "1\nroot.Pane = 1\n[[windows.tabs.panes]]\nid = 1\nsession = '12'\n",
                with_session(0x12)},
        Reading{"UpperCaseSession",
                "active = 'main'\n[[windows]]\nworkspace = 'main'\n[[windows.tabs]]\nfocused = "
                "1\nroot.Pane = 1\n[[windows.tabs.panes]]\nid = 1\nsession = "
                "'00000000000000AB'\n",
                with_session(0xab)},
        Reading{"PlusSession",
                "active = 'main'\n[[windows]]\nworkspace = 'main'\n[[windows.tabs]]\nfocused = "
                "1\nroot.Pane = 1\n[[windows.tabs.panes]]\nid = 1\nsession = '+ab'\n",
                with_session(0xab)},
        Reading{"UnknownKeysPassedOver",
                "active = 'main'\nversion = { any = [1, 'x', { deep = true }] }\n[[windows]]\n"
                "title = 'not ours'\nworkspace = 'main'\n[windows.frame]\nshadow = 3\n"
                "[[windows.tabs]]\nfocused = 1\npanes = []\nroot.Pane = 3\n[[windows.extra]]\n",
                [] {
                  Workspace w = leaf_three();
                  // The frame table has only an unknown key, yet it is there, so the window gets a
                  // frame of defaults and not nullopt.
                  w.windows[0].frame = Frame{};
                  return w;
                }()}),
    [](const auto& info) { return std::string(info.param.name); });

// A text that must be refused and the exact message, without the place of the error, which is
// checked separately.
struct Refusal {
  const char* name;
  const char* text;
  const char* message;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class LayoutRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(LayoutRefusals, GiveTheMessage) {
  auto workspace = layout_from_toml(GetParam().text);
  ASSERT_FALSE(workspace.has_value());
  // `message` is the bare reason. `display` adds the place to it, so the exact comparison is made
  // on the former.
  EXPECT_EQ(workspace.error().message, GetParam().message);
  // The display names the place: a marked line, or the path of keys.
  const std::string display = workspace.error().display();
  EXPECT_TRUE(display.find("line ") != std::string::npos ||
              display.find(" in `") != std::string::npos)
      << display;
}

// A window holding one tab whose body is `tab`.
#define TAB(tab) "[[windows]]\n[[windows.tabs]]\n" tab

// EmptyTab, TabWithRootOnly and TabWithoutPanes together fix the order root, focused, panes: the
// first field missing is the one reported. In SplitWithoutAxis the keys stand in another order,
// which doesn't change the answer. TwoVariants holds an empty Split that would itself lack an
// axis, but the count of keys is judged first. XOutOfRange uses 3000000000, which fits a TOML
// integer but exceeds the 2147483647 of an i32. An empty session is refused although a short one
// is read.
INSTANTIATE_TEST_SUITE_P(
    Messages, LayoutRefusals,
    ::testing::Values(
        // Required fields are checked in field order once the table is read.
        Refusal{"TabWithoutPanes", TAB("focused = 1\nroot.Pane = 1\n"), "missing field `panes`"},
        Refusal{"EmptyTab", TAB(""), "missing field `root`"},
        Refusal{"TabWithRootOnly", TAB("root.Pane = 1\n"), "missing field `focused`"},
        Refusal{"SplitWithoutChildren",
                TAB("focused = 1\npanes = []\n[windows.tabs.root.Split]\naxis = "
                    "'Vertical'\nratio = 0.5\n"),
                "missing field `first`"},
        Refusal{"SplitWithoutAxis",
                TAB("focused = 1\npanes = []\n[windows.tabs.root.Split]\nsecond.Pane = 2\nratio "
                    "= 0.5\nfirst.Pane = 1\n"),
                "missing field `axis`"},
        Refusal{"SplitWithoutSecond",
                TAB("focused = 1\npanes = []\n[windows.tabs.root.Split]\naxis = "
                    "'Vertical'\nratio = 0.5\nfirst.Pane = 1\n"),
                "missing field `second`"},
        Refusal{"PaneWithoutId",
                TAB("focused = 1\nroot.Pane = 1\n[[windows.tabs.panes]]\ncwd = '/'\n"),
                "missing field `id`"},
        Refusal{"LowerCaseAxis",
                TAB("focused = 1\npanes = []\n[windows.tabs.root.Split]\naxis = "
                    "'horizontal'\nratio = 0.5\nfirst.Pane = 1\nsecond.Pane = 2\n"),
                "unknown variant `horizontal`, expected `Horizontal` or `Vertical`"},
        Refusal{"XOutOfRange", "[[windows]]\n[windows.frame]\nx = 3000000000\n",
                "invalid value: integer `3000000000`, expected i32"},
        Refusal{"WidthAsText", "[[windows]]\n[windows.frame]\nwidth = '800'\n",
                "invalid type: string \"800\", expected f64"},
        Refusal{"WindowsAsInteger", "windows = 5\n",
                "invalid type: integer `5`, expected a sequence"},
        Refusal{"NegativePaneId", TAB("focused = -1\nroot.Pane = 1\npanes = []\n"),
                "invalid value: integer `-1`, expected u64"},
        Refusal{"EmptySession",
                TAB("focused = 1\nroot.Pane = 1\n[[windows.tabs.panes]]\nid = 1\nsession = ''\n"),
                "invalid value: string \"\", expected a session ID in hexadecimal digits"},
        Refusal{"EmptyNode", TAB("focused = 1\npanes = []\nroot = {}\n"),
                "wanted exactly 1 element, found 0 elements"},
        Refusal{"TwoVariants", TAB("focused = 1\npanes = []\nroot = { Pane = 1, Split = {} }\n"),
                "wanted exactly 1 element, more than 1 element"},
        Refusal{"OtherVariant", TAB("focused = 1\npanes = []\nroot = { Leaf = 1 }\n"),
                "unknown variant `Leaf`, expected `Pane` or `Split`"},
        Refusal{"NodeNotATable", TAB("focused = 1\npanes = []\nroot = 1\n"),
                "invalid type: integer `1`, expected enum Node"},
        Refusal{"QuickAsText", "[[windows]]\nquick = 'yes'\n",
                "invalid type: string \"yes\", expected a boolean"},
        Refusal{"NotToml", "windows = [\n", "invalid array: expected `,` or `]`"}),
    [](const auto& info) { return std::string(info.param.name); });

#undef TAB

TEST(LayoutToml, RemotePanesReadAndRefused) {
  // The unknown `port` is passed over and 'AB' is read as 0xab. The second pane's host is empty
  // but present, which is enough for a required field.
  auto panes = remote_panes_from_toml(
      "# header\n[[panes]]\npane = 4\nhost = 'box'\nsession = 'AB'\nport = 22\n[[panes]]\npane = "
      "5\nhost = ''\nfolder = '/'\n");
  ASSERT_TRUE(panes.has_value()) << panes.error().display();
  EXPECT_EQ(*panes, (std::vector<RemotePane>{RemotePane{PaneId{4}, "box", ipc::SessionId{0xab}, {}},
                                             RemotePane{PaneId{5}, "", {}, "/"}}));
  // An empty document is an empty list and not an error, so the `panes` key itself may be missing.
  EXPECT_TRUE(remote_panes_from_toml("").value().empty());

  struct Case {
    const char* text;
    const char* message;
  };
  // Only `pane` and `host` are required, and `pane` is looked for first, so an empty record
  // complains about that one.
  for (const Case& refused : {
           Case{"[[panes]]\n", "missing field `pane`"},
           Case{"[[panes]]\npane = 1\n", "missing field `host`"},
           Case{"panes = 5\n", "invalid type: integer `5`, expected a sequence"},
       }) {
    auto read = remote_panes_from_toml(refused.text);
    ASSERT_FALSE(read.has_value()) << refused.text;
    EXPECT_EQ(read.error().message, refused.message);
  }
}

TEST(LayoutToml, DisplayShowsTheLineOrTheKeys) {
  auto marked = layout_from_toml("[[windows]]\n[windows.frame]\nx = 3000000000\n");
  ASSERT_FALSE(marked.has_value());
  // The marker covers the value and not the key: in "x = 3000000000" the number starts at column 5
  // and its ten digits get ten carets.
  EXPECT_EQ(marked.error().display(),
            "TOML parse error at line 3, column 5\n  |\n3 | x = 3000000000\n  |     "
            "^^^^^^^^^^\ninvalid value: integer `3000000000`, expected i32\n");

  // A table named only by a deeper header has no line of its own: its key
  // in that header is marked.
  auto keyed = layout_from_toml(
      "[[windows]]\n[[windows.tabs]]\nfocused = 1\npanes = []\n[windows.tabs.root.Split.first]\n"
      "Pane = 1\n");
  ASSERT_FALSE(keyed.has_value());
  // "[windows.tabs.root." takes up 19 characters, so Split starts at column 20 and its five
  // letters are marked. `axis` is reported because it is the first field the split lacks, although
  // `first` is given.
  EXPECT_EQ(keyed.error().display(),
            "TOML parse error at line 5, column 20\n  |\n5 | [windows.tabs.root.Split.first]\n  |  "
            "                  ^^^^^\nmissing field `axis`\n");
}

TEST(LayoutToml, SplitTreesStopAtTheWiresDepth) {
  // kMaxDepth is the 256 of the messages below. A chain of exactly that depth must pass both the
  // writer and the reader, or a layout could be saved that can't be loaded again.
  const Workspace deepest = one_tab(test_support::split_chain(ipc::codec::kMaxDepth));
  auto text = layout_to_toml(deepest);
  ASSERT_TRUE(text.has_value()) << text.error().chain();
  EXPECT_EQ(layout_from_toml(*text).value(), deepest);
  // The reader is tried on a text from the samples too, so its limit isn't tested only on the
  // writer's own style.
  ASSERT_TRUE(layout_from_toml(test_support::split_chain_text(ipc::codec::kMaxDepth)).has_value());

  const Workspace deeper = one_tab(test_support::split_chain(ipc::codec::kMaxDepth + 1));
  // One level more is refused by the writer as well as the reader, in the same words. The writer
  // therefore never leaves a file that is too deep to read.
  EXPECT_EQ(layout_to_toml(deeper).error().chain(), "splits nest deeper than 256 levels");
  auto refused = layout_from_toml(test_support::split_chain_text(ipc::codec::kMaxDepth + 1));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "splits nest deeper than 256 levels");
}

// Layouts that exercise every value form; none holds a NaN, which equals
// nothing.
std::vector<Workspace> sample_layouts() {
  // Each string holds something a writer could get wrong: a tab, both kinds of quotes, a
  // backslash, a newline, a control character, text beyond ASCII and runs of three quotes.
  // UINT64_MAX is fine as a session, unlike as a pane ID, because sessions are written as
  // hexadecimal text. A session of 0 and an empty folder must come back as present, not as absent.
  Workspace texts =
      one_tab(pane(1), {PaneLayout{PaneId{1}, ipc::SessionId{UINT64_MAX},
                                   "tab\there \"quoted\" 'single' \\ \n line\x01"},
                        PaneLayout{PaneId{2}, ipc::SessionId{0}, ""},
                        PaneLayout{PaneId{3}, std::nullopt, "überall 🙂 '''\"\"\""}});
  // The carriage return has to survive next to the newline, and DEL is a control character that
  // TOML doesn't allow unescaped.
  texts.active = "a\"b'c\\d\r\ne\x7f";
  // Written as 0.30000001192092896, read back as the same float.
  texts.windows[0].tabs[0].root = split(Axis::Vertical, 0.3f, pane(1), pane(2));
  // Characters with a meaning in TOML's own syntax, which must have none inside a string.
  texts.windows[0].workspace = "=[]{}#";
  // The limits of each number type: both ends of int32, infinity, and 5e-324, the smallest double
  // above zero.
  Workspace numbers =
      with_frame(Frame{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                       kInfinity, 5e-324, true});
  // Negative zero equals zero, so reading back equal doesn't prove that its sign survived. The
  // comparison of dumps with tomllib further down does, since "-0.0" and "0.0" differ as text.
  numbers.windows[0].tabs[0].root = split(
      Axis::Horizontal, -0.0f, pane(uint64_t{INT64_MAX}),
      split(Axis::Vertical, std::numeric_limits<float>::denorm_min(), pane(0),
            split(Axis::Vertical, -std::numeric_limits<float>::infinity(), pane(2), pane(3))));
  numbers.windows[0].active = uint64_t{INT64_MAX};
  // The deepest chain allowed is included, so every test that uses these samples also runs at the
  // depth limit.
  return {Workspace{},
          two_windows(),
          texts,
          numbers,
          tabless_window(),
          one_tab(test_support::split_chain(ipc::codec::kMaxDepth)),
          test_support::grid_layout({}, 0)};
}

TEST(LayoutToml, WrittenLayoutsReadBackEqual) {
  for (const Workspace& workspace : sample_layouts()) {
    auto text = layout_to_toml(workspace);
    ASSERT_TRUE(text.has_value()) << text.error().chain();
    auto read = layout_from_toml(*text);
    ASSERT_TRUE(read.has_value()) << read.error().display();
    // The written text is printed on a mismatch, which shows whether the writer or the reader went
    // wrong.
    EXPECT_EQ(*read, workspace) << *text;
  }
}

TEST(LayoutToml, NanReadsBackAsNan) {
  // Kept apart from the samples because a NaN would fail their equality check even when it was
  // read correctly. The sign is not looked at, as the writer drops it.
  auto read = layout_from_toml(
      layout_to_toml(
          one_tab(split(Axis::Vertical, static_cast<float>(kNegativeNan), pane(1), pane(2))))
          .value());
  ASSERT_TRUE(read.has_value()) << read.error().display();
  const auto& root = std::get<Node::Split>(read->windows[0].tabs[0].root.value);
  EXPECT_TRUE(std::isnan(root.ratio));
}

TEST(LayoutToml, TomllibReadsTheWrittenFilesToTheSameValues) {
  test_support::IsolatedFolder folder("/tmp/mrn-toml-XXXXXX", {});
  std::vector<std::string> paths;
  std::vector<nlohmann::json> expected;
  std::vector<Workspace> layouts = sample_layouts();
  // NaN can join the samples here: the JSON form holds it as the text "nan", which does equal
  // itself.
  layouts.push_back(
      one_tab(split(Axis::Vertical, static_cast<float>(kNegativeNan), pane(1), pane(2))));
  layouts.push_back(with_frame(Frame{0, 0, kNegativeNan, -kInfinity, false}));
  for (const Workspace& workspace : layouts) {
    // The number of paths so far goes into the name, so no two files collide. The remote lists
    // carry on the same count.
    paths.push_back(folder.root() + "/layout-" + std::to_string(paths.size()) + ".toml");
    // Written with write_layout and not just converted, so tomllib also has to accept the header
    // line that real files start with.
    ASSERT_TRUE(write_layout(paths.back(), workspace).has_value());
    // Added in step with `paths`; the loop at the end pairs the two by index.
    expected.push_back(layout_json(workspace));
  }
  // The empty list checks the "panes = []" form. The other holds the largest pane ID that can be
  // written, a host with quotes and a newline, and a folder name beyond ASCII.
  const std::vector<std::vector<RemotePane>> remote_lists{
      {},
      {RemotePane{PaneId{uint64_t{INT64_MAX}}, "host \"x\"\n", ipc::SessionId{7}, "/é"},
       RemotePane{PaneId{0}, "", std::nullopt, std::nullopt}}};
  for (const auto& panes : remote_lists) {
    paths.push_back(folder.root() + "/remote-" + std::to_string(paths.size()) + ".toml");
    ASSERT_TRUE(write_remote_panes(paths.back(), panes).has_value());
    expected.push_back(remote_panes_json(panes));
  }

  // All files are read in one call, and the results are expected in the order of `paths`.
  const std::vector<nlohmann::json> read = test_support::tomllib_read(paths);
  for (size_t i = 0; i < paths.size(); ++i) {
    // Dumps compare types too: 800 and 800.0 differ.
    EXPECT_EQ(read[i].dump(), expected[i].dump()) << paths[i];
  }
}

}  // namespace
}  // namespace marlinth::daemon::testing
