#pragma once
// The session's terminal: the engine with the system's machinery around it.
//
// Program output enters through `feed`: the pre-scanner says how far the
// engine may read, the engine reads that far, then marks are placed, requests
// answered and engine events drained into a `FeedOutput`, in the order the
// program's sequences arrived. While a command's output is watched for image
// files (from its output-start mark), the output goes to the image-file
// receiver first, which may hold it and give it back later, in order.
// Everything else is a query or command from the session (snapshots, input
// encoding, resize, clear, appearance, clipboard).
//
// Lines are absolute: per grid, the lines that have left the top of its
// screen plus the screen row. One thread at a time uses the object; the only
// lock is the event queue's, shared with the engine's listener.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/term_size.hpp"
#include "core/palette.hpp"
#include "core/screen.hpp"
#include "core/screen_update.hpp"
#include "vt/copy.hpp"
#include "vt/engine/terminal.hpp"
#include "vt/feed_output.hpp"
#include "vt/images/image_file_receiver.hpp"
#include "vt/images/image_store.hpp"
#include "vt/images/inline_file.hpp"
#include "vt/images/kitty_graphics.hpp"
#include "vt/input_events.hpp"
#include "vt/request.hpp"
#include "vt/scanner.hpp"
#include "vt/search.hpp"
#include "vt/terminal_options.hpp"
#include "vt/text.hpp"
#include "vt/triggers.hpp"

namespace marlinth::vt {

namespace detail {
class EventQueue;
}

// A place in the text carried through a resize.
using Anchor = Point;

// A stored image's size and its pixels, shared with the store.
struct ImagePixels {
  uint32_t width = 0;
  uint32_t height = 0;
  images::SharedPixels pixels;
};

// Where the cursor ends after an image placed at it.
enum class CursorPolicy : uint8_t {
  Below = 0,    // below the image, at its start column
  Right = 1,    // on the image's last row, right of it
  Stay = 2,     // where it was
  TopLeft = 3,  // the image starts at the screen's top-left cell; the cursor stays
};

// Clipboard reads waiting for a client's answer; older ones are pushed out.
inline constexpr std::size_t kPendingClipboardReads = 8;

class VtTerminal {
 public:
  using Clock = std::chrono::steady_clock;

  VtTerminal(base::TermSize size, TerminalOptions options);
  ~VtTerminal();
  VtTerminal(VtTerminal&&) noexcept;
  VtTerminal& operator=(VtTerminal&&) noexcept;

  // --- Program output.
  void feed(std::span<const uint8_t> bytes, FeedOutput& out);
  void feed(std::string_view bytes, FeedOutput& out);
  // As `feed`, but stops after the step that brings `out.placed_marks` to
  // `mark_limit` marks, so that a caller can take a flood of marks in
  // batches. Returns the bytes of `bytes` fed. Bytes the image-file receiver
  // gave back (`releasing()`) are fed first; each call gets on by at least
  // one step when either waits, whatever `out` already holds.
  std::size_t feed_until_marks(std::span<const uint8_t> bytes, FeedOutput& out,
                               std::size_t mark_limit);
  // Output the image-file receiver gave back waits to be fed: only after a
  // `feed_until_marks` or `image_file_timeout` that stopped at its limit.
  bool releasing() const { return released_.has_value(); }
  // Ends a synchronized update whose deadline passed and drains the events.
  void tick(FeedOutput& out);
  std::optional<Clock::time_point> tick_deadline() const;

  // --- Input for the program.
  std::string key(const KeyEvent& event) const;
  std::string mouse_report(const MouseEvent& event) const;
  std::string paste(std::string_view text) const;

  // --- Size and content.
  // Anchors are moved with their text where it still exists.
  void resize(base::TermSize size, std::span<Anchor> anchors);
  // Erases the scrollback and everything above `line` (or the cursor line).
  void clear(std::optional<uint64_t> line, FeedOutput& out);

  // --- Snapshots.
  core::Screen snapshot() const { return snapshot_at(0); }
  core::Screen snapshot_at(uint32_t offset) const;
  core::Screen snapshot_lines(std::span<const uint64_t> lines, uint32_t history,
                              uint32_t scroll_offset, std::vector<core::LineRange> folded) const;
  // The live screen as `snapshot()` gives it with `added_modes` set (flags
  // its owner keeps), each row with its change stamp. Only rows changed since
  // the last call are drawn again; the rest are taken from that call's
  // screen, wherever they moved.
  core::ScreenRef live_snapshot(uint32_t added_modes);

  // --- Text and search.
  // Scrollback and screen text; the scrollback's text is built here, on
  // demand, for the lines that entered it since the last call.
  TextLines text_lines();
  // The part of `text_lines()` a reader of lines [first, end) needs that
  // looks up to `above` logical lines back (see TextCache::snapshot): a scan
  // of a command's new lines costs those lines, not the whole scrollback.
  TextLines text_lines(uint64_t first, uint64_t end, std::size_t above);
  // The same as a change to what its reader holds (see TextCache::update).
  TextUpdate text_update(uint64_t first, uint64_t end, std::size_t above, HeldLines& held);
  // Depends on its arguments only: runs on any thread.
  static SearchResult search(const TextLines& lines, const SearchQuery& query);

  // The selection from the live grid, coloured with `palette()`.
  CopyResult copy_text(const Selection& selection) const;
  // Only the text of `copy_text`, for callers that need no HTML.
  std::string copy_plain_text(const Selection& selection) const;

