/*
 * Pins the table of bindable actions and the default key text each platform gives them. The tests
 * walk the rows from Keys::fields() and compare what they say with whole Keys values built by
 * for_platform(). Bindings are compared here as plain text, with the word none standing for an
 * unbound action; nothing is parsed. Adding, renaming or moving an action can therefore need new
 * expected values in several tests at once.
 */
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "config/settings/keys.hpp"

namespace marlinth::config {
namespace {

// The fields in which two platforms' defaults differ.
std::vector<std::string_view> differences(const Keys& a, const Keys& b) {
  // Names come out in table order, so a caller can compare the result with an exact list.
  std::vector<std::string_view> names;
  for (const KeyField& row : Keys::fields()) {
    if (row.get(a) != row.get(b)) names.push_back(row.name);
  }
  return names;
}

TEST(KeyActions, EightyNineActionsInDeclarationOrder) {
  ASSERT_EQ(kKeyActionCount, 89U);
  const auto rows = Keys::fields();
  EXPECT_EQ(rows.front().name, "copy");
  EXPECT_EQ(rows[8].name, "quick_select");
  EXPECT_EQ(rows[32].name, "last_tab");
  EXPECT_EQ(rows.back().name, "ai_chat");
  std::set<std::string_view> names;
  // A row's index must equal the number of its action, so a row put in the wrong place fails here
  // even when its name is right. The set drops duplicates, so a repeated name would leave fewer
  // than 89.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(rows[i].action), i);
    EXPECT_EQ(action_name(rows[i].action), rows[i].name);
    names.insert(rows[i].name);
  }
  EXPECT_EQ(names.size(), 89U);
}

TEST(KeyActions, PlatformDifferences) {
  const Keys macos = Keys::for_platform(Platform::MacOs);
  const Keys linux_keys = Keys::for_platform(Platform::Linux);
  const Keys windows = Keys::for_platform(Platform::Windows);

  // Windows differs from Linux in exactly these two actions, which take the plain Ctrl+C and
  // Ctrl+V; any other difference makes the list longer and fails.
  EXPECT_EQ(differences(linux_keys, windows),
            (std::vector<std::string_view>{"copy_if_selected", "paste_alt"}));
  EXPECT_EQ(windows[KeyAction::CopyIfSelected], "Ctrl+C");
  EXPECT_EQ(windows[KeyAction::PasteAlt], "Ctrl+V");
  EXPECT_EQ(macos[KeyAction::CopyIfSelected], "none");
  EXPECT_EQ(macos[KeyAction::PasteAlt], "none");

  EXPECT_EQ(macos[KeyAction::CloseWindow], "Cmd+Shift+W");
  EXPECT_EQ(linux_keys[KeyAction::CloseWindow], "none");
  EXPECT_EQ(windows[KeyAction::CloseWindow], "none");

  EXPECT_EQ(macos[KeyAction::Copy], "Cmd+C");
  EXPECT_EQ(linux_keys[KeyAction::Copy], "Ctrl+Shift+C");
  EXPECT_EQ(linux_keys[KeyAction::ScrollPageUp], "Shift+PageUp");
  EXPECT_EQ(macos[KeyAction::Settings], "Cmd+,");

  EXPECT_EQ(Keys::defaults(), linux_keys);
  // A number cast to Platform, here 7, still gives a full set of keys: the Linux one, the same as
  // defaults().
  EXPECT_EQ(Keys::for_platform(static_cast<Platform>(7)), linux_keys);
}

TEST(KeyActions, TwentySixActionsUnboundEverywhere) {
  const std::set<std::string_view> expected{
      "new_worktree_tab", "move_pane_forward", "move_pane_back", "rotate_panes",
      "copy_command",     "copy_output",       "copy_block",     "run_again",
      "block_note",       "collapse_output",   "review_changes", "default_size",
      "move_left_half",   "move_right_half",   "center_window",  "new_tab_with_1",
      "new_tab_with_2",   "new_tab_with_3",    "new_tab_with_4", "new_tab_with_5",
      "new_tab_with_6",   "new_tab_with_7",    "new_tab_with_8", "new_tab_with_9",
      "ai_explain",       "ai_command"};
  std::set<std::string_view> unbound;
  for (const KeyField& row : Keys::fields()) {
    // One platform with a real binding is enough to turn this false, which keeps the action out of
    // the set.
    bool everywhere = true;
    for (Platform platform : kAllPlatforms) {
      everywhere = everywhere && row.default_for(platform) == "none";
    }
    if (everywhere) unbound.insert(row.name);
  }
  EXPECT_EQ(unbound, expected);
}

TEST(KeyActions, NoKeyBoundTwiceOnOnePlatform) {
  for (Platform platform : kAllPlatforms) {
    const Keys keys = Keys::for_platform(platform);
    // Maps each key text to the first action that uses it. emplace leaves an existing entry alone,
    // so when fresh is false it->second still names the earlier action for the message.
    std::map<std::string, std::string_view> owner;
    for (const KeyField& row : Keys::fields()) {
      const std::string& text = row.get(keys);
      EXPECT_FALSE(text.empty()) << row.name;
      // Many actions share none, so it has to be skipped before the map sees it.
      if (text == "none") continue;
      auto [it, fresh] = owner.emplace(text, row.name);
      EXPECT_TRUE(fresh) << text << " binds both " << it->second << " and " << row.name
                         << " on platform " << static_cast<int>(platform);
    }
  }
}

}  // namespace
}  // namespace marlinth::config
