#pragma once
// Changing one setting of the settings file without disturbing the rest:
// comments, blank lines, the order of sections and entries, the line breaks
// (LF or CRLF) and the written form of every other value stay as they were.
//
// The edits work on texts: they take the file's current text and give the new
// one, and never touch a file (write_file.hpp puts the result in place). A
// setting is named by "section.name": it is split at its first "."; both parts
// must be non-empty and the name holds no further ".", so only settings of a
// top-level table can be addressed.
//
// A file as first written holds every setting as a commented default line
// ("# size = 13.0") under its section's header. Setting a value therefore
// first tries turning that comment into the live line in place, and resetting
// turns the live line back into the comment; each quick edit is kept only when
// the new text reads back as intended. Otherwise the change goes through the
// TOML document, which writes untouched parts back byte for byte.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "toml/value.hpp"

namespace marlinth::config::edit {

enum class EditErrorKind {
  // The text is not TOML; `detail` is the reader's description, no position.
  Parse,
  // The key's section is bound to a value or an array of tables; `detail` is
  // the section.
  NotASection,
  // The key is not "section.name"; `detail` is the key exactly as passed.
  BadKey,
};

// "the file has an error to fix first: {}", "{} is set to a value in this
// file, not a section", "{} isn't a setting name (section.name)".
std::string_view describe(EditErrorKind kind);

struct EditError {
  EditErrorKind kind = EditErrorKind::Parse;
  std::string detail;

  // The kind's text with `detail` filled in.
  std::string message() const;
  friend bool operator==(const EditError&, const EditError&) = default;
};

template <typename T>
using EditResult = std::expected<T, EditError>;

struct SplitKey {
  std::string_view section;
  std::string_view name;
};

// The two parts of "section.name", or BadKey.
[[nodiscard]] EditResult<SplitKey> split_key(std::string_view key);

// `text` with `key` set to `value` (its decoration ignored: it is written as
// its bare text, "14", "true", "\"beam\"", "[\"Menlo\"]"). An existing entry
// keeps the spacing before its value and the comment after it; a new section
// goes at the end, after an empty line. Fails with BadKey, Parse, or
// NotASection.
[[nodiscard]] EditResult<std::string> set_value(std::string_view text, std::string_view key,
                                                const toml::Value& value);

// `text` without `key`. With `default_value` the entry's line becomes its
// commented default line ("# theme = \"auto\"", the indentation kept, any
// comment after the old value dropped); without one the line goes. An entry
// that cannot be taken out line by line (a dotted key at the top level, an
// inline table) is removed through the document and leaves no comment. A key
// that is not in the text gives the text unchanged. Fails with BadKey or
// Parse, never NotASection.
[[nodiscard]] EditResult<std::string> reset_value(std::string_view text, std::string_view key,
                                                  const std::optional<toml::Value>& default_value);

}  // namespace marlinth::config::edit
