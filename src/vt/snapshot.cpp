#include "vt/snapshot.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

namespace {

// The snapshot copies the engine's attribute bits as they are: each must sit
// where core's cells keep the same attribute.
namespace engine_attr = engine::cell_flag;
static_assert(engine_attr::kBold == core::attr::kBold);
static_assert(engine_attr::kDim == core::attr::kDim);
static_assert(engine_attr::kItalic == core::attr::kItalic);
static_assert(engine_attr::kUnderline == core::attr::kUnderline);
static_assert(engine_attr::kDoubleUnderline == core::attr::kDoubleUnderline);
static_assert(engine_attr::kCurlyUnderline == core::attr::kCurlyUnderline);
static_assert(engine_attr::kDottedUnderline == core::attr::kDottedUnderline);
static_assert(engine_attr::kDashedUnderline == core::attr::kDashedUnderline);
static_assert(engine_attr::kInverse == core::attr::kInverse);
static_assert(engine_attr::kHidden == core::attr::kHidden);
static_assert(engine_attr::kStrike == core::attr::kStrikeout);
// `cell_from_engine` copies every bit under the mask, so a bit added to it on the engine's side
// alone would reach snapshots with no agreed meaning.
static_assert(engine_attr::kAttributeMask ==
              (core::attr::kBold | core::attr::kDim | core::attr::kItalic | core::attr::kUnderline |
               core::attr::kDoubleUnderline | core::attr::kCurlyUnderline |
               core::attr::kDottedUnderline | core::attr::kDashedUnderline | core::attr::kInverse |
               core::attr::kHidden | core::attr::kStrikeout));

// Lines further back than this are not addressed by a view.
constexpr uint32_t kMaxViewOffset = 2147483647;

core::Row convert_row(const engine::Row& row, const engine::Terminal& terminal) {
  core::Row out;
  out.cells.reserve(row.size());
  for (std::size_t c = 0; c < row.size(); ++c)
    out.cells.push_back(cell_from_engine(row, c, terminal));
  out.wrapped = row.wrapped();
  return out;
}

// Stands in for a line the engine cannot give, so that a view still has one row for each line
// asked for.
core::Row blank_row(uint16_t cols) {
  core::Row row;
  row.cells.assign(cols, core::Cell{});
  return row;
}

// Reverse video of the whole screen (DECSCNM) trades the default colours:
// text in the default foreground shows in the default background and the
// other way round; colours the program chose stay.
void swap_default_colors(core::Row& row) {
  // The two tests must exclude each other: with a second plain `if`, a foreground just turned into
  // background would be turned straight back.
  const auto swapped = [](core::CellColor& c) {
    if (c.kind == core::ColorKind::Foreground) {
      c = core::CellColor::background();
    } else if (c.kind == core::ColorKind::Background) {
      c = core::CellColor::foreground();
    }
  };
  for (auto& cell : row.cells) {
    swapped(cell.fg);
    swapped(cell.bg);
  }
}

bool screen_reversed(const engine::Terminal& terminal) {
  return (terminal.modes() & engine::mode::kReverseVideo) != 0;
}

// Meant to run once, over freshly converted rows: a second pass would undo the first.
void apply_screen_reverse(const engine::Terminal& terminal, core::Screen& s) {
  if (!screen_reversed(terminal)) return;
  for (auto& row : s.rows) swap_default_colors(row);
}

// Clamps where a bare cast would wrap: 70000 gives 65535, not 4464, and -1 gives 0, not 65535.
uint16_t saturate16(int64_t v) {
  return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

}  // namespace

// A named slot below 256 becomes the same palette colour as an `Indexed` one. Unmatched slots and
// kind `None` fall back to the default foreground, so a caller for whom `None` means something
// else must test for it first, as `cell_from_engine` does for the underline.
core::CellColor color_from_engine(engine::Color color) {
  switch (color.kind()) {
    case engine::ColorKind::Named: {
      const uint16_t slot = color.slot_number();
      if (slot < 256) return core::CellColor::indexed(static_cast<uint8_t>(slot));
      switch (slot) {
        case engine::slot::kForeground:
          return core::CellColor::foreground();
        case engine::slot::kBackground:
          return core::CellColor::background();
        case engine::slot::kCursor:
          return core::CellColor::of(core::ColorKind::CursorColor);
        case engine::slot::kBrightForeground:
          return core::CellColor::of(core::ColorKind::BrightForeground);
        case engine::slot::kDimForeground:
          return core::CellColor::of(core::ColorKind::DimForeground);
        default:
          // Slot `kDimBase + 3`, for example, gives dim colour 3.
          if (slot >= engine::slot::kDimBase && slot < engine::slot::kDimBase + 8) {
            return core::CellColor::dim_indexed(
                static_cast<uint8_t>(slot - engine::slot::kDimBase));
          }
          return core::CellColor::foreground();
      }
    }
    case engine::ColorKind::Indexed:
      return core::CellColor::indexed(color.index());
    case engine::ColorKind::Rgb: {
      const auto c = color.rgb_value();
      return core::CellColor::rgb(c.r, c.g, c.b);
    }
    case engine::ColorKind::None:
      return core::CellColor::foreground();
  }
  return core::CellColor::foreground();
}

// The cell alone is not enough: its zero-width characters are read through the row, and its link
// number is looked up in the terminal. `col` is not checked here; `convert_row` keeps it below
// `row.size()`.
core::Cell cell_from_engine(const engine::Row& row, std::size_t col,
                            const engine::Terminal& terminal) {
  const engine::Cell& e = row[col];
  core::Cell c;
  c.ch = e.ch;
  c.fg = color_from_engine(e.fg);
  c.bg = color_from_engine(e.bg);
  // Without this test a cell with no underline colour would get the default foreground, as if the
  // program had chosen it.
  if (e.underline.kind() != engine::ColorKind::None)
    c.underline_color = color_from_engine(e.underline);
  // Engine attribute bits 0-10 are the snapshot's bits 0-10.
  c.attrs = e.flags & engine::cell_flag::kAttributeMask;
  // The cast carries the number over, so both width enums must give the same number to the same
  // width.
  c.width = static_cast<core::CellWidth>(e.width());
  const auto zero_width = e.has_zero_width() ? row.zero_width(col) : std::u32string_view{};
  const auto link = e.link != 0 ? terminal.hyperlink(e.link) : std::nullopt;
  // A link number for which the terminal returns nothing counts as no link. The link's strings are
  // copied, so the snapshot does not lean on the engine's storage for them.
  if (!zero_width.empty() || link) {
    core::CellExtra extra;
    extra.zero_width.assign(zero_width.begin(), zero_width.end());
    if (link) extra.link = core::Hyperlink{std::string(link->id), std::string(link->uri)};
    c.extra = std::move(extra);
  }
  return c;
}

// Engine bits that are not in the table are dropped. Reverse video and cursor visibility are among
// them: they reach a snapshot as swapped colours and as `cursor.visible`. The kitty flags land in
// bits 16-20, so a flags value of 5 becomes 0x50000, and no mapped mode may use those bits.
uint32_t screen_modes(uint32_t m) {
  namespace em = engine::mode;
  namespace sm = core::mode;
  static constexpr std::array<std::pair<uint32_t, uint32_t>, 16> kMap{{
      {em::kAlternateScreen, sm::kAlternateScreen},
      {em::kAppCursor, sm::kAppCursorKeys},
      {em::kAppKeypad, sm::kAppKeypad},
      {em::kBracketedPaste, sm::kBracketedPaste},
      {em::kFocusReports, sm::kFocusReports},
      {em::kAlternateScroll, sm::kAlternateScroll},
      {em::kMouseClick, sm::kMouseClick},
      {em::kMouseDrag, sm::kMouseDrag},
      {em::kMouseMotion, sm::kMouseMotion},
      {em::kSgrMouse, sm::kMouseSgr},
      {em::kUtf8Mouse, sm::kMouseUtf8},
      {em::kLineWrap, sm::kAutoWrap},
      {em::kOrigin, sm::kOrigin},
      {em::kInsert, sm::kInsert},
      {em::kLineFeedNewLine, sm::kNewLine},
      {em::kUrgencyHints, sm::kUrgencyHints},
  }};
  uint32_t out = 0;
  for (const auto& [from, to] : kMap) {
    if (m & from) out |= to;
  }
  // The five kitty keyboard flags keep their order.
  out |= ((m & em::kKittyMask) >> em::kKittyShift) << 16;
  return out;
}

namespace {

// The fields every kind of view fills the same way.
core::Screen common_fields(const engine::Terminal& terminal, base::TermSize size,
                           const std::optional<std::string>& title, bool& cursor_shown) {
  // Rows, history, top line, scroll offset and the cursor's row are left to the caller, which also
  // has to join `cursor_shown` with whether that row is in view.
  core::Screen s;
  for (uint16_t slot = 0; slot < engine::slot::kCount; ++slot) {
    const auto over = terminal.color_override(slot);
    if (!over) continue;
    core::CellColor kind;
    // An override is listed under the colour kind that cells of its slot get, so the two can be
    // matched: slot 5 as indexed 5, slot `kDimBase + 2` as dim 2.
    if (slot < 256) {
      kind = core::CellColor::indexed(static_cast<uint8_t>(slot));
    } else if (slot >= engine::slot::kDimBase && slot < engine::slot::kDimBase + 8) {
      kind = core::CellColor::dim_indexed(static_cast<uint8_t>(slot - engine::slot::kDimBase));
    } else {
      kind = color_from_engine(engine::Color::named(slot));
    }
    s.colors.push_back({kind, over->r, over->g, over->b});
  }
  const auto style = terminal.cursor_style();
  switch (style.shape) {
    case engine::CursorShape::Underline:
      s.cursor.shape = core::CursorShape::Underline;
      break;
    case engine::CursorShape::Beam:
      s.cursor.shape = core::CursorShape::Beam;
      break;
    case engine::CursorShape::HollowBlock:
      s.cursor.shape = core::CursorShape::HollowBlock;
      break;
    // A hidden cursor gets the block shape too; `cursor_shown` is what hides it.
    default:
      s.cursor.shape = core::CursorShape::Block;
      break;
  }
  s.cursor.blinking = style.blinking;
  s.cursor.col = saturate16(terminal.cursor().col.value);
  cursor_shown =
      (terminal.modes() & engine::mode::kShowCursor) && style.shape != engine::CursorShape::Hidden;
  s.modes = screen_modes(terminal.modes());
  s.size = size;
  s.title = title;
  return s;
}

// The cursor's screen line; one outside 0-65535 counts as 0.
int64_t cursor_screen_line(const engine::Terminal& terminal) {
  const int row = terminal.cursor().row.value;
  return row < 0 || row > 65535 ? 0 : row;
}

}  // namespace

core::Screen VtTerminal::snapshot_at(uint32_t offset) const {
  bool shown = false;
  core::Screen s = common_fields(*engine_, size_, title_, shown);
  const std::size_t history = engine_->history();
  s.history = static_cast<uint32_t>(std::min<std::size_t>(history, UINT32_MAX));
  // An offset past the oldest line stops there: 500 with 120 lines of history gives 120. The
  // result is below 2^31, so narrowing it loses nothing.
  const uint32_t effective =
      std::min({static_cast<std::size_t>(offset), history, std::size_t{kMaxViewOffset}}) &
      UINT32_MAX;
  const int rows = engine_->rows().value;
  s.rows.reserve(static_cast<std::size_t>(rows));
  // Shared by all scrollback reads: `convert_row` copies out of it, so the next read may overwrite
  // it.
  engine::Row buffer;
  for (int i = 0; i < rows; ++i) {
    const int64_t line = int64_t{i} - effective;
    if (line >= 0) {
      s.rows.push_back(convert_row(engine_->grid().row(static_cast<int>(line)), *engine_));
    } else if (engine_->read_line(engine::ScreenLine{line}, buffer)) {
      s.rows.push_back(convert_row(buffer, *engine_));
    } else {
      s.rows.push_back(blank_row(static_cast<uint16_t>(engine_->cols().value)));
    }
  }
  apply_screen_reverse(*engine_, s);
  const uint64_t top = engine_->top_line().value;
  // The inner `min` keeps the unsigned subtraction from wrapping below zero.
  s.top_line = top - std::min<uint64_t>(top, effective);
  s.scroll_offset = effective;
  const int64_t cursor_row = std::min<int64_t>(effective + cursor_screen_line(*engine_), 65535);
  s.cursor.row = static_cast<uint16_t>(cursor_row);
  s.cursor.visible = shown && cursor_row < size_.rows;
  return s;
}

namespace {

// Where the row stamped `stamp` was in `screen`, looking first at `hint`
// (rows usually keep their order, moved together by scrolling).
std::optional<std::size_t> find_stamp(const core::SharedScreen& screen, uint64_t stamp,
                                      std::size_t hint) {
  const auto& stamps = screen.row_stamps;
  // The hint may lie one past the last stamp, hence the bounds check.
  if (hint < stamps.size() && stamps[hint] == stamp) return hint;
  const auto found = std::ranges::find(stamps, stamp);
  if (found == stamps.end()) return std::nullopt;
  return static_cast<std::size_t>(found - stamps.begin());
}

}  // namespace

// The result stays in `last_live_`, and the next call copies rows and stamps from it, so it must
// not be changed once returned.
core::ScreenRef VtTerminal::live_snapshot(uint32_t added_modes) {
  // Has to come before any stamp is read: a changed row is recognised by its new stamp.
  engine_->stamp_screen_rows();
  auto next = std::make_shared<core::SharedScreen>();
  bool shown = false;
  core::Screen& s = next->screen;
  s = common_fields(*engine_, size_, title_, shown);
  // These bits are in the snapshot's numbering, so they are added after the engine's modes were
  // converted.
  s.modes |= added_modes;
  s.history = static_cast<uint32_t>(std::min<std::size_t>(engine_->history(), UINT32_MAX));
  const auto rows = static_cast<std::size_t>(engine_->rows().value);
  s.rows.reserve(rows);
  next->row_stamps.reserve(rows);
  const bool reversed = screen_reversed(*engine_);
  // Stamps handed out since the last call are above all it saw: a row
  // changed since is never looked for.
  const uint64_t newest =
      last_live_ && !last_live_->row_stamps.empty() ? std::ranges::max(last_live_->row_stamps) : 0;
  std::size_t hint = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const engine::Row& row = engine_->grid().row(static_cast<int>(i));
    const uint64_t stamp = row.stamp();
    // `last_live_` is null on the first call. `newest` is then 0, and stamps above 0 keep the
    // search from touching it.
    const auto before = stamp <= newest ? find_stamp(*last_live_, stamp, hint) : std::nullopt;
    if (before) {
      s.rows.push_back(last_live_->screen.rows[*before]);
      // After a scroll by two lines, row 0 is found at old index 2 by the full search; the hint is
      // then 3, and unchanged rows after it match at first look.
      hint = *before + 1;
    } else {
      s.rows.push_back(convert_row(row, *engine_));
      // Done per converted row, not over the whole screen at the end: a copied row may already
      // hold swapped colours.
      if (reversed) swap_default_colors(s.rows.back());
    }
    // Pushed for copied and converted rows alike, since an index into the stamps is also used as
    // an index into the rows.
    next->row_stamps.push_back(stamp);
  }
  s.top_line = engine_->top_line().value;
  const int64_t cursor_row = std::min<int64_t>(cursor_screen_line(*engine_), 65535);
  s.cursor.row = static_cast<uint16_t>(cursor_row);
  s.cursor.visible = shown && cursor_row < size_.rows;
  last_live_ = next;
  return next;
}

