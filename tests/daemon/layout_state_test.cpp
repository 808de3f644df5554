// A real marlinthd keeping the application's layout in its state files:
// saves that outlive it, files damaged before it starts, and writes that fail.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "daemon/harness.hpp"
#include "daemon/layout/state_files.hpp"
#include "layout_samples.hpp"
#include "support/text_files.hpp"

namespace marlinth::daemon::testing {
namespace {

namespace fs = std::filesystem;
using ipc::layout::RemotePane;
using ipc::layout::Workspace;
namespace reply = ipc::reply;
namespace request = ipc::request;

// The coordinator's state folder in the sandbox (XDG_STATE_HOME/marlinth).
fs::path state_folder(const Sandbox& sandbox) {
  return fs::path(sandbox.root()) / "state/marlinth";
}

// The exception ends the test as a failure, so callers can use the reply without checking whether
// one came.
ipc::CoordinatorReply asked(const ipc::Endpoint& endpoint, const ipc::CoordinatorRequest& request) {
  auto answer = ask(endpoint, request);
  if (!answer) throw std::runtime_error("the coordinator did not answer");
  return std::move(*answer);
}

// std::get throws if the coordinator answers with another kind of reply, such as Failed, and that
// too fails the test.
Workspace get_layout(const ipc::Endpoint& endpoint) {
  return std::get<reply::Layout>(asked(endpoint, request::GetLayout{})).workspace;
}

std::vector<RemotePane> get_remote_panes(const ipc::Endpoint& endpoint) {
  return std::get<reply::RemotePanes>(asked(endpoint, request::GetRemotePanes{})).panes;
}

// 0 stands for a file that isn't there. Two missing files would therefore compare equal, which
// callers have to rule out first.
ino_t inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(LayoutState, SavesOutliveTheCoordinatorInTheInstancesFiles) {
  Sandbox sandbox;
  // The instance name ends up in the socket's folder and in the names of the state files, so the
  // endpoint is spelled out here instead of being taken from the sandbox.
  const ChildProcess::Env dev{{"MARLINTH_INSTANCE", "dev"}};
  const auto endpoint =
      ipc::endpoint_for_test(sandbox.root() + "/run/marlinth-dev/coordinator.sock");
  const Workspace layout = test_support::grid_layout({2, 3, 4}, 7);
  const std::vector<RemotePane> remote{RemotePane{{9}, "build-box", ipc::SessionId{0xab}, "/srv"}};
  {
    auto coordinator = sandbox.start_coordinator(dev);
    EXPECT_EQ(get_layout(endpoint), Workspace{});
    EXPECT_EQ(asked(endpoint, request::SaveLayout{layout}), ipc::CoordinatorReply{reply::Done{}});
    EXPECT_EQ(asked(endpoint, request::SaveRemotePanes{remote}),
              ipc::CoordinatorReply{reply::Done{}});
    (void)ask(endpoint, request::Stop{});
    // The reply to Stop doesn't matter, but the exit status does. Waiting for it also makes sure
    // that the first process is gone before the files are looked at and a second one starts.
    ASSERT_EQ(coordinator.wait_exit(), 0);
  }
  const fs::path folder = state_folder(sandbox);
  EXPECT_TRUE(fs::is_regular_file(folder / "layout-dev.toml"));
  EXPECT_TRUE(fs::is_regular_file(folder / "remote-panes-dev.toml"));
  EXPECT_FALSE(fs::exists(folder / "layout-dev.toml.new"));
  // This is the name used without an instance; a save by "dev" must not touch it.
  EXPECT_FALSE(fs::exists(folder / "layout.toml"));

  // The new process shares no memory with the first, so what it serves can only come from the
  // files.
  auto again = sandbox.start_coordinator(dev);
  EXPECT_EQ(get_layout(endpoint), layout);
  EXPECT_EQ(get_remote_panes(endpoint), remote);
}

TEST(LayoutState, OnlyAChangedLayoutIsWrittenAndNanAlwaysIs) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();
  const fs::path file = state_folder(sandbox) / "layout-t.toml";

  const Workspace layout = test_support::grid_layout({1, 2, 3}, 0);
  ASSERT_EQ(asked(endpoint, request::SaveLayout{layout}), ipc::CoordinatorReply{reply::Done{}});
  // Every write renames a new file into place, so the inode tells a write.
  const ino_t written = inode(file);
  // Guards the comparisons below, which would hold for a file that was never written.
  ASSERT_NE(written, 0u);
  ASSERT_EQ(asked(endpoint, request::SaveLayout{layout}), ipc::CoordinatorReply{reply::Done{}});
  // The second save is answered Done as well, but leaves the file alone because nothing changed.
  EXPECT_EQ(inode(file), written);

