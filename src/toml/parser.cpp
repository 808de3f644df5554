// The document structure: body lines, headers, and the rules on which
// tables a line may define or extend.
#include "toml/parser.hpp"

#include "toml/scanner.hpp"

namespace marlinth::toml {

namespace {

using detail::Scanner;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Builds one Document from one text. run() loops over the lines, and key_value() and header() add
// to the tree, with section_ carrying the current table from one to the other. The first failure
// is stored in the scanner and ends the parse. An object serves for a single run, because the
// finished document is moved out.
class DocumentParser {
 public:
  explicit DocumentParser(std::string_view text) : scanner_(text) {}

  [[nodiscard]] std::expected<Document, ParseError> run() {
    std::string_view text = scanner_.text();
    // The whole text is checked before any scanning, so an encoding error is reported ahead of a
    // syntax error that stands earlier in the text.
    size_t bad = detail::first_invalid_utf8(text);
    if (bad != std::string_view::npos)
      return std::unexpected(ParseError{TomlError::InvalidUtf8, Span{bad, bad + 1}, {}});
    // The first line feed alone decides the document's line ending; the newline of each line is
    // still stored with its entry or header.
    size_t lf = text.find('\n');
    if (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r')
      document_.line_ending = "\r\n";

    if (scanner_.starts_with(kByteOrderMark)) {
      document_.byte_order_mark = true;
      scanner_.advance(kByteOrderMark.size());
    }
    section_ = &document_.root;
    while (true) {
      std::string_view prefix;
      if (!scanner_.blanks_comments_newlines(prefix)) return failure();
      if (scanner_.at_end()) {
        document_.trailing = std::string(prefix);
        break;
      }
      // The blank lines and comments gathered before a line travel with it as the prefix of its
      // key or header. Those after the last line became the document's trailing text above.
      bool ok = scanner_.peek() == '[' ? header(prefix) : key_value(prefix);
      if (!ok) return failure();
    }
    return std::move(document_);
  }

 private:
  // Dereferences the stored error, so it may be called only after a scanner or parser step has
  // returned false.
  std::unexpected<ParseError> failure() { return std::unexpected(*scanner_.error()); }

  // The key must carry a span, as keys read from the text do; it is dereferenced unchecked.
  bool fail_at(TomlError kind, const Key& key) {
    return scanner_.fail(kind, key.span->begin, key.span->end, key.name);
  }

  bool key_value(std::string_view prefix) {
    // The key buffer is reused line after line; only dotted keys keep a copy.
    std::vector<Key>& keys = keys_;
    // All parts but the last name tables below the section.
    if (!scanner_.key_path(keys, prefix, kMaxDepth - section_depth_ + 1)) return false;
    if (scanner_.peek() != '=') return scanner_.fail_here(TomlError::ExpectedEquals);
    scanner_.advance(1);

    // For a.b.c = 1 the walk goes from the section to a and then b, creating them as needed, and c
    // is left as the leaf. It has to finish before the parts are moved into dotted_prefix below.
    Table* target = section_;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      target = dotted_child(*target, keys[i]);
      if (!target) return false;
    }
    Key& leaf = keys.back();
    // Checked here because the append below is given the key as new. It also catches a dotted
    // table of that name, as in a.b = 1 followed by a = 2.
    if (target->contains(leaf.name)) return fail_at(TomlError::DuplicateKey, leaf);
    std::vector<Key> dotted_prefix;
    if (keys.size() > 1)
      dotted_prefix.assign(std::make_move_iterator(keys.begin()),
                           std::make_move_iterator(keys.end() - 1));
    // The value is parsed straight into its entry: a failure discards the
    // whole document, so a half-filled entry is never seen.
    Entry& entry =
        target->append(Entry{std::move(leaf), Item(Value::boolean(false)), std::move(dotted_prefix),
                             scanner_.next_position(), std::nullopt});
    Value& value = *entry.item.as_value();
    // Nesting inside the value counts on from here: in section [x.y], the value of a.b = [] starts
    // at depth 2 + 1 = 3.
    scanner_.set_depth(section_depth_ + entry.dotted_prefix.size());
    std::string_view value_prefix = scanner_.blanks();
    if (!scanner_.value(value)) return false;
    std::string_view tail;
    std::string_view newline;
    if (!scanner_.line_tail(tail) || !scanner_.newline_or_end(newline)) return false;
    value.decor().prefix.emplace(value_prefix);
    value.decor().suffix.emplace(tail);
    entry.newline.emplace(newline);
    return true;
  }

  // The table a dotted key's part names, made when new. Only tables made by
  // dotted keys (or named so far only by deeper headers) may be extended.
  Table* dotted_child(Table& table, const Key& key) {
    Entry* existing = table.entry(key.name);
    if (!existing) {
      // The table's own key is stored without decoration; the blanks written around this part stay
      // with the line, in its entry's dotted_prefix.
      Key stored = key;
      stored.decor.clear();
      return table.insert(std::move(stored), Item(Table(TableKind::Dotted))).as_table();
    }
    Table* child = existing->item.as_table();
    // After [a.b.c] and then [a], the line b.x = 1 turns the implicit b into a dotted table. A
    // later [a.b] is then refused.
    if (child && child->kind == TableKind::Implicit) child->kind = TableKind::Dotted;
    if (child && child->kind == TableKind::Dotted) return child;
    const Value* value = existing->item.as_value();
    // A child that gets this far was opened by its own header, hence DuplicateTable. Plain values
    // and arrays of tables both end up as DuplicateKey.
    TomlError kind = value && value->as_inline_table() ? TomlError::ExtendInlineTable
                     : child                           ? TomlError::DuplicateTable
                                                       : TomlError::DuplicateKey;
    fail_at(kind, key);
    return nullptr;
  }

