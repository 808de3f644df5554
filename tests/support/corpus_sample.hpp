#pragma once
// The first bytes of a benchmark corpus, made by the corpora's own generator
// (corpus_sample.py beside this file), for tests that play real output
// through the engine. For test targets, which know MARLINTH_SOURCE_DIR.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace marlinth::test_support {

// The first `bytes` of corpus `letter` (a to d), or a little more, to a
// line's end; a failing generator fails the test.
inline std::string corpus_sample(char letter, std::size_t bytes) {
  // Bounded: a hung interpreter fails the test instead of stalling it.
  const std::string command = "timeout 60 python3 '" MARLINTH_SOURCE_DIR
                              "/tests/support/corpus_sample.py' " +
                              std::string(1, letter) + " " + std::to_string(bytes);
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "could not run " << command;
    return out;
  }
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, got);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

}  // namespace marlinth::test_support
