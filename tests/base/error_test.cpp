#include "base/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace marlinth::base {

enum class SampleError { Missing, Broken };

std::string_view describe(SampleError e) {
  switch (e) {
    case SampleError::Missing: return "the sample is missing";
    case SampleError::Broken: return "the sample is broken";
  }
  return "";
}

namespace {

Result<int> fails() { return std::unexpected(Error(SampleError::Broken).because("reading x failed")); }

TEST(Error, ChainJoinsCausesOutermostFirst) {
  Error e = Error(SampleError::Missing).because(Error("opening it failed").because(os_error(ENOENT)));
  EXPECT_EQ(e.chain(), "the sample is missing: opening it failed: No such file or directory (os error 2)");
  EXPECT_EQ(e.text(), "the sample is missing");
  EXPECT_EQ(e.causes().size(), 2u);
}

TEST(Error, ReportListsCausesByNumber) {
  Error e = Error(SampleError::Missing).because("a").because("b");
  EXPECT_EQ(e.report(), "Error: the sample is missing\n\nCaused by:\n    0: a\n    1: b\n");
  EXPECT_EQ(Error("plain").report(), "Error: plain\n");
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
