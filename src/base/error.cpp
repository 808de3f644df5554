/*
 * Keeps an error's text with a flat list of its causes, outermost first, and renders both as one
 * line or as a report of several lines.
 */
#include "base/error.hpp"

#include <cstring>

#include <fmt/format.h>

namespace marlinth::base {

Error::Error(std::string text) : text_(std::move(text)) {}

// Works on a temporary or moved error, so calls can be chained and the texts are moved along, not
// copied.
Error Error::because(Error cause) && {
  add_cause(std::move(cause));
  return std::move(*this);
}

Error Error::because(std::string text) && {
  return std::move(*this).because(Error(std::move(text)));
}

// The cause's own text goes in before its deeper causes: adding "b", itself caused by "c", to "a"
// makes the chain "a: b: c".
Error& Error::add_cause(Error cause) & {
  causes_.push_back(std::move(cause.text_));
  for (auto& deeper : cause.causes_) causes_.push_back(std::move(deeper));
  return *this;
}

std::string Error::chain() const {
  std::string out = text_;
  for (const auto& cause : causes_) {
    out += ": ";
    out += cause;
  }
  return out;
}

namespace {

// Later lines of a cause that spans several lines line up under its first.
std::string indent_continuations(std::string_view text, std::string_view indent) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

}  // namespace

std::string Error::report() const {
  std::string out = fmt::format("Error: {}\n", text_);
  if (causes_.empty()) return out;
  out += "\nCaused by:\n";
  if (causes_.size() == 1) {
    out += fmt::format("    {}\n", indent_continuations(causes_.front(), "    "));
    return out;
  }
  // Causes count from 0. The number padded to 5 columns plus ": " takes 7, which is the width of
  // the indent for continuation lines.
  for (size_t i = 0; i < causes_.size(); ++i)
    out += fmt::format("{:>5}: {}\n", i, indent_continuations(causes_[i], "       "));
  return out;
}

Error os_error(int errnum) {
  char buffer[256];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  return Error(fmt::format("{} (os error {})", text, errnum));
}

}  // namespace marlinth::base
