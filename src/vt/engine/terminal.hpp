#pragma once
// The terminal-state engine: program output in, screen state out.
//
// A `Terminal` plays bytes into two grids (normal with scrollback, alternate
// without), keeps the cursor, modes, colour overrides, hyperlinks and kitty
// keyboard flags, and reports titles, bells, clipboard use and answers to the
// program through its `Listener`, synchronously and in order.
//
// Coordinates (see coordinates.hpp and grid.hpp): a cell is a `RowIndex` and
// a `ColumnIndex` from 0, the screen's size a `RowCount` and a `ColumnCount`;
// lines are a `ScreenLine` (0 the screen's top row, negative lines in the
// scrollback) or an `AbsoluteLine`. `rows()` and `cols()` are at least 1; the
// cursor is always inside the screen.
//
// Synchronized updates (mode 2026): while one is open, fed bytes are held,
// not played; they are played when the program ends the update, when the
// owner calls `end_synchronized_update` (after `synchronized_update_deadline`
// has passed), or in part whenever 2 MiB are held (nothing is lost).
//
// The escape-sequence parser is `Parser` (parser.hpp); another consumer of the
// same output can run its own `Parser` over the same bytes and will agree
// with the engine on where each sequence ends.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vt/engine/cell.hpp"
#include "vt/engine/charsets.hpp"
#include "vt/engine/coordinates.hpp"
#include "vt/engine/cursor_style.hpp"
#include "vt/engine/events.hpp"
#include "vt/engine/grid.hpp"
#include "vt/engine/modes.hpp"
#include "vt/engine/parser.hpp"
#include "vt/engine/terminal_options.hpp"

namespace marlinth::vt::engine {

namespace detail {
struct State;
class EngineHandler;
}  // namespace detail

// Bytes a synchronized update may hold before they are played anyway.
inline constexpr std::size_t kSyncBufferLimit = 2u << 20;
// How long a synchronized update may stay open before its owner ends it.
inline constexpr std::chrono::milliseconds kSyncTimeout{150};

struct CursorPosition {
  RowIndex row;
  ColumnIndex col;
  // The last write reached the right edge: the next character wraps first.
  bool pending_wrap = false;
};

// The scroll region (rows [top, bottom)) and margins (columns [left, right]).
struct ScrollRegion {
  RowIndex top;
  RowIndex bottom;
  ColumnIndex left;
  ColumnIndex right;
};

// The cursor with the pen and character sets new text gets, as the owner
// saves them around cells it writes itself (images at the cursor). Apart
// from the program's own saved cursor (DECSC), which stays as it was.
struct OwnerCursor {
  CursorPosition position;
  Cell pen;
  Charsets charsets;
};

struct HyperlinkRef {
  std::string_view id;  // empty when the program gave none
  std::string_view uri;
};

class Terminal {
 public:
  using Clock = std::chrono::steady_clock;

  // `listener` may be null (events are then dropped) and must outlive the
  // terminal.
  Terminal(RowCount rows, ColumnCount cols, TerminalOptions options = {},
           Listener* listener = nullptr);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // --- Output from the program.
  void feed(std::span<const uint8_t> bytes);
  void feed(std::string_view bytes);

  bool synchronized_update_active() const { return sync_active_; }
  // In ground, with no partial character and no synchronized update holding
  // bytes: a whole string fed now is read from its first byte as that string.
  bool at_rest() const { return !sync_active_ && parser_.idle(); }
  std::optional<Clock::time_point> synchronized_update_deadline() const { return sync_deadline_; }
  // Plays what the open synchronized update holds and closes it.
  void end_synchronized_update();

  // --- Size. Reflows the normal grid; rows and cols below 1 count as 1.
  RowCount rows() const;
  ColumnCount cols() const;
  void resize(RowCount rows, ColumnCount cols);

  // --- Grids and lines.
  const Grid& grid() const;  // the active one
  const Grid& normal_grid() const;
  const Grid& alternate_grid() const;
  bool alternate_screen() const;
  // Absolute number of the active grid's top screen row.
  AbsoluteLine top_line() const { return grid().top_line(); }
  // Scrollback lines the active grid keeps.
  std::size_t history() const { return grid().history(); }
  // A line of the active grid (see grid.hpp); false when not kept.
  bool read_line(ScreenLine line, Row& out) const { return grid().read_line(line, out); }

  // --- Cursor and pen.
  CursorPosition cursor() const;
  // The cursor as cursor reports give it: one-based, in origin mode counted
  // from the scroll region's top and the left margin; no pending wrap.
  CursorPosition reported_cursor() const;
  // Where the cursor is on the normal screen: the cursor itself, or, while
  // the alternate screen is shown, where it was when that screen came.
  GridPoint normal_cursor() const;
  // The style in force: the program's (DECSCUSR) or else the default.
  CursorStyle cursor_style() const;
  std::optional<CursorStyle> program_cursor_style() const;
  // The attributes and colours new text gets (for DECRQSS answers).
  const Cell& pen() const;
  // Whether the program asked that new text be protected (DECSCA), for
  // DECRQSS answers; the engine keeps no cells apart for it.
  bool character_protection() const;
  ScrollRegion scroll_region() const;
  OwnerCursor owner_cursor() const;
  // Puts the pen and character sets back, and the position when `position`
  // is Restore.
  enum class Position { Keep, Restore };
  void restore_owner_cursor(const OwnerCursor& saved, Position position);
  // Moves the cursor to a screen cell (clamped), whatever origin mode says.
  void move_cursor(RowIndex row, ColumnIndex col);

  // --- Modes.
  uint32_t modes() const;
  GraphemeMode grapheme_mode() const;
  // The owner's policy over mode 2027: the tri-state and the effective flag
  // (mode bit 23) may be set apart.
  void set_grapheme_mode(GraphemeMode mode);
  void set_grapheme_clustering(bool on);
  // While set, a full reset leaves grapheme clustering on.
  void set_command_output_running(bool on);
  uint8_t kitty_keyboard_flags() const;
  // The modifyOtherKeys level (0-2) the program chose with CSI > 4 ; n m.
  uint8_t modify_other_keys() const;

  // --- Colours, links, title.
  // The program's override of colour slot `slot` (0-268), if any.
  std::optional<Rgb> color_override(uint16_t slot) const;
  std::optional<HyperlinkRef> hyperlink(uint16_t link) const;
  // The last title the program set (empty when none).
  std::string_view title() const;

  // --- Change stamps (row.hpp). Gives every screen row of the active grid
  // that changed since it was last stamped a fresh stamp. A change to how
  // every row shows (reverse video) first unstamps every row of both grids.
  void stamp_screen_rows();

  // --- Options.
  const TerminalOptions& options() const;
  // Applies new options: the scrollback limit takes effect at once.
  void set_options(const TerminalOptions& options);

 private:
  std::size_t feed_held(std::span<const uint8_t> bytes);
  void start_synchronized_update();
  void play(std::span<const uint8_t> bytes);

  std::unique_ptr<detail::State> state_;
  std::unique_ptr<detail::EngineHandler> handler_;
  Parser parser_;
  // Synchronized updates: a parser of its own finds the update's end in the
  // held bytes, so the held bytes split where the engine's parser would.
  Parser sync_scanner_;
  std::string sync_buffer_;
  bool sync_active_ = false;
  std::optional<Clock::time_point> sync_deadline_;
  // Reverse video as it was when rows were last stamped.
  bool stamped_reverse_ = false;
};

}  // namespace marlinth::vt::engine
