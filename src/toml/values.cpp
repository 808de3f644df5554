// Values: scalars by their first character, arrays and inline tables.
#include "toml/parser.hpp"
#include "toml/scanner.hpp"

namespace marlinth::toml::detail {

namespace {

bool is_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '+' || c == '.' || c == ':';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal digits with an optional minus, as the writer writes an integer
// ("-0", "+1", "1_000" and radix prefixes keep their written form).
bool is_plain_integer(std::string_view token) {
  // A lone "-" leaves no digits and is refused like the empty token. "-0" is refused because an
  // int64_t has no negative zero, so the sign would be lost on writing.
  size_t at = !token.empty() && token[0] == '-' ? 1 : 0;
  if (at == token.size() || (at == 1 && token == "-0")) return false;
  for (size_t i = at; i < token.size(); ++i)
    if (!is_digit(token[i])) return false;
  return true;
}

// "1979-05-27": a token that can only be a date (or the start of a date-time).
bool looks_like_date(std::string_view token) {
  // Four digits and a dash choose the date branch, and parse_date_time judges the rest, so
  // "1979-ab-cd" is reported as a bad date-time, not a bad number.
  return token.size() >= 10 && is_digit(token[0]) && is_digit(token[1]) && is_digit(token[2]) &&
         is_digit(token[3]) && token[4] == '-';
}

bool looks_like_time(std::string_view token) {
  return token.size() >= 3 && is_digit(token[0]) && is_digit(token[1]) && token[2] == ':';
}

// Entries of a braced inline table that a dotted key walks through.
InlineTable* dotted_child(Scanner& scanner, InlineTable& table, const Key& key) {
  // In { a.b = 1, a.c = 2 } the first key creates a dotted table a and the second finds it again.
  // { a = {}, a.b = 1 } fails with ExtendInlineTable, { a = 1, a.b = 2 } with DuplicateKey.
  Value* existing = table.get(key.name);
  if (!existing) {
    InlineTable child;
    child.dotted = true;
    Key stored = key;
    // The written spacing stays with each leaf, whose dotted_prefix keeps the key as written;
    // leaves that share this table may be spaced differently.
    stored.decor.clear();
    return table.insert(std::move(stored), Value::inline_table(std::move(child))).as_inline_table();
  }
  InlineTable* child = existing->as_inline_table();
  if (child && child->dotted) return child;
  size_t begin = key.span ? key.span->begin : scanner.pos();
  size_t end = key.span ? key.span->end : scanner.pos();
  scanner.fail(child ? TomlError::ExtendInlineTable : TomlError::DuplicateKey, begin, end,
               key.name);
  return nullptr;
}

}  // namespace

// Expects pos_ on the value's first character and leaves decoration to the caller. `out` must come
// in without a repr, since scalar() sets one only when needed and does not clear an old one.
bool Scanner::value(Value& out) {
  char c = peek();
  switch (c) {
    case '"':
    case '\'':
      return string_value(out);
    case '[':
      return array(out);
    case '{':
      return inline_table(out);
    default:
      return scalar(out);
  }
}

bool Scanner::scalar(Value& out) {
  size_t begin = pos_;
  while (pos_ < text_.size() && is_token_char(text_[pos_])) ++pos_;
  std::string_view token = text_.substr(begin, pos_ - begin);
  if (token.empty()) return fail_here(TomlError::ExpectedValue);
  // A date and a time may be separated by one blank.
  if (token.size() == 10 && looks_like_date(token) && peek() == ' ' && is_digit(peek_at(1)) &&
      is_digit(peek_at(2)) && peek_at(3) == ':') {
    // Taken only when two digits and a colon follow the blank, so "1979-05-27 07:32:00" is one
    // token while "1979-05-27 # note" ends after the date.
    ++pos_;
    while (pos_ < text_.size() && is_token_char(text_[pos_])) ++pos_;
    token = text_.substr(begin, pos_ - begin);
  }
  Span span{begin, pos_};
  out.span_ = span;
  if (token == "true" || token == "false") {
    out.data_.emplace<bool>(token == "true");
    return true;
  }
  if (looks_like_date(token) || looks_like_time(token)) {
    auto when = parse_date_time(token);
    if (!when) return fail(TomlError::InvalidDateTime, span.begin, span.end);
    out.data_.emplace<DateTime>(std::move(*when));
    out.repr_.emplace(token);
    return true;
  }
  TomlError error = TomlError::ExpectedValue;
  if (!parse_number(token, out.data_, error)) return fail(error, span.begin, span.end);
  // 42 and -7 need no repr because the writer spells them the same; "+1", "0x1F" and "1e3" keep
  // theirs.
  if (!is_plain_integer(token)) out.repr_.emplace(token);
  return true;
}

bool Scanner::array(Value& out) {
  size_t begin = pos_++;
  if (++depth_ > kMaxDepth) return fail(TomlError::TooDeep, begin, pos_);
  Array items;
  while (true) {
    std::string_view prefix;
    if (!blanks_comments_newlines(prefix)) return false;
    // Reached in an empty array or after a comma, so if there are elements, a comma came last:
    // "[1, ]" gives trailing_comma and trailing " ", "[ ]" only the latter.
    if (peek() == ']') {
      items.trailing = std::string(prefix);
      items.trailing_comma = !items.values.empty();
      ++pos_;
      break;
    }
    if (at_end()) return fail(TomlError::InvalidArray, begin, pos_);
    if (peek() == ',') return fail_here(TomlError::InvalidArray);
    // The boolean is a placeholder that value() overwrites. The reference stays valid meanwhile
    // because a nested array grows its own `items`, not this one.
    Value& element = items.values.emplace_back(Value::boolean(false));
    if (!value(element)) return false;
    element.decor_.prefix.emplace(prefix);
    std::string_view suffix;
    if (!blanks_comments_newlines(suffix)) return false;
    element.decor_.suffix.emplace(suffix);
    if (peek() == ',') {
      ++pos_;
      continue;
    }
    // Text before the bracket is already the element's suffix: "[1 ]" has suffix " " and an empty
    // trailing, or the blank would be written twice.
    if (peek() == ']') {
      ++pos_;
      items.trailing = "";
      break;
    }
    return fail_here(TomlError::InvalidArray);
  }
  --depth_;
  out.data_.emplace<Array>(std::move(items));
  out.span_ = Span{begin, pos_};
  return true;
}

bool Scanner::inline_table(Value& out) {
  size_t begin = pos_++;
  if (++depth_ > kMaxDepth) return fail(TomlError::TooDeep, begin, pos_);
  InlineTable table;
  bool after_comma = false;
  while (true) {
    std::string_view prefix;
    if (!blanks_comments_newlines(prefix)) return false;
    if (peek() == '}') {
      // "{}" keeps no trailing text of its own: the writer's default ("" while
      // empty, one blank once an entry is added) spells it the same, and an
      // entry added later then reads "{ a = 1 }", not "{ a = 1}".
      if (!table.entries().empty() || !prefix.empty()) table.trailing = std::string(prefix);
      table.trailing_comma = after_comma;
      ++pos_;
      break;
    }
    if (at_end()) return fail(TomlError::InvalidInlineTable, begin, pos_);
    // Dotted keys nest tables inside this one.
    std::vector<Key> keys;
    if (!key_path(keys, prefix, kMaxDepth - depth_ + 1)) return false;
    if (peek() != '=') return fail_here(TomlError::ExpectedEquals);
    ++pos_;

    InlineTable* target = &table;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      target = dotted_child(*this, *target, keys[i]);
      if (!target) return false;
    }
    Key& leaf = keys.back();
    // Checked before append, which would silently replace an entry of the same name.
    if (target->contains(leaf.name))
      return fail(TomlError::DuplicateKey, leaf.span->begin, leaf.span->end, leaf.name);
    // The leaf is moved out before pop_back destroys it; the keys that remain, a and b for a.b.c,
    // become the entry's dotted prefix.
    Key leaf_key = std::move(leaf);
    keys.pop_back();
    // Filled in place; a failure below discards the whole table anyway.
    InlineEntry& entry = target->append(
        InlineEntry{std::move(leaf_key), Value::boolean(false), std::move(keys), next_position()});
    Value& element = entry.value;
    std::string_view value_prefix = blanks();
    const size_t table_depth = depth_;
    // Tables made by dotted keys have no braces but still count towards kMaxDepth: { a.b.c = [] }
    // adds two levels before the array adds its own.
    depth_ += entry.dotted_prefix.size();
    if (!value(element)) return false;
    depth_ = table_depth;
    element.decor_.prefix.emplace(value_prefix);
    std::string_view suffix;
    if (!blanks_comments_newlines(suffix)) return false;
    element.decor_.suffix.emplace(suffix);

    if (peek() == ',') {
      ++pos_;
      after_comma = true;
      continue;
    }
    if (peek() == '}') {
      // Set to empty, not left unset, for which the writer would add a blank. In "{ a = 1 }" the
      // blank before the brace is already the suffix of 1.
      table.trailing = "";
      table.trailing_comma = false;
      ++pos_;
      break;
    }
    return fail_here(TomlError::InvalidInlineTable);
  }
  --depth_;
  out.data_.emplace<InlineTable>(std::move(table));
  out.span_ = Span{begin, pos_};
  return true;
}

}  // namespace marlinth::toml::detail