  Workspace with_nan = layout;
  // NaN is unequal even to itself, so a layout holding one never matches the copy kept from the
  // last save. std::get needs the root to be a split, which it is for this grid.
  std::get<ipc::layout::Node::Split>(with_nan.windows[0].tabs[0].root.value).ratio = NAN;
  ASSERT_EQ(asked(endpoint, request::SaveLayout{with_nan}), ipc::CoordinatorReply{reply::Done{}});
  const ino_t first_nan = inode(file);
  EXPECT_NE(first_nan, written);
  ASSERT_EQ(asked(endpoint, request::SaveLayout{with_nan}), ipc::CoordinatorReply{reply::Done{}});
  // The earlier file keeps its inode until the rename replaces it, so two writes in a row can't
  // show the same number.
  EXPECT_NE(inode(file), first_nan);
}

TEST(LayoutState, AFailedWriteIsNeverDoneAndTheSameSaveWritesAgain) {
  Sandbox sandbox;
  const fs::path folder = state_folder(sandbox);
  const fs::path layout_file = folder / "layout-t.toml";
  const fs::path remote_file = folder / "remote-panes-t.toml";
  // A folder with something in it at each file's name makes the final rename fail, while the state
  // folder itself stays writable.
  fs::create_directories(layout_file / "occupied");
  fs::create_directories(remote_file / "occupied");
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();

  const Workspace layout = test_support::grid_layout({1, 1, 2}, 3);
  // The reply for the layout leaves out the path, which only the log line gives. The reply for the
  // remote panes below names the file itself.
  EXPECT_EQ(asked(endpoint, request::SaveLayout{layout}),
            ipc::CoordinatorReply{
                reply::Failed{"saving the layout failed: Is a directory (os error 21)"}});
  EXPECT_EQ(get_layout(endpoint), layout);  // kept in memory all the same
  EXPECT_NE(sandbox.log_text().find("saving the layout to " + layout_file.string() +
                                    " failed: Is a directory (os error 21)"),
            std::string::npos)
      << sandbox.log_text();
  const std::vector<RemotePane> remote{RemotePane{{1}, "h", std::nullopt, std::nullopt}};
  EXPECT_EQ(asked(endpoint, request::SaveRemotePanes{remote}),
            ipc::CoordinatorReply{reply::Failed{"saving " + remote_file.string() +
                                                " failed: Is a directory (os error 21)"}});

  // Once the folder is gone, the very same saves are written.
  fs::remove_all(layout_file);
  // Both folders must go before the saves are repeated, or the renames would fail again.
  fs::remove_all(remote_file);
  // The coordinator already holds this very layout in memory, so a comparison with that alone
  // would skip the write. The failed attempt must not count as saved.
  EXPECT_EQ(asked(endpoint, request::SaveLayout{layout}), ipc::CoordinatorReply{reply::Done{}});
  EXPECT_EQ(asked(endpoint, request::SaveRemotePanes{remote}),
            ipc::CoordinatorReply{reply::Done{}});
  // Read from disk and not asked of the coordinator, which would answer from memory even if
  // nothing had been written.
  EXPECT_EQ(read_layout(layout_file), layout);
  EXPECT_EQ(read_remote_panes(remote_file), remote);
}

TEST(LayoutState, WithoutAStateFolderSavesStayInMemory) {
  Sandbox sandbox;
  // Set before the start, since a process gets its environment when it is launched.
  for (const char* name : {"XDG_STATE_HOME", "HOME", "MARLINTH_STATE_DIR"})
    sandbox.set_env(name, std::nullopt);
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();
  const Workspace layout = test_support::grid_layout({1, 1, 2}, 0);
  // Having nowhere to write is not a failure: the save is answered Done and served again for as
  // long as the process lives.
  EXPECT_EQ(asked(endpoint, request::SaveLayout{layout}), ipc::CoordinatorReply{reply::Done{}});
  EXPECT_EQ(get_layout(endpoint), layout);
  // The sandbox's own state folder still exists, and an empty one shows that no file was put there
  // by some other route.
  EXPECT_TRUE(fs::is_empty(fs::path(sandbox.root()) / "state"));
}

// A state folder prepared before the coordinator starts, and what must
// follow: log lines, and whether the layout file is still in its place.
struct Damage {
  const char* name;
  // Called once the state folder exists. A case may leave `remote` unmade, in which case that file
  // must still be missing afterwards.
  std::function<void(const fs::path& layout, const fs::path& remote)> make;
  std::vector<std::string> log_lines;  // "{layout}" and "{remote}" stand for the paths
  bool layout_moved_aside;
};

void PrintTo(const Damage& damage, std::ostream* out) {
  *out << damage.name;
}

// Replaces the first occurrence of each mark, so a line can name each file once. "reading {layout}
// failed" becomes the same text with the full path of layout-t.toml; a line without marks comes
// back unchanged.
std::string with_paths(std::string line, const fs::path& layout, const fs::path& remote) {
  for (auto [mark, path] : {std::pair{"{layout}", layout}, std::pair{"{remote}", remote}}) {
    if (auto at = line.find(mark); at != std::string::npos)
      line.replace(at, std::string_view(mark).size(), path.string());
  }
  return line;
}

class DamagedStateFiles : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedStateFiles, StartTheCoordinatorWithoutThem) {
  const Damage& damage = GetParam();
  Sandbox sandbox;
  const fs::path folder = state_folder(sandbox);
  const fs::path layout = folder / "layout-t.toml";
  const fs::path remote = folder / "remote-panes-t.toml";
  fs::create_directories(folder);
  damage.make(layout, remote);
  // Noted before the start, so that the last check compares with what the case really made.
  const bool remote_made = fs::exists(fs::symlink_status(remote));

  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();
  EXPECT_EQ(get_layout(endpoint), Workspace{});
  EXPECT_TRUE(get_remote_panes(endpoint).empty());
  // Read only after both answers, when the coordinator must have finished loading the two files.
  const std::string log = sandbox.log_text();
  for (const std::string& line : damage.log_lines) {
    EXPECT_NE(log.find(with_paths(line, layout, remote)), std::string::npos)
        << with_paths(line, layout, remote) << "\nnot in\n"
        << log;
  }
  // Every case damages the layout file, so each one must leave at least one warning from this
  // module.
  EXPECT_NE(log.find("warning marlinthd::layout: "), std::string::npos) << log;
  EXPECT_EQ(fs::exists(fs::symlink_status(layout)), !damage.layout_moved_aside);
  EXPECT_EQ(fs::exists(folder / "layout-t.toml.bad"), damage.layout_moved_aside);
  // A remote-panes file is never moved.
  EXPECT_EQ(fs::exists(fs::symlink_status(remote)), remote_made);
}

