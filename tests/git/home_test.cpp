// The home folder in the folders users name and in the ones shown to them,
// and which folders a coordinator request may name.

#include <gtest/gtest.h>

#include <string>

#include "git/home.hpp"
#include "isolated_folder.hpp"

namespace marlinth::git {
namespace {

// Checks, with HOME fixed at /home/ana, three steps a path can take: a typed `~` is expanded, a
// path about to be shown is shortened back to `~`, and the folder of a request is expanded and
// then refused unless it is absolute. The fixture sets HOME before each test body runs, so a test
// that needs another home sets it again there. The path comparisons at the end use no fixture.
class Home : public ::testing::Test {
 protected:
  Home() { env_.set_env("HOME", "/home/ana"); }
  test_support::IsolatedFolder env_{"/tmp/mrn-home-XXXXXX", {}};
};

struct Case {
  std::string name;
  std::string input;
  std::string output;
};

TEST_F(Home, ExpandsALeadingTildeOnly) {
  // White space is trimmed first, then the whole run of slashes and backslashes after the tilde
  // counts as one separator. A tilde followed by a name, or not at the start, is ordinary text.
  const Case cases[] = {
      {"tilde_alone", "~", "/home/ana"},
      {"tilde_slash", "~/src", "/home/ana/src"},
      {"tilde_two_slashes", "~//src", "/home/ana/src"},
      {"tilde_backslash", "~\\src", "/home/ana/src"},
      {"tilde_mixed_slashes", "~/\\/src/app", "/home/ana/src/app"},
      {"tilde_slash_only", "~/", "/home/ana"},
      {"white_space_around", " \t~/src\n", "/home/ana/src"},
      {"user_name", "~bob/src", "~bob/src"},
      {"tilde_inside", "/x/~/src", "/x/~/src"},
      {"absolute", "/srv/app", "/srv/app"},
      {"relative", "src", "src"},
      {"empty", "   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expand_home(c.input), c.output) << c.name;
}

TEST_F(Home, ExpandsAgainstAHomeEndingInASlash) {
  env_.set_env("HOME", "/home/ana/");
  EXPECT_EQ(expand_home("~/src"), "/home/ana/src");
}

TEST_F(Home, ShowsPathsInsideTheHomeFolderWithATilde) {
  const Case cases[] = {
      {"home_itself", "/home/ana", "~"},
      {"home_with_slash", "/home/ana/", "~"},
      {"inside", "/home/ana/src/app", "~/src/app"},
      {"doubled_slashes", "/home//ana///src", "~/src"},
      {"same_prefix_other_folder", "/home/anabel/src", "/home/anabel/src"},
      {"outside", "/srv/app", "/srv/app"},
      {"relative", "home/ana", "home/ana"},
      {"ill_formed_utf8", "/home/ana/\xff", "~/\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(tilde_path(c.input), c.output) << c.name;
}

TEST_F(Home, RequestFoldersMustBeAbsoluteOnceExpanded) {
  EXPECT_EQ(request_folder("~/src"), "/home/ana/src");
  EXPECT_EQ(request_folder("/srv/app"), "/srv/app");
  // `~bob` is not expanded, so it stays relative and is refused like the rest.
  for (const std::string text : {"src/app", "-x", "~bob", "", "./app", "\\\\server\\share"}) {
    EXPECT_EQ(request_folder(text), std::unexpected(GitError::no_folder(text))) << text;
  }
  const std::string long_name(5000, 'a');
  EXPECT_EQ(request_folder(long_name), std::unexpected(GitError::no_folder(long_name)));
}

TEST(SamePath, ComparesComponents) {
  EXPECT_TRUE(same_path("/a//b/", "/a/b"));
  EXPECT_TRUE(same_path("/a/./b", "/a/b"));
  EXPECT_FALSE(same_path("/a/b", "/a/bc"));
  EXPECT_FALSE(same_path("/a/b", "a/b"));
  EXPECT_TRUE(compare_paths("/a/b", "/a/b/c") < 0);
  // `-` sorts before `/`, so comparing characters would put /a/b-c first; as components, `b` is a
  // prefix of `b-c` and comes before it.
  EXPECT_TRUE(compare_paths("/a/b/c", "/a/b-c") < 0);  // by component, not by character
}

}  // namespace
}  // namespace marlinth::git
