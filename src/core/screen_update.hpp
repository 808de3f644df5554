#pragma once
// Screen updates: what a client is sent instead of whole screens.
//
// An update is complete (every row, no `base`) or builds on the update
// numbered `base`: the client moves its rows up by `scroll` (down when
// negative), then replaces the rows listed. `screen_update` builds one from a
// consumer's `UpdateState`; `apply_update` is the consumer's side, and checks
// what it is given, since updates arrive from the wire.
//
// Screens are shared, never copied per consumer: one taken in a turn serves
// every client's update and the replay ring (`SharedUpdates`), and each
// consumer keeps a reference to the last one it got.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/term_size.hpp"
#include "core/screen.hpp"

namespace marlinth::core {

struct RowUpdate {
  uint16_t index = 0;
  std::vector<Cell> cells;
  bool wrapped = false;
  friend bool operator==(const RowUpdate&, const RowUpdate&) = default;
};

struct ScreenUpdate {
  uint64_t number = 0;
  std::optional<uint64_t> base;  // absent: `rows` holds every row
  base::TermSize size;
  uint64_t top_line = 0;
  uint32_t history = 0;
  uint32_t scroll_offset = 0;
  int32_t scroll = 0;           // rows the previous content moved up; negative: down
  std::vector<RowUpdate> rows;  // ascending index
  ScreenCursor cursor;
  uint32_t modes = 0;
  std::optional<std::string> title;
  std::vector<ColorChange> colors;  // always complete

  friend bool operator==(const ScreenUpdate&, const ScreenUpdate&) = default;
};

// A screen as its consumers share it. `row_stamps` is empty or holds one
// change stamp per row: two rows with the same nonzero stamp are equal, so
// finding what changed never compares them. Stamps come from the terminal's
// rows (vt/engine/row.hpp); 0 promises nothing.
struct SharedScreen {
  Screen screen;
  std::vector<uint64_t> row_stamps;
};
using ScreenRef = std::shared_ptr<const SharedScreen>;

// A screen without stamps.
ScreenRef share_screen(Screen screen);

// One consumer's memory of what it was last sent. `count` never goes back, so
// update numbers keep rising across `forget_last_screen`.
struct UpdateState {
  ScreenRef previous;
  uint64_t count = 0;
};

ScreenUpdate screen_update(UpdateState& state, const ScreenRef& next);
// The next update will be complete.
void forget_last_screen(UpdateState& state);

namespace detail {
// What an update from one screen to the next holds: the scroll of a
// changed-rows update (none: complete) and the rows sent.
struct ScreenChanges {
  std::optional<int32_t> scroll;
  std::vector<uint16_t> rows;
};
}  // namespace detail

// The updates of one screen for all its consumers: those whose last screen is
// the same one get the same rows, found once. Each update is numbered for its
// consumer, so it is what `screen_update` would have built.
// Whether an update's rows carry their cells, or only their index and wrap
// flag for a consumer that reads the cells from the shared screen itself.
enum class RowCells : bool { Copied, Left };

class SharedUpdates {
 public:
  explicit SharedUpdates(ScreenRef next) : next_(std::move(next)) {}
  const ScreenRef& screen() const { return next_; }
  ScreenUpdate update(UpdateState& state, RowCells cells = RowCells::Copied);

 private:
  ScreenRef next_;
  // By the previous screen they build on; null: complete.
  std::vector<std::pair<ScreenRef, detail::ScreenChanges>> found_;
};

struct LinePosition {
  bool visible = false;
  uint16_t row = 0;  // meaningful only when visible
};
// Where an absolute line is shown, skipping folded ranges.
LinePosition row_of_line(const Screen& screen, uint64_t line);

// Moves the rows up by `scroll` (down when negative), keeping their number;
// rows coming in are blank rows of `cols` cells.
void shift_rows(std::vector<Row>& rows, int32_t scroll, uint16_t cols);

enum class UpdateError {
  MissingBase,
  RowOutOfRange,
};
std::string_view describe(UpdateError error);

// What a consumer holds: the screen it shows and the number of the update
// that made it.
struct ShownScreen {
  Screen screen;
  uint64_t number = 0;
};

// Applies an update on top of what is shown (nothing before the first
// complete update). A changed-rows update needs `shown` to be the update
// numbered `base`; every row index must lie inside the update's size. On
// failure `shown` is left as it was.
[[nodiscard]] base::Status apply_update(std::optional<ShownScreen>& shown,
                                        const ScreenUpdate& update);

}  // namespace marlinth::core
