/*
 * Rewrites a document tree in place through two recursions. One walks tables, swaps qualifying
 * values for tables and descends into the result; the other handles whatever stays a value and
 * does not lead back to the first, so nothing nested in a value becomes a table.
 */
#include "toml/layout.hpp"

namespace marlinth::toml {

namespace {

void lay_out_value(Value& value) {
  value.clear_decor();
  if (Array* array = value.as_array()) {
    for (Value& element : array->values) lay_out_value(element);
    bool one_per_line = array->values.size() >= 2;
    if (one_per_line) {
      static const std::string kIndent = "\n    ";
      // This must follow the recursive calls above, because each of them clears the decoration of
      // its element.
      for (Value& element : array->values) element.decor().prefix = kIndent;
    }
    array->trailing_comma = one_per_line;
    array->trailing.assign(one_per_line ? 1 : 0, '\n');
  } else if (InlineTable* table = value.as_inline_table()) {
    for (InlineEntry& entry : table->entries()) {
      entry.key.decor.clear();
      lay_out_value(entry.value);
    }
  }
}

void lay_out_table(Table& table) {
  table.decor.clear();
  for (Entry& entry : table.entries()) {
    entry.key.decor.clear();
    if (Table* child = entry.item.as_table()) {
      lay_out_table(*child);
    } else if (ArrayOfTables* tables = entry.item.as_array_of_tables()) {
      for (Table& element : tables->tables) lay_out_table(element);
    } else if (Value* value = entry.item.as_value()) {
      if (InlineTable* inline_table = value->as_inline_table();
          inline_table && !inline_table->dotted) {
        // The pointers value and inline_table refer to the item being replaced, so the new table
        // is fetched from the entry again. Dotted inline tables skip this branch and stay values.
        entry.item = to_table(std::move(*inline_table));
        lay_out_table(*entry.item.as_table());
      } else if (Array* array = value->as_array(); array && array->all_inline_tables()) {
        entry.item = *to_array_of_tables(std::move(*array));
        for (Table& element : entry.item.as_array_of_tables()->tables) lay_out_table(element);
      } else {
        lay_out_value(*value);
      }
    }
  }
}

}  // namespace

void lay_out_for_people(Document& document) {
  lay_out_table(document.root);
}

}  // namespace marlinth::toml