  // --- Triggers: scanning starts at the cursor line, so text already on
  // the screen is not matched. An empty list turns them off.
  void set_triggers(std::span<const config::Trigger> triggers);
  const Triggers& triggers() const { return triggers_; }

  // --- Appearance.
  // The theme with the program's colour overrides applied.
  core::Palette palette() const;
  // Returns a colour-scheme report for the program when it asked for them and
  // the background changed between dark and light.
  std::string set_appearance(const core::Palette& palette, uint8_t cursor_shape,
                             std::optional<uint64_t> scrollback);
  void set_cursor_setting(bool blinking);

  // --- Clipboard and status queries.
  // The OSC 52 reply for the read `id`; nothing when no such read waits.
  std::optional<std::string> answer_clipboard(uint32_t id, std::string_view text);
  void expect_echoed_queries(uint32_t count);

  // --- Images.
  // The placements for clients, sorted by z and then image key.
  std::vector<images::ImagePlacement> placements() const { return images_.sorted_placements(); }
  // Nothing when no stored image has the key (it was evicted or deleted).
  std::optional<ImagePixels> image_pixels(uint64_t key) const;
  // Shows a width × height RGBA image at the cursor as a cell image: the
  // store gets it and the grid gets placeholder cells (at most 297 rows,
  // and only the columns left of the right edge) naming it. Nothing happens
  // when the image would pass the store's limit on its own.
  void place_image(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                   CursorPolicy policy);
  const images::ImageStore& images() const { return images_; }
  images::ImageStore& images() { return images_; }

  // --- Image files a command writes to the terminal unchanged.
  // Whether an output-start mark starts watching the output for them (on
  // when made); off also ends a watch at once.
  void set_image_files(bool on);
  bool watching_files() const { return watching_files_; }
  // When the file held now is to be given up: kHeldFileTimeout after its
  // last bytes came; nothing when none is held.
  std::optional<Clock::time_point> image_file_deadline() const;
  // Gives the held file up: its bytes are fed as ordinary output, up to
  // `mark_limit` marks in `out` (the rest waits, see `releasing`).
  void image_file_timeout(FeedOutput& out,
                          std::size_t mark_limit = std::numeric_limits<std::size_t>::max());

  // --- State for the session.
  const engine::Terminal& engine() const { return *engine_; }
  const std::optional<std::string>& title() const { return title_; }
  base::TermSize size() const { return size_; }
  // The highest screen-top line a clear has reached.
  uint64_t cleared_top() const { return cleared_top_; }

 private:
  struct ClipboardRead {
    uint32_t id = 0;
    std::function<std::string(std::string_view)> answer;
  };

  // Output the image-file receiver gave back, from `from` on.
  struct Released {
    std::vector<uint8_t> bytes;
    std::size_t from = 0;
    std::span<const uint8_t> rest() const { return std::span(bytes).subspan(from); }
  };
  // One turn of the file watch over `bytes`: how many it took, and what
  // the receiver gave back to be fed before anything after them.
  struct InterceptStep {
    std::size_t consumed = 0;
    std::optional<Released> released;
  };
  InterceptStep intercept(std::span<const uint8_t> bytes, FeedOutput& out);
  // Shows a whole file at the cursor; the bytes to feed after it.
  std::optional<Released> show_output_file(images::receiver::Complete file);
  void follow_mark_for_files(const core::Mark& mark);
  void run_triggers(std::size_t first_new_mark, FeedOutput& out);
  // Normal placements whose rows all left the kept scrollback go.
  void drop_scrolled_placements();
  void feed_step(std::span<const uint8_t> bytes, FeedOutput& out, std::size_t& consumed);
  void place_mark(core::Mark&& mark, FeedOutput& out);
  void drain_events(FeedOutput& out);
  void answer_request(Request request, FeedOutput& out);
  void answer_clear(ClearKind kind, FeedOutput& out);
  // OSC 1337 File=, MultipartFile=, FilePart= and FileEnd.
  void answer_inline_file(request::InlineFile& request);
  void show_inline_file(images::ReceivedFile file);
  // A kitty graphics command (the APC string, its "G" included).
  void answer_kitty_graphics(std::string_view bytes, FeedOutput& out);
  void apply_engine_options();
  engine::Rgb slot_color(uint16_t slot) const;
  uint64_t cursor_line() const;
  // The absolute line of `cursor`, a position on the active grid.
  uint64_t line_of(const engine::CursorPosition& cursor) const;

  std::unique_ptr<detail::EventQueue> events_;  // outlives the engine that reports to it
  engine::TerminalOptions engine_options_;
  std::unique_ptr<engine::Terminal> engine_;
  Scanner scanner_;
  core::Palette palette_;
  TextCache text_cache_;
  Triggers triggers_;
  images::ImageStore images_;
  images::InlineFileTransfer inline_files_;
  images::KittyGraphics kitty_;
  images::ImageFileReceiver file_receiver_;
  std::optional<Released> released_;
  bool watching_files_ = false;
  bool image_files_ = true;
  std::deque<ClipboardRead> clipboard_reads_;
  uint32_t next_clipboard_id_ = 1;
  std::optional<std::string> title_;
  base::TermSize size_;
  uint64_t top_before_step_ = 0;
  uint64_t cleared_top_ = 0;
  core::ScreenRef last_live_;  // what `live_snapshot` gave last
  bool grapheme_forced_ = false;
  engine::GraphemeMode saved_grapheme_mode_ = engine::GraphemeMode::Untouched;
};

}  // namespace marlinth::vt
