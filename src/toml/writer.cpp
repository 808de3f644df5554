// Writing a document: sections (the root and every table with a header) in
// written order, each followed by its body lines in written order.
#include "toml/writer.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace marlinth::toml {

namespace {

using Path = std::vector<const std::string*>;

// Points into the document being written, both for the table and for the names in `path`, so the
// document must not change until writing ends.
struct Section {
  const Table* table;
  Path path;
  bool array_element;
  uint64_t position;
  size_t order = 0;  // visiting order, which breaks ties between positions
};

template <typename EntryT>
struct Leaf {
  const EntryT* entry;
  Path prefix;
  uint64_t position;
  size_t order = 0;
};

// Sorts by written position, keeping visiting order among equals (a stable
// sort, without std::stable_sort's deprecated temporary buffer).
template <typename Part>
void sort_by_position(std::vector<Part>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) parts[i].order = i;
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    return a.position != b.position ? a.position < b.position : a.order < b.order;
  });
}

// An implicit table gets a header once it holds lines of its own (after an edit).
bool has_body(const Table& table) {
  // Lines come from values and from dotted tables. After "[a.b]" alone, a is implicit and gets no
  // "[a]"; once x = 1 is added to a it needs one, or x would not be written.
  for (const Entry& entry : table.entries()) {
    if (entry.item.as_value()) return true;
    const Table* child = entry.item.as_table();
    if (child && child->kind == TableKind::Dotted) return true;
  }
  return false;
}

void collect_sections(const Table& table, Path& path, bool array_element, bool root, uint64_t& last,
                      std::vector<Section>& out) {
  if (root || array_element || table.kind == TableKind::Header ||
      (table.kind == TableKind::Implicit && has_body(table))) {
    // A table without a position follows every header visited before it.
    uint64_t position = root ? 0 : table.position.value_or(last);
    // `last` carries the largest position so far through the recursion. After tables at 1 and 5, a
    // new one gets 5 and follows by visiting order, while a table written at 6 still comes later.
    last = std::max(last, position);
    out.push_back(Section{&table, path, array_element, position});
  }
  for (const Entry& entry : table.entries()) {
    path.push_back(&entry.key.name);
    if (const Table* child = entry.item.as_table()) {
      // A child table is visited even when it makes no section itself, since tables with headers
      // may lie below it and need its name in their path.
      collect_sections(*child, path, false, false, last, out);
    } else if (const ArrayOfTables* tables = entry.item.as_array_of_tables()) {
      // The elements share one path and become separate "[[...]]" sections; an empty array of
      // tables leaves nothing in the output.
      for (const Table& element : tables->tables)
        collect_sections(element, path, true, false, last, out);
    }
    path.pop_back();
  }
}

// Leaves without a position are given the body's largest after collection
// (see place_unwritten), so an added line follows every written line.
constexpr uint64_t kUnwritten = UINT64_MAX;

// Walks into dotted tables, whose values are lines of this body. Other tables and arrays of tables
// are passed over, because collect_sections handles them.
void collect_leaves(const Table& table, Path& prefix, uint64_t& max,
                    std::vector<Leaf<Entry>>& out) {
  for (const Entry& entry : table.entries()) {
    if (entry.item.as_value()) {
      uint64_t position = entry.position.value_or(kUnwritten);
      if (entry.position) max = std::max(max, position);
      out.push_back(Leaf<Entry>{&entry, prefix, position});
    } else if (const Table* child = entry.item.as_table();
               child && child->kind == TableKind::Dotted) {
      prefix.push_back(&entry.key.name);
      collect_leaves(*child, prefix, max, out);
      prefix.pop_back();
    }
  }
}

// A dotted table is replaced by its leaves, while a braced inline table is a single leaf, written
// by its own inline_table() call. `max` takes only written positions; with kUnwritten in it, max +
// 1 would wrap to 0.
void collect_inline_leaves(const InlineTable& table, Path& prefix, uint64_t& max,
                           std::vector<Leaf<InlineEntry>>& out) {
  for (const InlineEntry& entry : table.entries()) {
    const InlineTable* child = entry.value.as_inline_table();
    if (child && child->dotted) {
      prefix.push_back(&entry.key.name);
      collect_inline_leaves(*child, prefix, max, out);
      prefix.pop_back();
    } else {
      uint64_t position = entry.position.value_or(kUnwritten);
      if (entry.position) max = std::max(max, position);
      out.push_back(Leaf<InlineEntry>{&entry, prefix, position});
    }
  }
}

template <typename EntryT>
void sort_leaves(std::vector<Leaf<EntryT>>& leaves, uint64_t max) {
  // With written positions 0 and 2, an added leaf gets 3; several added ones tie there and keep
  // insertion order.
  for (auto& leaf : leaves)
    if (leaf.position == kUnwritten) leaf.position = max + 1;
  sort_by_position(leaves);
}

