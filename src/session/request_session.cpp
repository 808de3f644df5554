// Requests about the session as a whole: ending it, describing it, its
// appearance and recording, image files in output, the client's name,
// clearing, and what runs in the foreground.

#include <algorithm>
#include <string>

#include "config/settings/sections_panes.hpp"
#include "core/palette.hpp"
#include "session/client_events.hpp"
#include "session/problem_collection.hpp"
#include "session/request_handlers.hpp"
#include "session/serve_replay.hpp"
#include "shells/known_shells.hpp"

namespace marlinth::session {

namespace {

// What runs: a process group in the foreground other than the program's
// own; else the running command block's first word (a shell busy with a
// loop of its own has no other process); else the program itself unless it
// is a shell waiting at its prompt.
std::optional<std::string> running_command(const SessionState& session) {
  std::optional<ForegroundProcess> foreground;
  if (session.program) foreground = foreground_process(*session.program);
  if (foreground && foreground->group != session.program->pid()) return foreground->name;
  if (auto command = running_block_command(session.blocks)) return command;
  if (foreground && !shells::other_known_shell(foreground->name)) return foreground->name;
  return std::nullopt;
}

// The client's theme over the built-in one: a short palette keeps the
// built-in colours above its end, a long one is cut to the 256 slots.
core::Palette palette_from(const ipc::session::TermAppearance& appearance) {
  core::Palette palette = core::default_palette();
  const size_t given = std::min(appearance.palette.size(), palette.indexed.size());
  for (size_t i = 0; i < given; ++i) {
    const auto& rgb = appearance.palette[i];
    palette.indexed[i] = {rgb.r, rgb.g, rgb.b};
  }
  auto convert = [](const ipc::session::Rgb& rgb) { return core::Rgb{rgb.r, rgb.g, rgb.b}; };
  palette.foreground = convert(appearance.foreground);
  palette.background = convert(appearance.background);
  palette.cursor = convert(appearance.cursor);
  if (appearance.bright_foreground)
    palette.bright_foreground = convert(*appearance.bright_foreground);
  if (appearance.dim_foreground) palette.dim_foreground = convert(*appearance.dim_foreground);
  return palette;
}

void send_answer(RequestContext& context, ipc::session::SessionEvent event) {
  if (context.client) send_event(*context.client, std::move(event));
}

}  // namespace

void handle(RequestContext& context, const request::End&) {
  end_program(context.serve.session);
}

void handle(RequestContext& context, const request::Describe&) {
  send_answer(context, ipc::session::event::Description{context.serve.describe.pid,
                                                        context.serve.describe.label});
}

void handle(RequestContext& context, const request::SetAppearance& set) {
  ServeState& serve = context.serve;
  const auto& appearance = set.appearance;
  // A client may ask for any u32; the settings' own maximum holds here too.
  std::optional<uint64_t> scrollback;
  if (appearance.scrollback) scrollback = std::min(*appearance.scrollback, config::kMaxScrollback);
  const std::string reply = serve.session.terminal.set_appearance(
      palette_from(appearance), static_cast<uint8_t>(appearance.cursor_shape), scrollback);
  if (!reply.empty()) write_answer(serve.session, reply);
  serve.replay_pending = true;
  mark_all_changed(serve.clients);
}

void handle(RequestContext& context, const request::SetReplayBudget& budget) {
  core::replay_set_budget(context.serve.replay, std::min(budget.bytes, kMaxReplayBudget));
}

void handle(RequestContext& context, const request::SetCursorSetting& setting) {
  context.serve.session.terminal.set_cursor_setting(setting.blinking);
  mark_all_changed(context.serve.clients);
}

// Decides whether later command output is watched for image files; a file
// already held still completes or is given back.
void handle(RequestContext& context, const request::SetImageFiles& image_files) {
  context.serve.session.terminal.set_image_files(image_files.on);
}

void handle(RequestContext& context, const request::SetClientName& name) {
  if (!context.client) return;
  context.client->name = name.name;
  send_viewers(context.serve);
}

void handle(RequestContext& context, const request::Clear&) {
  // Done at once rather than by the next step; a prompt being typed stays.
  ServeState& serve = context.serve;
  vt::FeedOutput out;
  std::optional<uint64_t> keep_from;
  if (serve.session.blocks.current) keep_from = serve.session.blocks.current->prompt.line;
  serve.session.terminal.clear(keep_from, out);
  drop_scrolled_out(serve.session);
  // As after the program's own clear: problems on erased lines could no
  // longer be shown or jumped to.
  drop_cleared_problems(serve.session.problems, out.cleared_lines);
  if (!out.replies.empty()) write_answer(serve.session, out.replies);
  take_trigger_output(serve.session, out);
  serve.replay_pending = true;
  mark_all_changed(serve.clients);
}

void handle(RequestContext& context, const request::AskRunning&) {
  send_answer(context, ipc::session::event::Running{running_command(context.serve.session)});
}

void handle(RequestContext& context, const request::WriteRecording&) {
  if (context.client) start_recording(context.serve.replay, *context.client);
}

}  // namespace marlinth::session
