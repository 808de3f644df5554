/*
 * Checks how an error made from an enum value or a plain text gathers causes and is written out,
 * as one line by chain or as a block by report. The enum value stays readable beside the text,
 * also after the error has travelled through a Result.
 */
#include "base/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace marlinth::base {

enum class SampleError { Missing, Broken };

// Gives SampleError its wording: the text of an Error built from an enumerator is what this
// returns.
std::string_view describe(SampleError e) {
  switch (e) {
    case SampleError::Missing:
      return "the sample is missing";
    case SampleError::Broken:
      return "the sample is broken";
  }
  return "";
}

namespace {

Result<int> fails() {
  return std::unexpected(Error(SampleError::Broken).because("reading x failed"));
}

TEST(Error, ChainJoinsCausesOutermostFirst) {
  // The inner error brings a cause of its own, and the two end up in one flat list, so causes()
  // counts 2 and chain() prints three parts.
  Error e =
      Error(SampleError::Missing).because(Error("opening it failed").because(os_error(ENOENT)));
  EXPECT_EQ(e.chain(),
            "the sample is missing: opening it failed: No such file or directory (os error 2)");
  EXPECT_EQ(e.text(), "the sample is missing");
  EXPECT_EQ(e.causes().size(), 2u);
}

TEST(Error, ReportBlock) {
  struct Case {
    Error error;
    std::string_view report;
  };
  // A single cause stands without a number, several are numbered from 0, and further lines of a
  // cause are indented to line up under its first.
  const Case cases[] = {
      {Error("plain"), "Error: plain\n"},
      {Error(SampleError::Missing).because("a"),
       "Error: the sample is missing\n\nCaused by:\n    a\n"},
      {Error(SampleError::Missing).because("a").because("b"),
       "Error: the sample is missing\n\nCaused by:\n    0: a\n    1: b\n"},
      {Error("top").because("one\ntwo"), "Error: top\n\nCaused by:\n    one\n    two\n"},
      {Error("top").because("a").because("b\nc"),
       "Error: top\n\nCaused by:\n    0: a\n    1: b\n       c\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.report(), c.report) << c.error.chain();

  Error many("top");
  // Eleven causes get the numbers 0 to 10, the fewest that need two digits. Numbers are
  // right-aligned, so 9 has four spaces before it and 10 has three.
  for (int i = 0; i < 11; ++i) many.add_cause(Error("x"));
  EXPECT_TRUE(many.report().ends_with("\n    9: x\n   10: x\n")) << many.report();
}

TEST(Error, KindIsKeptThroughResult) {
  auto r = fails();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(SampleError::Broken));
  EXPECT_FALSE(r.error().is(SampleError::Missing));
  EXPECT_TRUE(r.error().is_a<SampleError>());
  EXPECT_EQ(r.error().kind<SampleError>(), SampleError::Broken);
  EXPECT_FALSE(Error("text").is_a<SampleError>());
}

}  // namespace
}  // namespace marlinth::base
