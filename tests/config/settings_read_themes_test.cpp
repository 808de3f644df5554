// The theme readers see the user's themes once the store has loaded them.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "config/read/read_entry.hpp"
#include "config/settings/config.hpp"
#include "config/themes/theme_store.hpp"
#include "theme_file_text.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;

// read_entry is not handed the themes, so loading them changes state it shares with the store. The
// order matters: the first read has to come before the load to show that "Mine" is unknown until
// then.
TEST(SettingsReadThemes, UserThemesAreKnownAfterLoadingAndListedLast) {
  std::string pattern = (fs::temp_directory_path() / "marlinth-read-themes-XXXXXX").string();
  // mkdtemp writes the final name over the six X's, so it needs a writable buffer, and `pattern`
  // is the real path only after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  {
    // The inner block closes the stream, so the text is on disk before load_themes reads the
    // folder.
    std::ofstream out(dir / "mine.toml", std::ios::binary);
    out << testing::theme_file_text("Mine");
  }
  const std::string text = "[appearance]\ntheme = \"Mine\"\ndark_theme = \"Mine\"\n";
  auto before = read_entry<Config>(text);
  ASSERT_FALSE(before.has_value());
  // rfind with position 0 can only match at the start, which makes this a prefix test.
  EXPECT_EQ(before.error().message.rfind("no theme is called \"Mine\"; there's \"auto\" and ", 0),
            0U)
      << before.error().message;
  EXPECT_FALSE(before.error().message.ends_with("Mine"));

  ASSERT_TRUE(load_themes(dir).empty());
  auto after = read_entry<Config>(text);
  ASSERT_TRUE(after.has_value()) << after.error().display();
  EXPECT_EQ(after->appearance.theme.text, "Mine");
  EXPECT_EQ(after->appearance.dark_theme.text, "Mine");

  // Ids compare byte for byte, and the message lists the user's theme last.
  auto wrong_case = read_entry<Config>("[appearance]\nlight_theme = \"mine\"\n");
  ASSERT_FALSE(wrong_case.has_value());
  const std::string& message = wrong_case.error().message;
  EXPECT_EQ(message.rfind("no theme is called \"mine\"; there's lamplight, daylight", 0), 0U)
      << message;
  EXPECT_TRUE(message.ends_with(", Mine")) << message;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace marlinth::config