// The view has one row per entry of `lines`, whatever the screen's height. `history`,
// `scroll_offset` and `folded` are stored as given, without being checked against the lines.
core::Screen VtTerminal::snapshot_lines(std::span<const uint64_t> lines, uint32_t history,
                                        uint32_t scroll_offset,
                                        std::vector<core::LineRange> folded) const {
  bool shown = false;
  core::Screen s = common_fields(*engine_, size_, title_, shown);
  const uint64_t top = engine_->top_line().value;
  const auto kept = static_cast<int64_t>(engine_->history());
  const int rows = engine_->rows().value;
  const core::Row blank = blank_row(static_cast<uint16_t>(engine_->cols().value));
  engine::Row buffer;
  s.rows.reserve(lines.size());
  for (const uint64_t abs : lines) {
    const int64_t capped =
        static_cast<int64_t>(std::min<uint64_t>(abs, std::numeric_limits<int64_t>::max()));
    const int64_t line = capped - static_cast<int64_t>(std::min<uint64_t>(top, INT64_MAX));
    // With 100 lines of history and 24 rows, lines -100 to 23 pass. Testing this first also keeps
    // the cast to `int` below in range.
    if (line < -kept || line >= rows) {
      s.rows.push_back(blank);
    } else if (line >= 0) {
      s.rows.push_back(convert_row(engine_->grid().row(static_cast<int>(line)), *engine_));
    } else if (engine_->read_line(engine::ScreenLine{line}, buffer)) {
      s.rows.push_back(convert_row(buffer, *engine_));
    } else {
      s.rows.push_back(blank);
    }
  }
  apply_screen_reverse(*engine_, s);
  // The lines need not be consecutive, so row i is not always `top_line` + i. An empty list has no
  // front and takes the live top instead.
  s.top_line = lines.empty() ? top : lines.front();
  s.history = history;
  s.scroll_offset = scroll_offset;
  s.hidden = std::move(folded);
  const int64_t screen_line = cursor_screen_line(*engine_);
  const uint64_t cursor_abs = top + static_cast<uint64_t>(screen_line);
  const auto it = std::ranges::find(lines, cursor_abs);
  if (it != lines.end()) {
    s.cursor.row = saturate16(it - lines.begin());
    s.cursor.visible = shown;
  } else {
    // The cursor's line is not in the view: its live screen row is still reported, but not shown.
    s.cursor.row = static_cast<uint16_t>(screen_line);
    s.cursor.visible = false;
  }
  return s;
}

}  // namespace marlinth::vt