  bool header(std::string_view prefix) {
    // Taken before the brackets are skipped, so the span covers them: [a.b] at offset 10 gives 10
    // to 15.
    size_t begin = scanner_.pos();
    bool array = scanner_.peek_at(1) == '[';
    scanner_.advance(array ? 2 : 1);
    // A local list, unlike keys_, because the table takes it over at the end.
    std::vector<Key> keys;
    if (!scanner_.key_path(keys, scanner_.blanks(), kMaxDepth)) return false;
    if (scanner_.peek() != ']') return scanner_.fail_here(TomlError::InvalidHeader);
    scanner_.advance(1);
    if (array) {
      if (scanner_.peek() != ']') return scanner_.fail_here(TomlError::InvalidHeader);
      scanner_.advance(1);
    }
    Span span{begin, scanner_.pos()};
    std::string_view tail;
    std::string_view newline;
    // The header line is read to its end before the tree is touched, so its syntax errors come
    // ahead of duplicate errors.
    if (!scanner_.line_tail(tail) || !scanner_.newline_or_end(newline)) return false;

    Table* parent = &document_.root;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      parent = header_parent(*parent, keys[i]);
      if (!parent) return false;
    }
    Table* table = array ? array_element(*parent, keys.back()) : named_table(*parent, keys.back());
    if (!table) return false;
    // Marks an implicit table as defined, which makes a second header of the same name fail in
    // named_table().
    table->kind = TableKind::Header;
    table->decor.prefix = std::string(prefix);
    table->decor.suffix = std::string(tail);
    table->header_keys = std::move(keys);
    table->header_newline = std::string(newline);
    table->header_span = span;
    // Headers and body lines draw from the same counter, so positions record their common order in
    // the text.
    table->position = scanner_.next_position();
    section_ = table;
    section_depth_ = table->header_keys.size();
    return true;
  }

  // A table a header's path walks through: any table, or the last element
  // of an array of tables; made as an implicit table when new.
  Table* header_parent(Table& table, const Key& key) {
    Entry* existing = table.entry(key.name);
    if (!existing) return new_entry(table, key, Item(Table(TableKind::Implicit))).as_table();
    if (Table* child = existing->item.as_table()) return child;
    // The list cannot be empty, since array_element() adds an element as soon as it creates one.
    // After two [[a]] headers, [a.b] therefore lands in the second element.
    if (ArrayOfTables* tables = existing->item.as_array_of_tables()) return &tables->tables.back();
    const Value* value = existing->item.as_value();
    fail_at(value->as_inline_table() ? TomlError::ExtendInlineTable : TomlError::DuplicateKey, key);
    return nullptr;
  }

  // A header may open a new table or one that is still implicit: [a.b] followed by [a] is
  // accepted, [a] followed by [a] is not.
  Table* named_table(Table& parent, const Key& key) {
    Entry* existing = parent.entry(key.name);
    if (!existing) return new_entry(parent, key, Item(Table(TableKind::Header))).as_table();
    Table* table = existing->item.as_table();
    if (table && table->kind == TableKind::Implicit) return table;
    if (table && table->kind == TableKind::Dotted) {
      fail_at(TomlError::ExtendDottedTable, key);
      return nullptr;
    }
    fail_at(table || existing->item.as_array_of_tables() ? TomlError::DuplicateTable
                                                         : TomlError::DuplicateKey,
            key);
    return nullptr;
  }

  Table* array_element(Table& parent, const Key& key) {
    Entry* existing = parent.entry(key.name);
    if (!existing) {
      ArrayOfTables* tables = new_entry(parent, key, Item(ArrayOfTables{})).as_array_of_tables();
      return &tables->tables.emplace_back(TableKind::Header);
    }
    // Growing the list may move earlier elements, and section_ may point into one of them.
    // header() sets section_ anew before the next body line uses it.
    if (ArrayOfTables* tables = existing->item.as_array_of_tables())
      return &tables->tables.emplace_back(TableKind::Header);
    fail_at(existing->item.as_value() ? TomlError::ExtendStaticArray : TomlError::DuplicateTable,
            key);
    return nullptr;
  }

  // Works on a copy of the key, because header() still needs the original, with its decoration,
  // for header_keys.
  static Item& new_entry(Table& table, const Key& key, Item item) {
    Key stored = key;
    stored.decor.clear();
    return table.insert(std::move(stored), std::move(item));
  }

  Scanner scanner_;
  std::vector<Key> keys_;
  Document document_;
  // Points into document_. Body lines add entries only to this table and the tables below it, so
  // the table itself stays in place until the next header.
  Table* section_ = nullptr;
  // Levels from the root to `section_`: its header's parts.
  size_t section_depth_ = 0;
};

}  // namespace

std::expected<Document, ParseError> parse(std::string_view text) {
  return DocumentParser(text).run();
}

// Reads a single value with nothing but blanks around it. Anything after those blanks fails as an
// unexpected character, and offsets in errors count from the start of `text`.
std::expected<Value, ParseError> parse_value(std::string_view text) {
  size_t bad = detail::first_invalid_utf8(text);
  if (bad != std::string_view::npos)
    return std::unexpected(ParseError{TomlError::InvalidUtf8, Span{bad, bad + 1}, {}});
  Scanner scanner(text);
  std::string_view prefix = scanner.blanks();
  Value value = Value::boolean(false);
  if (!scanner.value(value)) return std::unexpected(*scanner.error());
  std::string_view suffix = scanner.blanks();
  if (!scanner.at_end()) {
    scanner.fail_here(TomlError::UnexpectedCharacter);
    return std::unexpected(*scanner.error());
  }
  value.decor().prefix = std::string(prefix);
  value.decor().suffix = std::string(suffix);
  return value;
}

}  // namespace marlinth::toml
