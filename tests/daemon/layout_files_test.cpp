// The state files on disk: where they lie, how a write replaces one, and what
// reading makes of whatever a file holds.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "daemon/layout/state_files.hpp"
#include "isolated_folder.hpp"
#include "layout_samples.hpp"
#include "support/text_files.hpp"

namespace marlinth::daemon::testing {
namespace {

namespace fs = std::filesystem;
using ipc::layout::RemotePane;
using ipc::layout::Workspace;

// Reads the file byte for byte. A file that can't be opened gives an empty string rather than an
// error, so a missing file shows up as a text mismatch in the caller.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets its own folder under /tmp with an empty "state" folder inside, and changes the
// environment through the same folder_ object.
class StateFiles : public ::testing::Test {
 protected:
  StateFiles() : folder_("/tmp/mrn-state-XXXXXX", {"state"}) {
    // The three variables that can name a state folder are cleared first, so the environment of
    // whoever runs the tests can't decide a path. A test that needs one sets it itself.
    for (const char* name : {"MARLINTH_STATE_DIR", "XDG_STATE_HOME", "HOME"})
      folder_.set_env(name, std::nullopt);
  }
  fs::path root() const { return folder_.root(); }
  fs::path layout_file() const { return root() / "state" / "layout.toml"; }
  void set_env(const std::string& name, const std::optional<std::string>& value) {
    folder_.set_env(name, value);
  }

