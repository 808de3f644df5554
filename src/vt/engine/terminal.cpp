/*
 * Feeds program bytes through a parser whose handler turns sequences into operations on one shared
 * state, which the accessors read back. When a sequence opens a synchronized update, the handler
 * stops the parser just behind it, and later bytes pile up in a buffer while a second parser looks
 * for the update's end. Ending the update or filling the buffer plays those bytes through the
 * first parser, which goes on from where it stopped. Resizing moves the grids first and then
 * brings the cursor, tabs and margins in line with them.
 */
#include "vt/engine/terminal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "vt/engine/ops.hpp"
#include "vt/engine/state.hpp"

namespace marlinth::vt::engine {

namespace detail {

// Turns the parser's actions into operations on the state.
class EngineHandler final : public ParserHandler {
 public:
  explicit EngineHandler(State& s) : s_(s) {}

  // Set while held bytes are played, so the update's own sequences do not
  // open another one.
  bool replaying = false;

  void print_ascii(std::string_view run) override { detail::print_ascii(s_, run); }
  void print(char32_t ch) override { detail::print_char(s_, ch); }
  void print_text(std::u32string_view run) override { detail::print_text(s_, run); }
  void execute(uint8_t control) override { execute_control(s_, control); }

  Flow esc_dispatch(const Sequence& seq) override {
    s_.last_valid = false;
    if (const Op op = find_esc_op(seq)) op(s_, seq);
    return Flow::Continue;
  }

  Flow csi_dispatch(const Sequence& seq) override {
    // Redraws are mostly SGR, cursor positions and erases, in turns: called
    // directly, they cost no jump through the table, whose target changes
    // with nearly every sequence. None of them opens a synchronized update.
    if (seq.leader == 0 && seq.intermediate_count == 0) {
      if (seq.final == 'm') return direct(select_graphic_rendition, seq);
      if (seq.final == 'H') return direct(cursor_position, seq);
      if (seq.final == 'K') return direct(erase_line, seq);
      if (seq.final == 'J') return direct(erase_display, seq);
    }
    const Op op = find_csi_op(seq);
    // Only REP keeps what the last print wrote as something to repeat.
    s_.last_valid = s_.last_valid && op == repeat_last;
    // Read before the operation runs, so that only the step from closed to open stops the parser;
    // setting the mode again does not.
    const bool was_sync = s_.sync_requested;
    if (op) op(s_, seq);
    // Stop right after the sequence that opens a synchronized update, so the
    // bytes after it are held.
    return !replaying && !was_sync && s_.sync_requested ? Flow::Stop : Flow::Continue;
  }

  Flow osc_dispatch(std::string_view payload, StringEnd end) override {
    // xterm drops a string cut off by CAN or SUB.
    if (end != StringEnd::Cancelled) handle_osc(s_, payload, end);
    return Flow::Continue;
  }

 private:
  [[gnu::always_inline]] Flow direct(void (*op)(State&, const Sequence&), const Sequence& seq) {
    s_.last_valid = false;
    op(s_, seq);
    return Flow::Continue;
  }

