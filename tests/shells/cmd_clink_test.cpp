/*
 * Checks that parse_cmd_clink turns three lower-case words into modes and gives nullopt for other
 * text, the empty string included.
 */
#include "shells/cmd_clink.hpp"

#include <gtest/gtest.h>

namespace marlinth::shells {
namespace {

TEST(CmdClink, OnlyTheThreeExactWords) {
  struct Case {
    std::string_view text;
    std::optional<CmdClink> mode;
  };
  // The near misses pin an exact match: "Auto" differs only in case and "off " only by a trailing
  // blank, so neither folding nor trimming may be added.
  for (auto [text, mode] : std::initializer_list<Case>{{"auto", CmdClink::Auto},
                                                       {"inject", CmdClink::Inject},
                                                       {"off", CmdClink::Off},
                                                       {"Auto", std::nullopt},
                                                       {"on", std::nullopt},
                                                       {"", std::nullopt},
                                                       {"off ", std::nullopt}}) {
    EXPECT_EQ(parse_cmd_clink(text), mode) << text;
  }
}

}  // namespace
}  // namespace marlinth::shells