// Compares decoded names only, so quoting and spacing do not matter. On false the callers spell
// the path from the current table names.
bool same_path(const std::vector<Key>& keys, const Path& path) {
  if (keys.size() != path.size()) return false;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].name != *path[i]) return false;
  return true;
}

class Writer {
 public:
  explicit Writer(std::string_view line_ending) : line_ending_(line_ending) {}

  std::string& out() { return out_; }

  void document(const Document& document) {
    if (document.byte_order_mark) {
      out_ += "\xEF\xBB\xBF";
      // Moves past the three bytes of the mark, so that a first header still counts as the start
      // of the text and gets no line break before it.
      text_begin_ = out_.size();
    }
    std::vector<Section> sections;
    Path path;
    uint64_t last = 0;
    collect_sections(document.root, path, false, true, last, sections);
    sort_by_position(sections);
    for (const Section& section : sections) {
      // The root has position 0 and is visited first, so it sorts ahead of every header; written
      // later, its lines would fall under another table.
      if (section.table != &document.root) header(section);
      body(*section.table);
    }
    out_ += document.trailing;
  }

  void value(const Value& value) {
    // Arrays and inline tables are tried before repr, as their text comes from their parts and
    // must show edits there. The value's own decoration is left to the caller.
    if (const Array* array = value.as_array()) {
      this->array(*array);
    } else if (const InlineTable* table = value.as_inline_table()) {
      inline_table(*table);
    } else if (value.repr()) {
      out_ += *value.repr();
    } else {
      scalar(value);
    }
  }

 private:
  void decor(const std::optional<std::string>& text, std::string_view fallback) {
    // A set but empty text counts as written and adds nothing; only an unset one takes the
    // fallback.
    if (text) {
      out_ += *text;
    } else {
      out_ += fallback;
    }
  }

  void key(const Key& key) { out_ += key.repr ? *key.repr : format_key(key.name); }

  void ensure_line_start() {
    // Needed when the text so far ends without a line break, as a file's last line may, and
    // another line now follows. Testing for the line feed covers "\r\n" as well.
    if (out_.size() > text_begin_ && out_.back() != '\n') out_ += line_ending_;
  }

  void header(const Section& section) {
    const Table& table = *section.table;
    ensure_line_start();
    // The text already stands at a line start here, so the fallback line ending yields one empty
    // line above an added header.
    decor(table.decor.prefix, out_.size() == text_begin_ ? "" : line_ending_);
    out_ += section.array_element ? "[[" : "[";
    // The written keys are used only while they name the current path. If they say "[ a . b ]" and
    // a is now called x, the header becomes "[x.b]".
    if (same_path(table.header_keys, section.path)) {
      for (size_t i = 0; i < table.header_keys.size(); ++i) {
        const Key& part = table.header_keys[i];
        if (i > 0) out_ += '.';
        decor(part.decor.prefix, "");
        key(part);
        decor(part.decor.suffix, "");
      }
    } else {
      for (size_t i = 0; i < section.path.size(); ++i) {
        if (i > 0) out_ += '.';
        out_ += format_key(*section.path[i]);
      }
    }
    out_ += section.array_element ? "]]" : "]";
    decor(table.decor.suffix, "");
    decor(table.header_newline, line_ending_);
  }

  // The keys of a leaf line: its written dotted prefix while it still names
  // the leaf's tables, else the tables' names.
  template <typename EntryT>
  void key_path(const EntryT& entry, const Path& prefix, std::string_view first_prefix) {
    // first_prefix goes to whichever key comes first: with unset decoration, { a.b = 1 } gets a
    // blank before a and none before b.
    if (same_path(entry.dotted_prefix, prefix)) {
      for (size_t i = 0; i < entry.dotted_prefix.size(); ++i) {
        const Key& part = entry.dotted_prefix[i];
        decor(part.decor.prefix, i == 0 ? first_prefix : "");
        key(part);
        decor(part.decor.suffix, "");
        out_ += '.';
      }
    } else {
      for (size_t i = 0; i < prefix.size(); ++i) {
        if (i == 0) out_ += first_prefix;
        out_ += format_key(*prefix[i]);
        out_ += '.';
      }
    }
    decor(entry.key.decor.prefix, prefix.empty() ? first_prefix : "");
    key(entry.key);
    decor(entry.key.decor.suffix, " ");
    out_ += '=';
  }

