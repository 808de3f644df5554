// The feed pipeline: scanner, engine, marks, requests and engine events, in
// the order the program's sequences arrive.

#include <algorithm>
#include <limits>
#include <type_traits>

#include "logging/log_setup.hpp"
#include "vt/event_queue.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

void VtTerminal::feed(std::string_view bytes, FeedOutput& out) {
  feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out);
}

void VtTerminal::feed(std::span<const uint8_t> bytes, FeedOutput& out) {
  feed_until_marks(bytes, out, std::numeric_limits<std::size_t>::max());
}

std::size_t VtTerminal::feed_until_marks(std::span<const uint8_t> bytes, FeedOutput& out,
                                         std::size_t mark_limit) {
  const std::size_t first_new_mark = out.placed_marks.size();
  std::size_t fed = 0;
  // At least one step, so that a caller looping until the bytes are fed
  // always gets on. Bytes the image-file receiver gave back came before
  // `bytes`, so they go first.
  for (bool first = true;
       (released_ || fed < bytes.size()) && (first || out.placed_marks.size() < mark_limit);
       first = false) {
    if (released_) {
      auto step = intercept(released_->rest(), out);
      if (step.released) {
        released_ = std::move(step.released);  // what was left is part of it
      } else if ((released_->from += step.consumed) == released_->bytes.size()) {
        released_.reset();
      }
    } else {
      auto step = intercept(bytes.subspan(fed), out);
      fed += step.consumed;
      if (step.released) released_ = std::move(step.released);
    }
  }
  run_triggers(first_new_mark, out);
  drop_scrolled_placements();
  drain_events(out);
  return fed;
}

void VtTerminal::drop_scrolled_placements() {
  if (images_.placements().empty()) return;
  const uint64_t top = engine_->top_line().value;
  const uint64_t history = engine_->history();
  images_.scroll_placements(engine_->alternate_screen(), top > history ? top - history : 0);
}

void VtTerminal::run_triggers(std::size_t first_new_mark, FeedOutput& out) {
  // With no triggers set this costs a comparison per feed: no line is read.
  // The alternate screen's lines are numbered apart and never scanned.
  const bool alternate = engine_->alternate_screen();
  if (!alternate) triggers_.follow_cursor(cursor_line());
  triggers_.track_prompts(std::span(out.placed_marks).subspan(first_new_mark));
  if (!alternate && triggers_.active()) triggers_.scan(engine_->normal_grid(), cursor_line(), out);
}

void VtTerminal::set_triggers(std::span<const config::Trigger> triggers) {
  triggers_.set(triggers, cursor_line());
}

void VtTerminal::feed_step(std::span<const uint8_t> bytes, FeedOutput& out, std::size_t& consumed) {
  consumed = scanner_.scan(bytes, &inline_files_);
  // Nothing is pending between steps, so the scanner always lets bytes pass.
  if (consumed == 0) consumed = bytes.size();
  top_before_step_ = engine_->top_line().value;
  // The engine acts on no mark's string (shell integration, folders,
  // notifications, status reports), so one that ends what the scanner let
  // through is left out when the engine would read it from rest: every
  // command block's four marks are then parsed once, by the scanner.
  const auto fed = bytes.first(consumed);
  const std::size_t mark_string = scanner_.mark_string_length();
  engine_->feed(fed.first(consumed - mark_string));
  if (mark_string > 0 && !engine_->at_rest()) engine_->feed(fed.last(mark_string));
  if (grapheme_forced_ && engine_->grapheme_mode() != engine::GraphemeMode::Set) {
    engine_->set_grapheme_mode(engine::GraphemeMode::Set);
    engine_->set_grapheme_clustering(true);
  }
  scanner_.take_mark([&](core::Mark&& mark) {
    place_mark(std::move(mark), out);
    follow_mark_for_files(out.placed_marks.back().mark);
  });
  if (auto request = scanner_.take_request()) answer_request(std::move(*request), out);
}

void VtTerminal::place_mark(core::Mark&& mark, FeedOutput& out) {
  if (const auto* prompt = std::get_if<core::mark::Prompt>(&mark); prompt && !grapheme_forced_) {
    // Grapheme clustering follows the program while a command runs and is
    // the shell's own choice at the prompt.
    if (std::holds_alternative<core::prompt_kind::OutputStart>(prompt->kind)) {
      engine_->set_command_output_running(true);
      saved_grapheme_mode_ = engine_->grapheme_mode();
      switch (saved_grapheme_mode_) {
        case engine::GraphemeMode::Set:
          engine_->set_grapheme_clustering(true);
          break;
        case engine::GraphemeMode::Reset:
          engine_->set_grapheme_clustering(false);
          break;
        case engine::GraphemeMode::Untouched:
          engine_->set_grapheme_clustering(!engine_->alternate_screen());
          break;
      }
    } else if (std::holds_alternative<core::prompt_kind::PromptStart>(prompt->kind)) {
      engine_->set_command_output_running(false);
      engine_->set_grapheme_mode(saved_grapheme_mode_);
      engine_->set_grapheme_clustering(saved_grapheme_mode_ == engine::GraphemeMode::Set);
    }
  }
  // Shell integration places four marks for every command: the mark is
  // moved once, into its place in the list, and the cursor read once.
  const auto cursor = engine_->cursor();
  out.placed_marks.emplace_back(std::move(mark), line_of(cursor),
                                static_cast<uint16_t>(std::clamp(cursor.col.value, 0, 65535)),
                                engine_->alternate_screen());
}

void VtTerminal::drain_events(FeedOutput& out) {
  for (auto& event : events_->take()) {
    std::visit(Overloaded{
                   [&](engine::TitleSet& e) {
                     title_ = std::move(e.text);
                     out.title_changed = true;
                   },
                   [&](engine::TitleReset&) {
                     title_.reset();
                     out.title_changed = true;
                   },
                   [&](engine::Bell&) { out.bell = true; },
                   [&](engine::ClipboardStore& e) {
                     if (e.text.size() > kClipboardStoreLimit) {
                       logging::logger("vt::terminal")
                           ->debug("dropped a clipboard write of {} bytes", e.text.size());
                       return;
                     }
                     out.clipboard_requests.emplace_back(std::in_place_type<clipboard::Store>,
                                                         std::move(e.text),
                                                         static_cast<uint8_t>(e.target));
                   },
                   [&](engine::ClipboardLoad& e) {
                     const uint32_t id = next_clipboard_id_;
                     next_clipboard_id_ = id == UINT32_MAX ? 1 : id + 1;
                     if (clipboard_reads_.size() >= kPendingClipboardReads)
                       clipboard_reads_.pop_front();
                     clipboard_reads_.push_back({id, std::move(e.answer)});
                     out.clipboard_requests.emplace_back(std::in_place_type<clipboard::Load>, id,
                                                         static_cast<uint8_t>(e.target));
                   },
                   [&](engine::ColorRequest& e) {
                     if (e.slot < engine::slot::kCount) out.replies += e.answer(slot_color(e.slot));
                   },
                   [&](engine::WriteToProgram& e) { out.replies += e.bytes; },
                   [&](engine::TextAreaSizeRequest& e) { out.replies += e.answer(size_); },
               },
               event);
  }
}

void VtTerminal::tick(FeedOutput& out) {
  engine_->end_synchronized_update();
  drain_events(out);
}

}  // namespace marlinth::vt
