/*
 * Checks the default settings and the small lookups that work on them, using values built in
 * memory. Whole configurations are compared with `==`, so a difference in any field the comparison
 * covers shows up, and chosen literals pin single defaults. The later tests feed words, theme
 * names and model lists to the lookups and check both the matches and the refusals or fallbacks.
 * Each test builds its own `Config`, so changes made in one don't reach another. The theme test
 * depends on which themes the process knows, so its refused name must not be one of them.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/settings/config.hpp"
#include "config/settings/enums.hpp"

namespace marlinth::config {
namespace {

using Families = std::vector<std::string>;

// For each platform the two parts that may differ are checked first and then overwritten with the
// Linux ones. What remains must equal the Linux defaults as a whole, so a new setting that varies
// by platform fails here without being named.
TEST(SettingsDefaults, PlatformsDifferOnlyInFontFamiliesAndKeys) {
  const Config linux_defaults = Config::defaults();
  EXPECT_EQ(Config::for_platform(Platform::Linux), linux_defaults);
  EXPECT_EQ(linux_defaults.keys, Keys::defaults());

  struct Case {
    Platform platform;
    Families family;
  };
  // The list type is written out because nested braces alone have no type that the loop could
  // deduce.
  for (const auto& [platform, family] : std::initializer_list<Case>{
           {Platform::MacOs, {"Monaco", "SF Mono", "Menlo"}},
           {Platform::Linux, {"DejaVu Sans Mono", "Liberation Mono"}},
           {Platform::Windows, {"Cascadia Mono", "Consolas"}},
       }) {
    Config other = Config::for_platform(platform);
    EXPECT_EQ(other.font.family, family);
    EXPECT_EQ(other.font.size, 13.0F);
    EXPECT_EQ(other.keys, Keys::for_platform(platform));
    // These two assignments must come after the checks on `family` and `keys`, which would
    // otherwise test the Linux values.
    other.font.family = linux_defaults.font.family;
    other.keys = linux_defaults.keys;
    EXPECT_EQ(other, linux_defaults) << static_cast<int>(platform);
  }
  // The loop would also pass if every platform had the same keys; these two lines show that macOS
  // and Windows really differ from Linux.
  EXPECT_NE(Config::for_platform(Platform::MacOs).keys, linux_defaults.keys);
  EXPECT_NE(Config::for_platform(Platform::Windows).keys, linux_defaults.keys);
}

TEST(SettingsDefaults, SectionDefaultsComeFromTheirTables) {
  const Config defaults = Config::defaults();
  EXPECT_EQ(defaults.appearance, defaults_for<Appearance>());
  // The line above compares two results of the program's own code, so a literal is needed to
  // notice a changed default.
  EXPECT_EQ(defaults.appearance.theme.text, "auto");
  EXPECT_EQ(defaults.window.columns, GridSize::automatic());
  EXPECT_EQ(defaults.window.padding, 6.0F);
  EXPECT_EQ(defaults.mouse.wheel_lines, 3);
  EXPECT_EQ(defaults.toasts.position, ToastPosition::BottomRight);
  EXPECT_EQ(defaults.quick_terminal.hotkey, "none");
  EXPECT_EQ(defaults.quick_terminal.height, 40);
  EXPECT_FALSE(defaults.control.outside_programs);
  EXPECT_TRUE(defaults.include.empty());
  EXPECT_TRUE(defaults.profiles.empty());
  EXPECT_TRUE(defaults.workspaces.empty());
}

TEST(SettingsDefaults, EntriesDefaultToTheirEmptyValue) {
  // An entry of a list has no preset content: its defaults equal a value-initialised object.
  EXPECT_EQ(defaults_for<SavedHost>(), SavedHost{});
  EXPECT_EQ(defaults_for<Profile>(), Profile{});
  EXPECT_EQ(defaults_for<AiModel>().provider, AiProvider::Anthropic);
  EXPECT_EQ(defaults_for<TemplateTab>().split, TemplateSplit::Right);
  // The optional stays unset and doesn't fall to the first tint word.
  EXPECT_FALSE(defaults_for<Trigger>().highlight.has_value());
}

TEST(SettingsDefaults, EnumWordsMatchByteForByte) {
  // Nothing is normalised. This word is spelt with a hyphen, `copy_paste` below with an
  // underscore, and a capital as in "Beam" is enough to miss.
  EXPECT_EQ(enum_from_word<ToastPosition>("bottom-left"), ToastPosition::BottomLeft);
  EXPECT_EQ(enum_from_word<ToastPosition>("bottom_left"), std::nullopt);
  EXPECT_EQ(enum_from_word<CursorStyle>("Beam"), std::nullopt);
  EXPECT_EQ(enum_from_word<AiProvider>("openai-compatible"), AiProvider::OpenaiCompatible);
  EXPECT_EQ(word_of(RightClick::CopyPaste), "copy_paste");
  // One word, several enumerations, each with its own number.
  EXPECT_EQ(enum_from_word<Gutter>("off"), Gutter::Off);
  EXPECT_EQ(enum_from_word<ToastLevel>("off"), ToastLevel::Off);
  EXPECT_EQ(enum_from_word<Bell>("off"), Bell::Off);
  // The lookup covers only the words of the enumeration asked for, so "off" gives nothing here
  // although three others have it.
  EXPECT_EQ(enum_from_word<TabBar>("off"), std::nullopt);
}

TEST(SettingsDefaults, ThemeChoiceTakesAutoOrAKnownTheme) {
  struct Case {
    std::string text;
    bool accepted;
  };
  for (const auto& [text, accepted] : std::initializer_list<Case>{
           {"auto", true},
           {"lamplight", true},
           {"daylight", true},
           {"Auto", false},
           {"Lamplight", false},
           {" auto", false},
           {"", false},
           {"no-such-theme", false},
       }) {
    // The text is neither trimmed nor lower-cased: " auto" and "Auto" are refused. "no-such-theme"
    // is well formed but names no known theme, so it is refused as well.
    const auto choice = ThemeChoice::parse(text);
    EXPECT_EQ(choice.has_value(), accepted) << '"' << text << '"';
    // `EXPECT_EQ` goes on after a failure, so without this test a wrongly refused name would lead
    // to reading an empty optional.
    if (choice) {
      EXPECT_EQ(choice->text, text);
    }
  }
}

TEST(SettingsDefaults, CurrentAiModel) {
  const AiModel work{"Work", AiProvider::Openai, "gpt", ""};
  const AiModel local{"Local", AiProvider::OpenaiCompatible, "llama", "http://localhost:8080"};
  // Shares its name with `work` but differs in provider and model, so the comparison can tell
  // which of the two was picked.
  const AiModel work_again{"Work", AiProvider::Anthropic, "other", ""};
  struct Case {
    std::vector<AiModel> models;
    std::string wanted;
    AiModel expected;
  };
  // The rule has three steps: the first model with exactly the wanted name, else the first in the
  // list, else the built-in entry. "local" misses "Local" and so yields `work`, the first. In the
  // last row `work` is second in the list, which shows that it was found by name and that the
  // earlier of two equal names wins.
  for (const auto& [models, wanted, expected] : std::initializer_list<Case>{
           {{}, "Work", AiModel::default_entry()},
           {{}, "", AiModel::default_entry()},
           {{work, local}, "Local", local},
           {{work, local}, "local", work},  // case counts
           {{work, local}, "", work},
           {{work, local}, "Nothing", work},
           {{local, work, work_again}, "Work", work},
       }) {
    Config config = Config::defaults();
    config.ai_models = models;
    config.ai.model = wanted;
    EXPECT_EQ(current_ai_model(config), expected) << wanted;
  }
  EXPECT_EQ(AiModel::default_entry().name, "Claude Sonnet");
  EXPECT_EQ(AiModel::default_entry().model, "claude-sonnet-5-5");
  // The default settings yield a list holding just the built-in entry, the same one
  // `current_ai_model` falls back to.
  EXPECT_EQ(ai_models_or_default(Config::defaults()),
            std::vector<AiModel>{AiModel::default_entry()});
}

}  // namespace
}  // namespace marlinth::config
