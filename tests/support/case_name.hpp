#pragma once
// Names for the cases of parameterised tests. Left to itself gtest names a
// case by its index and prints a struct as its bytes (pointers included, so
// the text changes from build to build); these name each case by its own
// words, the same in every build.
//
//   INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(kKeys),
//                            test_support::CaseName());
//
// gtest prints a case beside a failure as "GetParam() = ...": a file whose
// cases have a `name` says `using test_support::PrintTo;` in their namespace,
// so that is the case's name too.

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace marlinth::test_support {

// TEXT as a test name: letters and digits kept, any other byte '_'
// ("sgr ctrl-right press" is "sgr_ctrl_right_press").
inline std::string case_name(std::string_view text) {
  std::string name;
  for (char ch : text) name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
  return name.empty() ? "_" : name;
}

template <class Case>
requires requires(const Case& c) {
  std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* out) {
  *out << std::string_view(c.name);
}

// The name generator: a case's `name` field; else the case itself when it is
// text; else the case as its PrintTo writes it.
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    if constexpr (requires { std::string_view(info.param.name); }) {
      return case_name(info.param.name);
    } else if constexpr (requires { std::string_view(info.param); }) {
      return case_name(info.param);
    } else {
      return case_name(::testing::PrintToString(info.param));
    }
  }
};

}  // namespace marlinth::test_support
