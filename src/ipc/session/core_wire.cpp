/*
 * Turns the core model's records into wire bytes and back, with encoding and decoding kept as
 * exact mirrors since the bytes carry no field names. Plain records are described by a tuple of
 * member pointers, and one macro turns each tuple into an encode and decode pair. Colours have a
 * payload that depends on their kind, so they are written by hand, as are cells, which call the
 * colour and extras codecs for their parts. Decoding stops at the first error and hands that error
 * up unchanged.
 */
#include "ipc/session/core_wire.hpp"

#include <tuple>

namespace marlinth::ipc::codec {

namespace {

// The colour kinds, 0 (default foreground) to 7 (RGB).
constexpr uint32_t kColorKinds = 8;

// In each of these tuples the order of the members is the order on the wire. Swapping two members
// of the same type still compiles, and both directions stay in step, but a peer built with the old
// order would read the values into the wrong fields.
constexpr auto kHyperlinkFields = std::tuple{&core::Hyperlink::id, &core::Hyperlink::uri};
constexpr auto kCellExtraFields = std::tuple{&core::CellExtra::zero_width, &core::CellExtra::link};
constexpr auto kRowFields = std::tuple{&core::Row::cells, &core::Row::wrapped};
constexpr auto kRowUpdateFields =
    std::tuple{&core::RowUpdate::index, &core::RowUpdate::cells, &core::RowUpdate::wrapped};
constexpr auto kCursorFields =
    std::tuple{&core::ScreenCursor::row, &core::ScreenCursor::col, &core::ScreenCursor::shape,
               &core::ScreenCursor::blinking, &core::ScreenCursor::visible};
constexpr auto kColorChangeFields = std::tuple{&core::ColorChange::slot, &core::ColorChange::r,
                                               &core::ColorChange::g, &core::ColorChange::b};
// Rows, cursor and colour changes are encoded through their own Wire forms, so a change to the
// bytes of a cell changes this record too.
constexpr auto kScreenUpdateFields = std::tuple{
    &core::ScreenUpdate::number,   &core::ScreenUpdate::base,    &core::ScreenUpdate::size,
    &core::ScreenUpdate::top_line, &core::ScreenUpdate::history, &core::ScreenUpdate::scroll_offset,
    &core::ScreenUpdate::scroll,   &core::ScreenUpdate::rows,    &core::ScreenUpdate::cursor,
    &core::ScreenUpdate::modes,    &core::ScreenUpdate::title,   &core::ScreenUpdate::colors};
constexpr auto kLineRangeFields = std::tuple{&core::LineRange::start, &core::LineRange::end};
constexpr auto kStatusSummaryFields = std::tuple{
    &core::StatusSummary::state, &core::StatusSummary::kind,  &core::StatusSummary::progress,
    &core::StatusSummary::app,   &core::StatusSummary::title, &core::StatusSummary::message};
constexpr auto kProgressFields =
    std::tuple{&core::ProgressReport::kind, &core::ProgressReport::percent};
// Severity: 0 error, 1 warning.
constexpr auto kProblemFields = std::tuple{via<SmallIndex<2>>(&core::Problem::sev),
                                           &core::Problem::file,
                                           &core::Problem::line,
                                           &core::Problem::col,
                                           &core::Problem::msg,
                                           &core::Problem::anchor_line};
constexpr auto kReplayInfoFields = std::tuple{
    &core::ReplayInfo::at_time,    &core::ReplayInfo::position,  &core::ReplayInfo::count,
    &core::ReplayInfo::first_time, &core::ReplayInfo::last_time, &core::ReplayInfo::previous_time,
    &core::ReplayInfo::next_time};

}  // namespace

void Wire<core::CellColor>::encode(BodyEncoder& out, const core::CellColor& color) {
  // The enumerator's numeric value is what travels, so renumbering the kinds changes the format.
  out.encode_variant(static_cast<uint32_t>(color.kind));
  switch (color.kind) {
    case core::ColorKind::Indexed:
    case core::ColorKind::DimIndexed:
      // Only p0 is sent for these kinds; whatever p1 and p2 hold is lost in a round trip.
      out.encode_u8(color.p0);
      return;
    case core::ColorKind::Rgb:
      out.encode_u8(color.p0);
      out.encode_u8(color.p1);
      out.encode_u8(color.p2);
      return;
    case core::ColorKind::Foreground:
    case core::ColorKind::Background:
    case core::ColorKind::CursorColor:
    case core::ColorKind::BrightForeground:
    case core::ColorKind::DimForeground:
      return;
  }
}

Decoded<core::CellColor> Wire<core::CellColor>::decode(BodyDecoder& in) {
  auto kind = in.decode_variant(kColorKinds);
  if (!kind) return std::unexpected(kind.error());
  // The cast relies on the bound checked above: an index of 8 or more has already been refused.
  core::CellColor color{static_cast<core::ColorKind>(*kind)};
  // Must agree with the switch in encode: kind 7 reads three bytes, 5 and 6 read one, 0 to 4 none.
  // A wrong count would make the next field start at the wrong byte.
  const int payload =
      color.kind == core::ColorKind::Rgb                                                    ? 3
      : color.kind == core::ColorKind::Indexed || color.kind == core::ColorKind::DimIndexed ? 1
                                                                                            : 0;
  uint8_t* bytes[] = {&color.p0, &color.p1, &color.p2};
  for (int i = 0; i < payload; ++i) {
    auto byte = in.decode_u8();
    if (!byte) return std::unexpected(byte.error());
    *bytes[i] = *byte;
  }
  return color;
}

// Cells are most of every update, so both directions are written out rather
// than composed: no intermediate optionals or copies per field.
void Wire<core::Cell>::encode(BodyEncoder& out, const core::Cell& cell) {
  // For a plain ASCII cell with payload-free colours this adds up to 1 (char) + 1 + 1 (colours) +
  // 1 (no underline) + 2 (attributes) + 1 (width) + 1 (no extras) = 8 bytes. An RGB foreground
  // makes it 11.
  out.encode_char(cell.ch);
  Wire<core::CellColor>::encode(out, cell.fg);
  Wire<core::CellColor>::encode(out, cell.bg);
  // The flag is read back as an optional's tag, so it has to be written even when no underline
  // colour follows.
  out.encode_bool(cell.underline_color.has_value());
  if (cell.underline_color) Wire<core::CellColor>::encode(out, *cell.underline_color);
  out.encode_u16(cell.attrs);
  out.encode_variant(static_cast<uint32_t>(cell.width));
  out.encode_bool(cell.extra.has_value());
  if (cell.extra) Wire<core::CellExtra>::encode(out, *cell.extra);
}

Decoded<core::Cell> Wire<core::Cell>::decode(BodyDecoder& in) {
  core::Cell cell;
  auto ch = in.decode_char();
  if (!ch) return std::unexpected(ch.error());
  cell.ch = *ch;
  auto fg = Wire<core::CellColor>::decode(in);
  if (!fg) return std::unexpected(fg.error());
  cell.fg = *fg;
  auto bg = Wire<core::CellColor>::decode(in);
  if (!bg) return std::unexpected(bg.error());
  cell.bg = *bg;
  // Reads the presence flag and, if set, the colour, matching the two separate steps in encode.
  auto underline = Wire<std::optional<core::CellColor>>::decode(in);
  if (!underline) return std::unexpected(underline.error());
  cell.underline_color = *underline;
  auto attrs = in.decode_u16();
  if (!attrs) return std::unexpected(attrs.error());
  cell.attrs = *attrs;
  auto width = Wire<core::CellWidth>::decode(in);
  if (!width) return std::unexpected(width.error());
  cell.width = *width;
  auto has_extra = in.decode_option_tag();
  // Two different tests: this one asks whether reading the tag failed, the next whether extras
  // follow.
  if (!has_extra) return std::unexpected(has_extra.error());
  if (*has_extra) {
    auto extra = Wire<core::CellExtra>::decode(in);
    if (!extra) return std::unexpected(extra.error());
    // Moved, so the zero-width characters and the link are not copied.
    cell.extra.emplace(std::move(*extra));
  }
  return cell;
}

// Both functions get the same field list as a template argument, so the two directions cannot
// drift apart.
#define MARLINTH_IPC_RECORD_WIRE(TYPE, FIELDS)                   \
  void Wire<TYPE>::encode(BodyEncoder& out, const TYPE& value) { \
    RecordWire<TYPE, FIELDS>::encode(out, value);                \
  }                                                              \
  Decoded<TYPE> Wire<TYPE>::decode(BodyDecoder& in) {            \
    return RecordWire<TYPE, FIELDS>::decode(in);                 \
  }
// Each line defines what the header declares for one type. The order of these lines does not
// affect the bytes; a declared type left out here would fail at link time once used.
MARLINTH_IPC_RECORD_WIRE(core::Hyperlink, kHyperlinkFields)
MARLINTH_IPC_RECORD_WIRE(core::CellExtra, kCellExtraFields)
MARLINTH_IPC_RECORD_WIRE(core::Row, kRowFields)
MARLINTH_IPC_RECORD_WIRE(core::RowUpdate, kRowUpdateFields)
MARLINTH_IPC_RECORD_WIRE(core::ScreenCursor, kCursorFields)
MARLINTH_IPC_RECORD_WIRE(core::ColorChange, kColorChangeFields)
MARLINTH_IPC_RECORD_WIRE(core::ScreenUpdate, kScreenUpdateFields)
MARLINTH_IPC_RECORD_WIRE(core::LineRange, kLineRangeFields)
MARLINTH_IPC_RECORD_WIRE(core::StatusSummary, kStatusSummaryFields)
MARLINTH_IPC_RECORD_WIRE(core::ProgressReport, kProgressFields)
MARLINTH_IPC_RECORD_WIRE(core::Problem, kProblemFields)
MARLINTH_IPC_RECORD_WIRE(core::ReplayInfo, kReplayInfoFields)
#undef MARLINTH_IPC_RECORD_WIRE

}  // namespace marlinth::ipc::codec
