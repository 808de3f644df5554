/*
 * Parses text for the ssh commands without running anything or keeping state between calls. One
 * line splitter serves both the `ssh -G` lookup and the hosts file, and the views it yields point
 * into the caller's text, which must outlive them. The command-line walk instead copies the
 * arguments it keeps into strings. Pattern matching first decodes both sides to scalars, so an
 * index step is one character, not one byte.
 */
#include "cli/ssh_rules.hpp"

#include "base/utf8.hpp"

namespace marlinth::cli {
namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only a "\r" that precedes a real "\n" goes; an unterminated last line keeps its own.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<char32_t> scalars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) out.push_back(base::next_char(text, pos));
  return out;
}

char32_t folded(char32_t c) {
  return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

}  // namespace

std::optional<SshConnection> ssh_connection(std::span<const std::string_view> args) {
  if (!args.empty() && args.front() == "--") args = args.subspan(1);
  SshConnection connection;
  const auto destination = [&](std::string_view arg) -> std::optional<SshConnection> {
    if (arg.starts_with('-')) return std::nullopt;
    connection.args.emplace_back(arg);
    return connection;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      if (i + 1 == args.size()) return std::nullopt;
      return destination(args[i + 1]);
    }
    // A lone "-" also lands here, and `destination` then refuses it.
    if (arg.size() <= 1 || !arg.starts_with('-')) return destination(arg);
    connection.args.emplace_back(arg);
    const size_t letter = arg.find_first_of(kSshValueOptions, 1);
    // In "-vp" the "p" is last, so the next argument is its value; in "-p22" it isn't, and "-v"
    // gives npos, so both stand alone.
    if (letter != arg.size() - 1) continue;
    if (i + 1 == args.size()) return std::nullopt;
    connection.args.emplace_back(args[++i]);
  }
  return std::nullopt;
}

std::optional<std::string_view> ssh_config_value(std::string_view output, std::string_view name) {
  for (std::string_view line : split_lines(output)) {
    // The strict size test keeps the index for the space in bounds.
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ' ')
      return line.substr(name.size() + 1);
  }
  return std::nullopt;
}

bool glob_match(std::string_view pattern_text, std::string_view text_bytes) {
  const std::vector<char32_t> pattern = scalars(pattern_text);
  const std::vector<char32_t> text = scalars(text_bytes);
  // The last "*" seen and where the text stood then: on a mismatch that star
  // takes one more character. Earlier stars never need to take more, so no
  // deeper backtracking is needed.
  size_t p = 0;
  size_t t = 0;
  std::optional<size_t> star;
  size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() &&
               (pattern[p] == U'?' || folded(pattern[p]) == folded(text[t]))) {
      ++p;
      ++t;
    } else if (star) {
      // For "*ab" on "aab", "b" fails at the second "a"; the star takes one character and "ab"
      // matches from there.
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

std::vector<std::string_view> terminfo_host_lines(std::string_view text) {
  return split_lines(text);
}

}  // namespace marlinth::cli
