#pragma once
// Reading a packed row (see packed_row.hpp) where it lies, cell by cell, for
// callers that want its text rather than its cells: each cell reads as
// unpack_row would have expanded it into `cols` cells, but only in the fields
// text needs (character, width class, zero-width characters) and those that
// decide whether a blank cell still carries something (link, underline
// colour). Nothing is allocated unless the row has zero-width characters.
//
// Columns [0, stored()) come from the packed bytes, in order; the rest of the
// `cols` columns are default blanks (`Cell{}`), which the reader does not
// visit.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vt/engine/cell.hpp"
#include "vt/engine/packed_row_format.hpp"

namespace marlinth::vt::engine {

// One cell as text sees it.
struct PackedCell {
  char32_t ch = U' ';
  CellWidth width = CellWidth::Normal;
  uint16_t link = 0;
  Color underline = Color::none();
  // Empty when the cell has none.
  std::u32string_view zero_width;
};

class PackedRowReader {
 public:
  // `packed` must outlive the reader.
  PackedRowReader(std::string_view packed, std::size_t cols);

  bool wrapped() const { return wrapped_; }
  // Columns read from the packed bytes: the used length, cut at `cols`.
  std::size_t stored() const { return stored_; }
  // The column of the next cell; stored() once every cell was read.
  std::size_t column() const { return column_; }
  bool done() const { return column_ >= stored_; }

  // The link and underline colour of the next cell (shared by every cell
  // that take_ascii() returns next).
  uint16_t link() const { return look_.link; }
  Color underline() const { return look_.underline; }

  // The next cells while each holds one ASCII character of its own (no
  // zero-width characters, no half of a wide character) and they share one
  // look, as their bytes, read past. Empty when the next cell is another
  // kind.
  std::string_view take_ascii();
  // The next cell, read past. Only while !done().
  PackedCell take_cell();

 private:
  struct Look {
    uint16_t link = 0;
    Color underline = Color::none();
  };
  struct ZeroWidthMark {
    std::size_t column;
    std::u32string chars;
  };

  // Makes the run holding the next cell current.
  void enter_run();
  void read_zero_width(packed_format::ByteReader lists);
  std::size_t next_zero_width_column() const {
    return next_mark_ < marks_.size() ? marks_[next_mark_].column : stored_;
  }

  packed_format::ByteReader runs_{};
  packed_format::ByteReader text_{};
  std::size_t cols_ = 0;
  std::size_t stored_ = 0;
  std::size_t used_ = 0;
  std::size_t column_ = 0;
  std::size_t run_left_ = 0;
  Look look_;
  // A wide character whose right half `cols` cuts off reads as a default
  // blank, as unpack_row leaves it; stored_ when none is.
  std::size_t cut_wide_ = 0;
  std::vector<ZeroWidthMark> marks_;  // by column
  std::size_t next_mark_ = 0;
  bool wrapped_ = false;
};

// Only the wrap flag of a packed row.
bool packed_row_wrapped(std::string_view packed);

}  // namespace marlinth::vt::engine
