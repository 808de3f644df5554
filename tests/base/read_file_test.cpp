#include "base/read_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "support/text_files.hpp"

namespace marlinth::base {
namespace {

namespace fs = std::filesystem;

struct ReadFileCase {
  const char* what;
  std::string content;
  size_t bound;
  std::optional<FileReadError> error;  // none: the content comes back whole
};

// A file fits its bound up to the last byte; one byte more is refused.
TEST(ReadFile, RegularFilesAreReadWholeUpToTheirBound) {
  const ReadFileCase cases[] = {
      {"empty", "", 0, std::nullopt},
      {"small", "abc\n", 16, std::nullopt},
      {"exactly the bound", "abcd", 4, std::nullopt},
      {"one byte over", "abcde", 4, FileReadError::TooLarge},
      {"binary bytes", std::string("\0\xff\n", 3), 3, std::nullopt},
      {"larger than a read", std::string(300 * 1024, 'x'), 300 * 1024, std::nullopt},
  };
  test_support::TempFolder folder;
  const fs::path file = folder.path() / "file";
  for (const ReadFileCase& c : cases) {
    test_support::put_file(file, c.content);
    auto text = read_regular_file(file, c.bound);
    if (c.error) {
      ASSERT_FALSE(text) << c.what;
      EXPECT_EQ(text.error().error, *c.error) << c.what;
    } else {
      ASSERT_TRUE(text) << c.what;
      EXPECT_EQ(*text, c.content) << c.what;
    }
  }
}

// What is not a regular file fails at once: a FIFO with no writer would
// otherwise hold the open, a folder fails as reading one does.
TEST(ReadFile, WhatIsNotARegularFileFailsAtOnce) {
  test_support::TempFolder folder;
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto from_fifo = read_regular_file(fifo, 1024);
  ASSERT_FALSE(from_fifo);
  EXPECT_EQ(from_fifo.error().error, FileReadError::NotRegularFile);

  auto from_folder = read_regular_file(folder.path(), 1024);
  ASSERT_FALSE(from_folder);
  EXPECT_EQ(from_folder.error().error, FileReadError::System);
  EXPECT_EQ(from_folder.error().errnum, EISDIR);

  auto missing = read_regular_file(folder.path() / "missing", 1024);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().error, FileReadError::System);
  EXPECT_EQ(missing.error().errnum, ENOENT);
}

TEST(ReadFile, LinksAreFollowedUnlessKept) {
  test_support::TempFolder folder;
  test_support::put_file(folder.path() / "target", "through the link");
  fs::create_symlink("target", folder.path() / "link");
  EXPECT_EQ(read_regular_file(folder.path() / "link", 64), "through the link");
  auto kept = read_regular_file(folder.path() / "link", 64, Links::Keep);
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().error, FileReadError::System);
  EXPECT_EQ(kept.error().errnum, ELOOP);
}

// Text is read as the bytes are, and must then be UTF-8: the bound is
// checked first, and a FIFO is refused at once all the same.
TEST(ReadTextFile, OnlyBoundedUtf8FromRegularFilesIsRead) {
  struct TextCase {
    const char* what;
    std::optional<std::string> content;  // none: a FIFO with no writer
    size_t bound;
    std::optional<FileReadError> error;
  };
  const TextCase cases[] = {
      {"plain text", "name = \"x\"\n", 64, std::nullopt},
      {"text beyond ASCII", "\xc3\xa9t\xc3\xa9 \xe2\x9d\xaf\n", 64, std::nullopt},
      {"empty", "", 0, std::nullopt},
      {"a lone continuation byte", "ab\x80", 64, FileReadError::NotUtf8},
      {"a cut sequence at the end", "ab\xe2\x9d", 64, FileReadError::NotUtf8},
      {"an encoded surrogate", "\xed\xa0\x80", 64, FileReadError::NotUtf8},
      {"too large and not UTF-8", "\xff\xff\xff", 2, FileReadError::TooLarge},
      {"a FIFO", std::nullopt, 64, FileReadError::NotRegularFile},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempFolder folder;
    const fs::path file = folder.path() / "file";
    if (c.content) {
      test_support::put_file(file, *c.content);
    } else {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }
    auto text = read_text_file(file, c.bound);
    if (c.error) {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().error, *c.error);
    } else {
      ASSERT_TRUE(text);
      EXPECT_EQ(*text, *c.content);
    }
  }
}

// Files of /proc report no size: they are read to their end all the same,
// and the bound still holds.
TEST(ReadFile, FilesThatReportNoSizeAreReadToTheirEndWithinTheBound) {
  auto status = read_regular_file("/proc/self/status", 1024 * 1024);
  ASSERT_TRUE(status);
  EXPECT_NE(status->find("\nUmask:"), std::string::npos);
  auto bounded = read_regular_file("/proc/self/status", 16);
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error().error, FileReadError::TooLarge);
}

}  // namespace
}  // namespace marlinth::base