// WrongTypes and NotToml hold text that makes no layout, so the file is moved aside. NotUtf8 and
// Fifo fail before there is any text, so the file stays.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStateFiles,
    ::testing::Values(
        Damage{"WrongTypes",
               [](const fs::path& layout, const fs::path& remote) {
                 // In "windows = 5" the 5 is the eleventh character, the column that the log line
                 // names.
                 test_support::put_file(layout, "windows = 5\n");
                 test_support::put_file(remote, "panes = 5\n");
               },
               {"{layout} can't be read, starting without it: TOML parse error at line 1, "
                "column 11",
                "invalid type: integer `5`, expected a sequence",
                "{remote} can't be read: TOML parse error at line 1"},
               true},
        Damage{"NotUtf8",
               [](const fs::path& layout, const fs::path&) {
                 // The byte c3 opens a two-byte UTF-8 sequence, but 28 is an ordinary "(" and
                 // can't continue it.
                 test_support::put_file(layout, "active = \"\xc3\x28\"\n");
               },
               {"reading {layout} failed: stream did not contain valid UTF-8"},
               false},
        Damage{"Fifo",
               [](const fs::path& layout, const fs::path& remote) {
                 // A plain open of a FIFO for reading waits for a writer, so a coordinator that
                 // did so would never finish starting.
                 ASSERT_EQ(::mkfifo(layout.c_str(), 0600), 0);
                 ASSERT_EQ(::mkfifo(remote.c_str(), 0600), 0);
               },
               {"reading {layout} failed: it isn't a regular file"},
               false},
        Damage{"NotToml",
               [](const fs::path& layout, const fs::path&) {
                 test_support::put_file(layout, "[[windows]\n");
               },
               {"{layout} can't be read, starting without it: TOML parse error at line 1"},
               true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutState, AHugeHeaderStartsTheCoordinatorWithoutACrash) {
  Sandbox sandbox;
  const fs::path folder = state_folder(sandbox);
  fs::create_directories(folder);
  // Starting from 8 characters and adding 2 a turn, this makes over a million nested keys in one
  // header. Code that recursed once for each key could run out of stack.
  std::string header = "[windows";
  while (header.size() < 2 * 1024 * 1024) header += ".a";
  test_support::put_file(folder / "layout-t.toml", header + "]\n");

  auto coordinator = sandbox.start_coordinator();
  EXPECT_EQ(get_layout(sandbox.coordinator_endpoint()), Workspace{});
  // The move aside shows that the text was read and then refused; a file over the size limit would
  // have been left in place.
  EXPECT_TRUE(fs::exists(folder / "layout-t.toml.bad"));
}

}  // namespace
}  // namespace marlinth::daemon::testing
