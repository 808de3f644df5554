#pragma once
// Printable ASCII written as cells: the bulk of what most programs print.
// Every cell of a run takes the pen's colours, flags and link (the pen's own
// character is ignored) and one character of the text; the caller has made
// sure the characters are printable ASCII and the cells are the row's to
// overwrite.

#include <cstddef>
#include <cstring>

#include "vt/engine/cell.hpp"

namespace marlinth::vt::engine {

namespace detail {
// Writes the cells of text[0, n) eight at a time where the CPU has wide
// lanes; returns how many it wrote (a multiple of eight, maybe 0).
std::size_t write_ascii_cell_blocks(Cell* out, const char* text, std::size_t n, const Cell& pen);
// Runs shorter than this are written one cell at a time: setting up the
// lanes costs about as much as the stores it saves on two blocks.
inline constexpr std::size_t kAsciiBlockRunMin = 16;
}  // namespace detail

// Writes n cells at `out` from text[0, n).
inline void write_ascii_cells(Cell* out, const char* text, std::size_t n, const Cell& pen) {
  const std::size_t done =
      n >= detail::kAsciiBlockRunMin ? detail::write_ascii_cell_blocks(out, text, n, pen) : 0;
  // A cell is a 4-byte and a 16-byte store, the pen's part held in
  // registers; two cells per step, since most runs this sees are short.
  static_assert(sizeof(Cell) == 20 && offsetof(Cell, ch) == 0);
  char tail[sizeof(Cell) - sizeof(char32_t)];
  std::memcpy(tail, reinterpret_cast<const char*>(&pen) + sizeof(char32_t), sizeof tail);
  auto* bytes = reinterpret_cast<char*>(out + done);
  const auto put = [&](char* cell, char c) {
    const char32_t ch = static_cast<unsigned char>(c);
    std::memcpy(cell, &ch, sizeof ch);
    std::memcpy(cell + sizeof ch, tail, sizeof tail);
  };
  std::size_t k = done;
  for (; k + 2 <= n; k += 2, bytes += 2 * sizeof(Cell)) {
    put(bytes, text[k]);
    put(bytes + sizeof(Cell), text[k + 1]);
  }
  if (k < n) put(bytes, text[k]);
}

}  // namespace marlinth::vt::engine
