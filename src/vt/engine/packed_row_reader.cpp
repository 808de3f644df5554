#include "vt/engine/packed_row_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vt/engine/row.hpp"

namespace marlinth::vt::engine {

using packed_format::ByteReader;

PackedRowReader::PackedRowReader(std::string_view packed, std::size_t cols) {
  const auto* begin = reinterpret_cast<const unsigned char*>(packed.data());
  ByteReader r{begin, begin + packed.size()};
  const uint8_t row_flags = r.byte();
  wrapped_ = row_flags & packed_format::kRowWrapped;
  used_ = r.varint();
  cols_ = cols;
  stored_ = std::min(used_, cols);
  runs_ = r;
  // The text follows the runs: step over them as unpack_row reads them.
  for (std::size_t i = 0; i < used_ && r.p < r.end;) {
    const std::size_t len = r.varint();
    const uint8_t mask = r.byte();
    if (mask & packed_format::kHasFg) r.color();
    if (mask & packed_format::kHasBg) r.color();
    if (mask & packed_format::kHasUnderline) r.color();
    if (mask & packed_format::kHasFlags) r.u16();
    if (mask & packed_format::kHasLink) r.u16();
    i += std::min(len, used_ - i);
  }
  text_ = r;
  cut_wide_ = stored_;
  if (used_ > cols && cols > 0) {
    ByteReader past = text_;
    for (std::size_t k = 0; k < cols; ++k) past.skip_utf8();
    if (past.utf8() == static_cast<char32_t>(packed_format::kSpacerByte)) cut_wide_ = cols - 1;
  }
  if (row_flags & packed_format::kRowZeroWidth) {
    ByteReader lists = text_;
    for (std::size_t k = 0; k < used_; ++k) lists.skip_utf8();
    read_zero_width(lists);
    // A cell past the used length can only carry zero-width characters when
    // the row was cut short; it still reads as unpack_row leaves it.
    if (!marks_.empty()) stored_ = std::max(stored_, marks_.back().column + 1);
  }
}

void PackedRowReader::read_zero_width(ByteReader lists) {
  const std::size_t count = lists.varint();
  for (std::size_t k = 0; k < count && lists.p < lists.end; ++k) {
    const std::size_t col = lists.varint();
    const std::size_t len = lists.varint();
    std::u32string chars;
    for (std::size_t m = 0; m < len && lists.p < lists.end; ++m) chars.push_back(lists.utf8());
    if (col >= cols_ || col == cut_wide_) continue;
    // A later list for the same cell replaces the earlier one, as it would
    // in a row.
    std::erase_if(marks_, [col](const ZeroWidthMark& m) { return m.column == col; });
    if (chars.empty()) continue;
    if (chars.size() > kMaxZeroWidthPerCell) chars.resize(kMaxZeroWidthPerCell);
    marks_.push_back(ZeroWidthMark{col, std::move(chars)});
  }
  std::ranges::sort(marks_, {}, &ZeroWidthMark::column);
}

void PackedRowReader::enter_run() {
  // Cells past the runs (a cut string) keep a default cell's look.
  look_ = Look{};
  run_left_ = used_;
  while (runs_.p < runs_.end) {
    const std::size_t len = runs_.varint();
    const uint8_t mask = runs_.byte();
    if (mask & packed_format::kHasFg) runs_.color();
    if (mask & packed_format::kHasBg) runs_.color();
    if (mask & packed_format::kHasUnderline) look_.underline = runs_.color();
    if (mask & packed_format::kHasFlags) runs_.u16();
    if (mask & packed_format::kHasLink) look_.link = runs_.u16();
    if (len > 0) {
      run_left_ = len;
      return;
    }
    look_ = Look{};
  }
}

std::string_view PackedRowReader::take_ascii() {
  if (column_ >= used_ || column_ >= stored_) return {};
  if (run_left_ == 0) enter_run();
  const std::size_t limit =
      std::min({stored_, used_, column_ + run_left_, next_zero_width_column(), cut_wide_});
  const auto* const first = text_.p;
  const auto room = static_cast<std::size_t>(text_.end - first);
  const std::size_t n = std::min(limit - std::min(limit, column_), room);
  std::size_t k = 0;
  // Eight bytes per test while none is a marker (below 2) or part of a
  // longer character (high bit): with every high bit clear, a byte below 2
  // is the one whose subtraction borrows into its high bit.
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  for (; k + 8 <= n; k += 8) {
    uint64_t word;
    std::memcpy(&word, first + k, sizeof word);
    if (((word | ((word - 2 * kOnes) & ~word)) & kHighBits) != 0) break;
  }
  for (; k < n; ++k) {
    const unsigned char b = first[k];
    if (b >= 0x80 || b <= static_cast<unsigned char>(packed_format::kLeadingSpacerByte)) break;
  }
  column_ += k;
  run_left_ -= k;
  text_.p += k;
  return {reinterpret_cast<const char*>(first), k};
}

PackedCell PackedRowReader::take_cell() {
  const std::size_t col = column_++;
  PackedCell cell;
  if (col >= used_) {
    if (col == next_zero_width_column()) cell.zero_width = marks_[next_mark_++].chars;
    return cell;
  }
  if (run_left_ == 0) enter_run();
  --run_left_;
  const char32_t ch = text_.utf8();
  if (col == cut_wide_) return cell;
  cell.link = look_.link;
  cell.underline = look_.underline;
  // A cell is the left half of a wide character when the next one is its
  // right half, whatever it holds itself.
  const bool next_is_spacer = col + 1 < cols_ && col + 1 < used_ && text_.p < text_.end &&
                              *text_.p == static_cast<unsigned char>(packed_format::kSpacerByte);
  if (ch == static_cast<char32_t>(packed_format::kSpacerByte)) {
    cell.width = CellWidth::Spacer;
  } else if (ch == static_cast<char32_t>(packed_format::kLeadingSpacerByte)) {
    cell.width = CellWidth::LeadingSpacer;
  } else {
    cell.ch = ch;
  }
  if (next_is_spacer) cell.width = CellWidth::Wide;
  if (col == next_zero_width_column()) cell.zero_width = marks_[next_mark_++].chars;
  return cell;
}

bool packed_row_wrapped(std::string_view packed) {
  return !packed.empty() && (static_cast<uint8_t>(packed.front()) & packed_format::kRowWrapped);
}

}  // namespace marlinth::vt::engine
