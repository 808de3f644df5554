// Carrying out the requests the pre-scanner leaves pending.

#include <fmt/format.h>

#include <algorithm>

#include "vt/answers.hpp"
#include "vt/show_sixel.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// DECSTR: cursor shown, replace mode, origin off, full scroll region, normal
// cursor keys and keypad, ASCII in G0 and G1 with G0 selected, attributes
// reset, saved cursor at home; then the cursor goes back where it was.
constexpr std::string_view kSoftReset =
    "\x1b[?25h\x1b[4l\x1b[?6l\x1b[r\x1b[?1l\x1b>\x1b(B\x1b)B\x0f\x1b[0m\x1b[H\x1b"
    "7";

}  // namespace

void VtTerminal::answer_request(Request request, FeedOutput& out) {
  // The engine's own answers to earlier sequences go first.
  drain_events(out);
  std::visit(
      Overloaded{
          [&](request::Checksum& r) {
            out.replies += checksum_reply({r.id, r.top, r.left, r.bottom, r.right}, *engine_);
          },
          [&](request::SoftReset&) {
            const auto cursor = engine_->cursor();
            engine_->feed(std::string(kSoftReset) + fmt::format("\x1b[{};{}H",
                                                                std::max(cursor.row.value + 1, 1),
                                                                cursor.col.value + 1));
            // The cursor goes back with its pending wrap, which the move
            // home cancelled: DECSTR leaves it, as xterm does.
            auto back = engine_->owner_cursor();
            back.position.pending_wrap = cursor.pending_wrap;
            engine_->restore_owner_cursor(back, engine::Terminal::Position::Restore);
          },
          [&](request::StatusString& r) { out.replies += status_string_reply(r.bytes, *engine_); },
          [&](request::CapabilityQuery& r) { out.replies += capability_reply(r.bytes); },
          [&](request::ColorSchemeQuery&) {
            out.replies += color_scheme_reply(palette_.background);
          },
          [&](request::CursorReport&) { out.replies += cursor_report_reply(*engine_); },
          [&](request::Clear& r) { answer_clear(r.kind, out); },
          [&](request::GraphicsAttributes& r) {
            out.replies += graphics_attributes_reply(r.values, size_);
          },
          [&](request::StatusQuery& r) {
            out.replies += r.end == QueryEnd::Bell ? "\x1b]7501;?\x07" : "\x1b]7501;?\x1b\\";
            ++out.status_answers;
          },
          [&](request::InlineFile& r) { answer_inline_file(r); },
          [&](request::Sixel& r) { show_sixel(*this, r); },
          [&](request::KittyGraphics& r) { answer_kitty_graphics(r.bytes, out); },
          // Each use of the alternate screen starts without the images a
          // program left there last time.
          [&](request::AlternateScreen&) { images_.remove_screen_placements(true); },
      },
      request);
}

void VtTerminal::answer_clear(ClearKind kind, FeedOutput& out) {
  const uint64_t top = engine_->top_line().value;
  const uint64_t rows = static_cast<uint64_t>(engine_->rows().value);
  const bool alternate = engine_->alternate_screen();
  // Images drawn through placeholder cells go with their cells; those drawn
  // at a grid position go with the screen they were placed on.
  images_.remove_screen_placements(alternate);
  switch (kind) {
    case ClearKind::Reset:
      out.cleared_lines.push_back({0, top + rows});
      break;
    case ClearKind::Scrollback:
      if (!alternate) out.cleared_lines.push_back({0, top});
      break;
    case ClearKind::Screen:
      if (!alternate) out.cleared_lines.push_back({std::min(top, top_before_step_), top + rows});
      break;
  }
  cleared_top_ = std::max(cleared_top_, top);
  // Erased lines are never scanned for triggers, even if not yet reached.
  if (!alternate) triggers_.skip_to(top);
}

}  // namespace marlinth::vt