  void body(const Table& table) {
    std::vector<Leaf<Entry>> leaves;
    Path prefix;
    uint64_t max = 0;
    collect_leaves(table, prefix, max, leaves);
    sort_leaves(leaves, max);
    for (const Leaf<Entry>& leaf : leaves) {
      ensure_line_start();
      key_path(*leaf.entry, leaf.prefix, "");
      const Value& v = *leaf.entry->item.as_value();
      decor(v.decor().prefix, " ");
      value(v);
      decor(v.decor().suffix, "");
      decor(leaf.entry->newline, line_ending_);
    }
  }

  void array(const Array& array) {
    out_ += '[';
    for (size_t i = 0; i < array.values.size(); ++i) {
      const Value& element = array.values[i];
      decor(element.decor().prefix, i == 0 ? "" : " ");
      value(element);
      decor(element.decor().suffix, "");
      // The comma follows the suffix, so a comment between an element and its comma keeps its
      // place. With no elements the loop does not run and trailing_comma has no effect.
      if (i + 1 < array.values.size() || array.trailing_comma) out_ += ',';
    }
    out_ += array.trailing;
    out_ += ']';
  }

  void inline_table(const InlineTable& table) {
    std::vector<Leaf<InlineEntry>> leaves;
    Path prefix;
    uint64_t max = 0;
    collect_inline_leaves(table, prefix, max, leaves);
    sort_leaves(leaves, max);
    out_ += '{';
    for (size_t i = 0; i < leaves.size(); ++i) {
      const InlineEntry& entry = *leaves[i].entry;
      key_path(entry, leaves[i].prefix, " ");
      decor(entry.value.decor().prefix, " ");
      value(entry.value);
      decor(entry.value.decor().suffix, "");
      // Counts leaves, not entries: { a.b = 1, a.c = 2 } has one entry, a, but two leaves with a
      // comma between them.
      if (i + 1 < leaves.size() || table.trailing_comma) out_ += ',';
    }
    decor(table.trailing, leaves.empty() ? "" : " ");
    out_ += '}';
  }

  void scalar(const Value& value) {
    switch (value.kind()) {
      case ValueKind::String:
        out_ += format_string(*value.as_string());
        return;
      case ValueKind::Integer:
        out_ += format_integer(*value.as_integer());
        return;
      case ValueKind::Float:
        out_ += format_float(*value.as_float());
        return;
      case ValueKind::Boolean:
        out_ += *value.as_boolean() ? "true" : "false";
        return;
      case ValueKind::DateTime:
        out_ += value.as_date_time()->to_string();
        return;
      case ValueKind::Array:
      case ValueKind::InlineTable:
        return;  // written by value()
    }
  }

  std::string_view line_ending_;
  std::string out_;
  // Where the text proper starts, after a byte-order mark.
  size_t text_begin_ = 0;
};

[[nodiscard]] base::Status check_key(const Key& key) {
  if (base::is_valid_utf8(key.name)) return {};
  return std::unexpected(base::Error(TomlError::NotRepresentable).because("key is not UTF-8"));
}

[[nodiscard]] base::Status check_value(const Value& value) {
  if (const std::string* text = value.as_string(); text && !base::is_valid_utf8(*text))
    return std::unexpected(base::Error(TomlError::NotRepresentable).because("string is not UTF-8"));
  if (const Array* array = value.as_array())
    for (const Value& element : array->values)
      if (auto status = check_value(element); !status) return status;
  // Dotted tables are entries too, so their keys are covered here; a dotted_prefix is written only
  // when its names equal theirs.
  if (const InlineTable* table = value.as_inline_table())
    for (const InlineEntry& entry : table->entries()) {
      if (auto status = check_key(entry.key); !status) return status;
      if (auto status = check_value(entry.value); !status) return status;
    }
  return {};
}

}  // namespace

std::string to_string(const Document& document) {
  Writer writer(document.line_ending);
  writer.document(document);
  // Moved out of the writer, which ends here, to spare a copy of the whole text.
  return std::move(writer.out());
}

std::string to_string(const Value& value) {
  // value() reaches no code that uses the line ending, so the one given here does not affect the
  // result.
  Writer writer("\n");
  writer.value(value);
  return std::move(writer.out());
}

// Goes down through child tables, dotted ones included, and through arrays of tables, and passes
// the first failure up unchanged. to_string does not call it, so checking before writing is up to
// the caller.
base::Status check_representable(const Table& table) {
  for (const Entry& entry : table.entries()) {
    if (auto status = check_key(entry.key); !status) return status;
    if (const Value* value = entry.item.as_value()) {
      if (auto status = check_value(*value); !status) return status;
    } else if (const Table* child = entry.item.as_table()) {
      if (auto status = check_representable(*child); !status) return status;
    } else if (const ArrayOfTables* tables = entry.item.as_array_of_tables()) {
      for (const Table& element : tables->tables)
        if (auto status = check_representable(element); !status) return status;
    }
  }
  return {};
}

}  // namespace marlinth::toml
