// Comment lines and default texts, shared by the default file and the
// reference.

#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "config/first_run/generated_texts.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

// The width people read comfortably in an editor beside line numbers.
constexpr size_t kCommentWidth = 88;

// The words are views into text, so text must outlive them. Line breaks count as white space,
// which lets write_comment rewrap a description whatever its own breaks; blank text gives no
// words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  size_t word_start = std::string_view::npos;
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const bool white = base::is_white_space(base::next_char(text, pos));
    if (white && word_start != std::string_view::npos) {
      found.push_back(text.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    } else if (!white && word_start == std::string_view::npos) {
      word_start = at;
    }
  }
  if (word_start != std::string_view::npos) found.push_back(text.substr(word_start));
  return found;
}

// Trims trailing blanks, so a bare "# " would come out as "#". The line isn't cleared here: the
// caller starts the next one.
void end_line(std::string& out, std::string& line) {
  const size_t kept = line.find_last_not_of(" \t");
  line.resize(kept == std::string::npos ? 0 : kept + 1);
  out += line;
  out += '\n';
}

}  // namespace

// Wraps greedily, counting bytes rather than columns. An indent of two spaces starts the first
// line with "#   " and later ones with "#     ", so a wrapped choice hangs under its own text;
// without an indent all lines start alike. Blank text writes nothing.
void write_comment(std::string& out, std::string_view text, std::string_view indent) {
  const std::string first_prefix = "# " + std::string(indent);
  const std::string next_prefix = indent.empty() ? first_prefix : first_prefix + "  ";
  const std::vector<std::string_view> all = words(text);
  if (all.empty()) return;
  std::string line = first_prefix;
  size_t prefix_size = first_prefix.size();
  for (const std::string_view word : all) {
    // The first word goes in whatever its length, so one longer than the limit gets a line of its
    // own instead of being split.
    if (line.size() == prefix_size) {
      // The 1 is the joining space: on a line of 80 bytes a word of 7 still fits (80 + 1 + 7 =
      // 88), and one of 8 wraps.
      line += word;
    } else if (line.size() + 1 + word.size() <= kCommentWidth) {
      line += ' ';
      line += word;
    } else {
      end_line(out, line);
      line = next_prefix;
      prefix_size = next_prefix.size();
      line += word;
    }
  }
  if (line.size() > prefix_size) end_line(out, line);
}

// The default is read from the platform's default document and written as TOML, so a string keeps
// its quotes and can stand after "=" as it is. Nothing comes back when that document holds no
// value for the key.
std::optional<std::string> default_text(const SettingEntry& entry, Platform platform) {
  const std::optional<toml::Value> value = get_setting(default_document(platform), entry.key);
  if (!value) return std::nullopt;
  return toml::to_string(*value);
}

}  // namespace marlinth::config