  State& s_;
};

namespace {

// Finds the end of a synchronized update in held bytes.
class SyncEndFinder final : public ParserHandler {
 public:
  // Needed beside the byte count: an end in the very last bytes consumes as much as a scan that
  // found nothing.
  bool found = false;
  void print_ascii(std::string_view) override {}
  void print(char32_t) override {}
  void print_text(std::u32string_view) override {}
  void execute(uint8_t) override {}
  Flow csi_dispatch(const Sequence& seq) override {
    if (seq.leader != '?' || seq.final != 'l' || seq.intermediate_count != 0) return Flow::Continue;
    // The mode may stand anywhere in the list: CSI ? 25 ; 2026 l ends the update at its second
    // parameter.
    for (std::size_t i = 0; i < seq.params.size(); ++i) {
      if (seq.params.get(i) == 2026) {
        found = true;
        return Flow::Stop;
      }
    }
    return Flow::Continue;
  }
};

}  // namespace
}  // namespace detail

// The handler keeps a reference to the state, so state_ must stay declared before handler_:
// members are built in that order and destroyed in reverse.
Terminal::Terminal(RowCount rows, ColumnCount cols, TerminalOptions options, Listener* listener)
    : state_(std::make_unique<detail::State>(RowCount{std::max(rows.value, 1)},
                                             ColumnCount{std::max(cols.value, 1)}, options,
                                             listener)),
      handler_(std::make_unique<detail::EngineHandler>(*state_)) {}

Terminal::~Terminal() = default;

void Terminal::feed(std::string_view bytes) {
  feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Either parser may stop early, so each pass decides afresh where the rest goes. For A, an opening
// sequence, B, an end and C, the first pass plays A and opens, the second holds B and releases it,
// the third plays C.
void Terminal::feed(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    if (sync_active_) {
      bytes = bytes.subspan(feed_held(bytes));
      continue;
    }
    bytes = bytes.subspan(parser_.feed(bytes, *handler_));
    if (state_->sync_requested && !sync_active_) start_synchronized_update();
  }
}

void Terminal::start_synchronized_update() {
  sync_active_ = true;
  // A fresh parser will do, since the main one has just completed a sequence; both read the held
  // bytes from the same starting point.
  sync_scanner_ = Parser(ParserLimits{0, 0, 0});
  sync_buffer_.clear();
  if (!sync_deadline_) sync_deadline_ = Clock::now() + kSyncTimeout;
}

std::size_t Terminal::feed_held(std::span<const uint8_t> bytes) {
  detail::SyncEndFinder finder;
  const std::size_t room = kSyncBufferLimit - std::min(kSyncBufferLimit, sync_buffer_.size());
  // Takes no more than fits, but at least one byte so that feed gets on. With 2097142 bytes held
  // and 4096 arriving without an end, room is 10: ten are taken, the buffer is exactly full, and
  // the caller offers the other 4086 again.
  const std::size_t n = sync_scanner_.feed(
      bytes.first(std::min(bytes.size(), std::max<std::size_t>(room, 1))), finder);
  // The end sequence itself is held too, so playing the buffer runs it like any other mode reset.
  sync_buffer_.append(reinterpret_cast<const char*>(bytes.data()), n);
  if (finder.found) {
    end_synchronized_update();
  } else if (sync_buffer_.size() >= kSyncBufferLimit) {
    // Too much for one update: play what is held and keep holding.
    std::string held;
    // Swapped out before playing, which leaves an empty buffer for the bytes to come. The scanner
    // is not restarted, so an end sequence cut in two by the limit is still found.
    held.swap(sync_buffer_);
    play(std::span(reinterpret_cast<const uint8_t*>(held.data()), held.size()));
  }
  return n;
}

void Terminal::play(std::span<const uint8_t> bytes) {
  handler_->replaying = true;
  while (!bytes.empty()) bytes = bytes.subspan(parser_.feed(bytes, *handler_));
  handler_->replaying = false;
}

void Terminal::end_synchronized_update() {
  if (!sync_active_) return;
  sync_active_ = false;
  sync_deadline_.reset();
  std::string held;
  held.swap(sync_buffer_);
  play(std::span(reinterpret_cast<const uint8_t*>(held.data()), held.size()));
  // When the owner ends the update, the held bytes need not contain its end sequence, and the flag
  // may still be set. Left so, the next feed would open a new update after its first parser pass.
  state_->sync_requested = false;
}

RowCount Terminal::rows() const {
  return state_->grid().rows();
}
ColumnCount Terminal::cols() const {
  return state_->grid().cols();
}

void Terminal::resize(RowCount new_rows, ColumnCount new_cols) {
  auto& s = *state_;
  const int rows = std::max(new_rows.value, 1);
  const int cols = std::max(new_cols.value, 1);
  // An unchanged size must leave here: the code below would reset the scroll region and margins
  // the program has set.
  if (rows == s.rows() && cols == s.cols()) return;
  GridPoint normal_cursor = s.alt_active ? s.normal_cursor_on_switch : s.cursor_point();
  // The cursor saved on entering the alternate screen (1049) is where the
  // normal screen's text went: it moves with that text.
  auto& saved_normal = s.saved[0];
  // Compared before the grids resize, because that moves normal_cursor.
  const bool saved_follows = s.alt_active && saved_normal &&
                             saved_normal->cursor.row == normal_cursor.row.value &&
                             saved_normal->cursor.col == normal_cursor.col.value;
  GridPoint alt_cursor = s.alt_active ? s.cursor_point() : GridPoint{};
  s.normal.resize(RowCount{rows}, ColumnCount{cols}, Reflow::On, normal_cursor);
  s.alternate.resize(RowCount{rows}, ColumnCount{cols}, Reflow::Off, alt_cursor);
  const GridPoint now = s.alt_active ? alt_cursor : normal_cursor;
  if (s.alt_active) s.normal_cursor_on_switch = normal_cursor;
  s.cursor.row = now.row.value;
  s.cursor.col = now.col.value;
  s.cursor.pending_wrap = false;
  if (saved_follows) {
    saved_normal->cursor.row = normal_cursor.row.value;
    saved_normal->cursor.col = normal_cursor.col.value;
    saved_normal->cursor.pending_wrap = false;
  }
  // The other saved cursors do not follow text, they only stay inside: column 119 becomes 79 when
  // the screen shrinks to 80 columns.
  for (auto& saved : s.saved) {
    if (!saved) continue;
    saved->cursor.row = std::clamp(saved->cursor.row, 0, rows - 1);
    saved->cursor.col = std::clamp(saved->cursor.col, 0, cols - 1);
  }
  s.tabs.resize(cols);
  // Back to the full screen. The bottom is exclusive and the right margin inclusive: 24 rows by 80
  // columns gives a bottom of 24 and a right margin of 79.
  s.scroll_top = 0;
  s.scroll_bottom = rows;
  s.margin_left = 0;
  s.margin_right = cols - 1;
  s.last_valid = false;
}

const Grid& Terminal::grid() const {
  return state_->grid();
}
const Grid& Terminal::normal_grid() const {
  return state_->normal;
}
const Grid& Terminal::alternate_grid() const {
  return state_->alternate;
}
bool Terminal::alternate_screen() const {
  return state_->alt_active;
}

CursorPosition Terminal::cursor() const {
  // Copied whole: g++ builds a returned position's flag byte through the
  // stack, which stalls the processor at every caller.
  static_assert(offsetof(detail::Cursor, row) == offsetof(CursorPosition, row) &&
                offsetof(detail::Cursor, col) == offsetof(CursorPosition, col) &&
                offsetof(detail::Cursor, pending_wrap) == offsetof(CursorPosition, pending_wrap) &&
                sizeof(CursorPosition) <= offsetof(detail::Cursor, pen));
  CursorPosition position;
  std::memcpy(static_cast<void*>(&position), &state_->cursor, sizeof position);
  return position;
}

CursorPosition Terminal::reported_cursor() const {
  return CursorPosition{RowIndex{detail::reported_row(*state_)},
                        ColumnIndex{detail::reported_col(*state_)}, false};
}

OwnerCursor Terminal::owner_cursor() const {
  return OwnerCursor{cursor(), state_->cursor.pen, state_->cursor.charsets};
}

void Terminal::restore_owner_cursor(const OwnerCursor& saved, Position position) {
  state_->cursor.pen = saved.pen;
  state_->cursor.charsets = saved.charsets;
  if (position == Position::Restore) {
    move_cursor(saved.position.row, saved.position.col);
    // A pending wrap only makes sense in the last column. If the screen grew from 80 to 100
    // columns since the save, column 79 is no longer the edge and the flag is dropped.
    state_->cursor.pending_wrap =
        saved.position.pending_wrap && state_->cursor.col == state_->cols() - 1;
  }
}

void Terminal::move_cursor(RowIndex row, ColumnIndex col) {
  detail::move_to(*state_, row.value, col.value);
}

GridPoint Terminal::normal_cursor() const {
  const auto& s = *state_;
  return s.alt_active ? s.normal_cursor_on_switch : s.cursor_point();
}

CursorStyle Terminal::cursor_style() const {
  return state_->program_cursor.value_or(state_->options.default_cursor);
}

std::optional<CursorStyle> Terminal::program_cursor_style() const {
  return state_->program_cursor;
}
const Cell& Terminal::pen() const {
  return state_->cursor.pen;
}

bool Terminal::character_protection() const {
  return state_->cursor.protect;
}

ScrollRegion Terminal::scroll_region() const {
  return ScrollRegion{RowIndex{state_->scroll_top}, RowIndex{state_->scroll_bottom},
                      ColumnIndex{state_->margin_left}, ColumnIndex{state_->margin_right}};
}

uint32_t Terminal::modes() const {
  return state_->modes.word();
}
GraphemeMode Terminal::grapheme_mode() const {
  return state_->grapheme_mode;
}
void Terminal::set_grapheme_mode(GraphemeMode mode) {
  state_->grapheme_mode = mode;
}
void Terminal::set_grapheme_clustering(bool on) {
  // The breaker starts over only on a real change; repeating the current setting leaves its
  // progress through the text untouched.
  if (on != state_->modes.has(mode::kGraphemeClustering)) state_->breaker.reset();
  state_->modes.set(mode::kGraphemeClustering, on);
}
void Terminal::set_command_output_running(bool on) {
  state_->command_output_running = on;
}
uint8_t Terminal::kitty_keyboard_flags() const {
  return state_->kitty_flags();
}
uint8_t Terminal::modify_other_keys() const {
  return state_->modify_other_keys;
}

std::optional<Rgb> Terminal::color_override(uint16_t slot_number) const {
  if (slot_number >= slot::kCount) return std::nullopt;
  return state_->color_overrides[slot_number];
}

std::optional<HyperlinkRef> Terminal::hyperlink(uint16_t link) const {
  // Link numbers count from 1, with 0 for no link: link 1 is hyperlinks[0]. The views returned
  // point into stored text and last no longer than it does.
  if (link == 0 || link > state_->hyperlinks.size()) return std::nullopt;
  const auto& h = state_->hyperlinks[link - 1];
  return HyperlinkRef{h.id, h.uri};
}

std::string_view Terminal::title() const {
  return state_->title;
}

const TerminalOptions& Terminal::options() const {
  return state_->options;
}

void Terminal::set_options(const TerminalOptions& options) {
  state_->options = options;
  state_->normal.set_history_limit(options.scrollback);
  // Turning the option off also drops flags a program has already set; turning it on restores
  // none.
  if (!options.kitty_keyboard) {
    state_->kitty_stack = {};
    state_->sync_kitty_mode();
  }
}

}  // namespace marlinth::vt::engine