 private:
  test_support::IsolatedFolder folder_;
};

TEST_F(StateFiles, NamesFollowTheInstanceInTheStateFolder) {
  // With no variable to go by there is no path at all, with or without an instance name.
  EXPECT_EQ(layout_path(std::nullopt), std::nullopt);
  EXPECT_EQ(remote_panes_path("dev"), std::nullopt);

  // The variables are added from weakest to strongest and the earlier ones stay set, so each new
  // expectation also proves that the later variable wins. HOME gets ".local/state/marlinth"
  // appended and XDG_STATE_HOME gets "marlinth", while MARLINTH_STATE_DIR is used as it stands.
  set_env("HOME", root().string());
  EXPECT_EQ(layout_path(std::nullopt), root() / ".local/state/marlinth/layout.toml");
  set_env("XDG_STATE_HOME", (root() / "xdg").string());
  EXPECT_EQ(remote_panes_path(std::nullopt), root() / "xdg/marlinth/remote-panes.toml");
  set_env("MARLINTH_STATE_DIR", (root() / "state").string());
  EXPECT_EQ(layout_path("dev"), root() / "state/layout-dev.toml");
  EXPECT_EQ(remote_panes_path("dev"), root() / "state/remote-panes-dev.toml");
}

TEST_F(StateFiles, WriteMakesThePrivateFileAndItsFolders) {
  // Neither "new" nor "deeper" exists yet, so the write has to create both levels.
  const fs::path path = root() / "new/deeper/layout.toml";
  const Workspace workspace = test_support::grid_layout({2, 2, 3}, 1);
  ASSERT_TRUE(write_layout(path, workspace).has_value());

  const std::string text = contents(path);
  EXPECT_TRUE(text.starts_with(std::string(kLayoutHeader) + "active = \"workspace 1\"\n")) << text;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask 07777 takes in the setuid, setgid and sticky bits as well, so the mode must be 0600
  // and nothing more.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(root() / "new/deeper/layout.toml.new"));
  EXPECT_EQ(read_layout(path), workspace);

  // An older temporary file open to others does not make the new file so.
  test_support::put_file(path.string() + ".new", "stale");
  // An explicit chmod, because the mode of a newly created file depends on the umask of the test
  // run.
  ASSERT_EQ(::chmod((path.string() + ".new").c_str(), 0644), 0);
  ASSERT_TRUE(write_layout(path, Workspace{}).has_value());
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(contents(path), std::string(kLayoutHeader) + "windows = []\nactive = \"\"\n");

  const fs::path remote = root() / "remote-panes.toml";
  ASSERT_TRUE(
      write_remote_panes(remote, {RemotePane{{3}, "box", std::nullopt, std::nullopt}}).has_value());
  // An absent session and folder leave no key behind, not an empty string.
  EXPECT_EQ(contents(remote),
            std::string(kRemotePanesHeader) + "[[panes]]\npane = 3\nhost = \"box\"\n");
}

TEST_F(StateFiles, FailedWritesLeaveTheFileAsItWas) {
  const fs::path path = layout_file();
  ASSERT_TRUE(write_layout(path, test_support::grid_layout({1, 1, 2}, 0)).has_value());
  const std::string before = contents(path);

  // A value TOML cannot hold: nothing on disk is touched.
  Workspace unwritable = test_support::grid_layout({1, 1, 1}, 0);
  // 2^63 is one more than the largest signed 64-bit integer, which is the largest integer the
  // writer can put into TOML.
  unwritable.windows[0].active = uint64_t{1} << 63;
  EXPECT_FALSE(write_layout(path, unwritable).has_value());
  EXPECT_FALSE(fs::exists(path.string() + ".new"));

  // A link planted at the temporary name is not followed.
  const fs::path elsewhere = root() / "elsewhere";
  test_support::put_file(elsewhere, "untouched");
  fs::create_symlink(elsewhere, path.string() + ".new");
  auto through_link = write_layout(path, Workspace{});
  ASSERT_FALSE(through_link.has_value());
  // Error 40 is ELOOP, which open gives for a symbolic link when told not to follow one.
  EXPECT_EQ(through_link.error().chain(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(contents(elsewhere), "untouched");
  // The name has to be free again, since mkfifo fails on one that exists.
  fs::remove(path.string() + ".new");

  // Nor is a FIFO there waited on.
  ASSERT_EQ(::mkfifo((path.string() + ".new").c_str(), 0600), 0);
  // Opening a FIFO for writing without a reader fails with ENXIO (error 6) only in non-blocking
  // mode. A blocking open would hang the test at this call.
  auto into_fifo = write_layout(path, Workspace{});
  ASSERT_FALSE(into_fifo.has_value());
  EXPECT_EQ(into_fifo.error().chain(), "No such device or address (os error 6)");
  fs::remove(path.string() + ".new");

  // The rename fails over a folder that is not empty; the temporary stays.
  const fs::path occupied = root() / "state/occupied.toml";
  // Renaming a file onto a folder gives EISDIR (error 21). The temporary has been created by then,
  // which is why it can still be found below.
  fs::create_directories(occupied / "inside");
  auto over_folder = write_layout(occupied, Workspace{});
  ASSERT_FALSE(over_folder.has_value());
  EXPECT_EQ(over_folder.error().chain(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::exists(root() / "state/occupied.toml.new"));

  // A parent that is a file.
  auto under_file = write_layout(elsewhere / "layout.toml", Workspace{});
  ASSERT_FALSE(under_file.has_value());
  // `elsewhere` is a regular file by now, so no folder can be made or entered beneath it.
  EXPECT_EQ(under_file.error().chain(), "Not a directory (os error 20)");

  // Compared once at the end, so this covers every failure above, including those aimed at other
  // names.
  EXPECT_EQ(contents(path), before);
}

// What reading makes of a file: the value, and whether the file stays, moves
// to "layout.toml.bad", or was never there.
enum class Afterwards { Kept, MovedAside, Absent };

// One way to occupy the layout path before it is read. `make` gets a path that doesn't exist yet,
// inside a folder that does.
struct FileCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  Afterwards afterwards;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FileCase& file, std::ostream* out) {
  *out << file.name;
}

class LayoutFileReads : public StateFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(LayoutFileReads, StartEmptyAndLeaveTheFileAsTheyShould) {
  const fs::path path = layout_file();
  const fs::path bad = root() / "state/layout.toml.bad";
  // With a rejected file already in place, a move has to replace it, and the other two outcomes
  // have to leave its text alone.
  test_support::put_file(bad, "an older rejected file");
  GetParam().make(path);

  EXPECT_EQ(read_layout(path), Workspace{});
  switch (GetParam().afterwards) {
    case Afterwards::Kept:
      // symlink_status looks at the entry itself. For a link to a device it is the link that must
      // remain, whatever it points to.
      EXPECT_TRUE(fs::exists(fs::symlink_status(path)));
      EXPECT_EQ(contents(bad), "an older rejected file");
      break;
    case Afterwards::MovedAside:
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
      EXPECT_NE(contents(bad), "an older rejected file");
      break;
    case Afterwards::Absent:
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
      EXPECT_EQ(contents(bad), "an older rejected file");
      break;
  }
}

// deep_header(2) gives "[windows.a.a]": one table header whose nesting grows with `parts`, without
// any splits.
std::string deep_header(size_t parts) {
  std::string header = "[windows";
  for (size_t i = 0; i < parts; ++i) header += ".a";
  return header + "]\n";
}

// The dividing line is whether the file yields text. One that can't be read as text (wrong kind,
// too large, not UTF-8) stays where it is. One whose text is not a valid layout is moved aside, so
// that the next save doesn't overwrite it. A file with nothing but the header is a valid empty
// layout.
INSTANTIATE_TEST_SUITE_P(
    Files, LayoutFileReads,
    ::testing::Values(
        FileCase{"Missing", [](const fs::path&) {}, Afterwards::Absent},
        FileCase{"HeaderOnly",
                 [](const fs::path& p) { test_support::put_file(p, std::string(kLayoutHeader)); },
                 Afterwards::Kept},
        FileCase{"NotUtf8",
                 [](const fs::path& p) { test_support::put_file(p, "active = \"\xff\"\n"); },
                 Afterwards::Kept},
        FileCase{"Fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                 Afterwards::Kept},
        FileCase{"Folder", [](const fs::path& p) { fs::create_directories(p / "x"); },
                 Afterwards::Kept},
        FileCase{"LinkToADevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                 Afterwards::Kept},
        FileCase{"LargerThanAnyFrame",
                 [](const fs::path& p) {
                   // Growing the file fills it with NUL bytes, which are valid UTF-8 but not TOML.
                   // Had they been parsed, the file would have been moved aside, so Kept shows
                   // that the size alone, one byte over the limit, turns it away.
                   test_support::put_file(p, "");
                   fs::resize_file(p, kMaxStateFileBytes + 1);
                 },
                 Afterwards::Kept},
        FileCase{"WindowsAsInteger",
                 [](const fs::path& p) { test_support::put_file(p, "windows = 5\n"); },
                 Afterwards::MovedAside},
        FileCase{"NotToml", [](const fs::path& p) { test_support::put_file(p, "[[windows]\n"); },
                 Afterwards::MovedAside},
        FileCase{"TreeTooDeep",
                 [](const fs::path& p) {
                   // One level more than the reader takes. The text is well-formed TOML, so it is
                   // the depth bound that refuses it.
                   test_support::put_file(
                       p, test_support::split_chain_text(ipc::codec::kMaxDepth + 1));
                 },
                 Afterwards::MovedAside},
        FileCase{"ManyHeaderParts",
                 [](const fs::path& p) { test_support::put_file(p, deep_header(600)); },
                 Afterwards::MovedAside}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateFiles, RemotePanesFileIsReadOrLeftAlone) {
  const fs::path path = root() / "state/remote-panes.toml";
  EXPECT_TRUE(read_remote_panes(path).empty());

  test_support::put_file(path, "panes = 5\n");
  EXPECT_TRUE(read_remote_panes(path).empty());
  // Unlike a layout file, a remote-panes file with the wrong types keeps its name and its bytes,
  // and no ".bad" file appears.
  EXPECT_EQ(contents(path), "panes = 5\n");
  EXPECT_FALSE(fs::exists(root() / "state/remote-panes.toml.bad"));

  // Literal strings in single quotes are read too, though the writer used double quotes for the
  // same kind of value above. The missing session comes back as nullopt.
  test_support::put_file(
      path, std::string(kRemotePanesHeader) + "[[panes]]\npane = 2\nhost = 'h'\nfolder = '/'\n");
  EXPECT_EQ(read_remote_panes(path),
            (std::vector<RemotePane>{RemotePane{{2}, "h", std::nullopt, "/"}}));
}

}  // namespace
}  // namespace marlinth::daemon::testing
