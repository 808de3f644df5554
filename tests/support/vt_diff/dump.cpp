/*
 * Turns engine rows into UTF-8 text. Both whole-terminal dumps put row_text's result and a line
 * feed per line, then let join_trimmed cut the end; screen_text takes its rows from the grid,
 * while all_text asks read_line, which also reaches the history.
 */
#include "support/vt_diff/dump.hpp"

namespace marlinth::vt::engine::testing {
namespace {

// The lead byte tells the length and each later byte carries six bits: U+4E2D becomes E4 B8 AD.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Only the end is cut, so empty rows between written ones stay and line positions still count from
// the top.
std::string join_trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string row_text(const Row& row) {
  std::string out;
  for (std::size_t c = 0; c < row.size(); ++c) {
    const Cell& cell = row[c];
    if (cell.width() == CellWidth::Spacer || cell.width() == CellWidth::LeadingSpacer) continue;
    append_utf8(out, cell.ch);
    for (char32_t z : row.zero_width(c)) append_utf8(out, z);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string screen_text(const Terminal& t) {
  std::string out;
  for (int r = 0; r < t.rows().value; ++r) {
    out += row_text(t.grid().row(r));
    out.push_back('\n');
  }
  return join_trimmed(out);
}

std::string all_text(const Terminal& t) {
  std::string out;
  Row row;
  // History lines have negative numbers: 3 of them above 24 rows run from -3 to 23. The cast comes
  // before the minus so that the negation is signed.
  for (int64_t line = -static_cast<int64_t>(t.history()); line < t.rows().value; ++line) {
    if (!t.read_line(ScreenLine{line}, row)) continue;
    out += row_text(row);
    out.push_back('\n');
  }
  return join_trimmed(out);
}

}  // namespace marlinth::vt::engine::testing
