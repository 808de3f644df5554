// Requests about the terminal's text: copying a selection, searching the
// scrollback and screen, and the triggers that watch the program's output.

#include <algorithm>
#include <iterator>
#include <utility>

#include "config/settings/entries.hpp"
#include "core/replay.hpp"
#include "ipc/frame.hpp"
#include "logging/log_setup.hpp"
#include "session/folded_copy.hpp"
#include "session/log_targets.hpp"
#include "session/request_handlers.hpp"
#include "session/searcher.hpp"
#include "session/serve_replay.hpp"
#include "vt/copy.hpp"

namespace marlinth::session {

namespace {

// Room a `Copied` frame needs besides its two texts: the event's tag, the id
// and the two texts' lengths as varints, with space to spare.
constexpr std::size_t kCopiedOverhead = 32;

vt::Point vt_point(const ipc::session::Point& point) {
  return {vt::engine::AbsoluteLine{point.line}, vt::engine::ColumnIndex{point.column}};
}

// From the Instant Replay frame the client looks at while it is still kept,
// else from the live terminal, leaving out folded output for a client that
// knows folds.
vt::CopyResult copy_for(const ServeState& serve, const ClientState& client,
                        const vt::Selection& selection) {
  const auto& terminal = serve.session.terminal;
  if (auto index = kept_frame(serve.replay, client.replay_position))
    if (auto frame = core::replay_screen(serve.replay, *index))
      return vt::copy_html(*frame, selection, terminal.palette());
  if (ipc::session::event_allowed(ipc::session::event::Folds{}, client.protocol)) {
    const SessionBlocks& blocks = serve.session.blocks;
    if (!blocks.folds.empty()) {
      const FoldState folds =
          fold_state(blocks, oldest_normal_line(terminal), terminal.engine().alternate_screen());
      const uint16_t cols = terminal.size().cols;
      return copy_selection(terminal, selection, folds.ranges, cols > 0 ? cols - 1 : 0);
    }
  }
  return terminal.copy_text(selection);
}

// A frame over the limit would never reach the client, which would then wait
// for an answer that does not come: the HTML goes first, then the text.
void fit_frame(vt::CopyResult& copied, ClientId id) {
  const auto fits = [](std::size_t bytes) { return bytes + kCopiedOverhead <= ipc::MAX_FRAME; };
  if (fits(copied.text.size() + copied.html.size())) return;
  copied.html.clear();
  if (fits(copied.text.size())) return;
  logging::logger(kServerLog)
      ->warn("client {} copied {} bytes of text, more than one frame carries; answered empty", id,
             copied.text.size());
  copied.text.clear();
}

config::Trigger settings_trigger(const ipc::session::Trigger& trigger) {
  config::Trigger converted{trigger.name, trigger.pattern, std::nullopt, trigger.notify};
  if (trigger.highlight)
    converted.highlight = static_cast<config::TriggerTint>(std::to_underlying(*trigger.highlight));
  return converted;
}

}  // namespace

void handle(RequestContext& context, const request::Copy& copy) {
  if (!context.client) return;
  const vt::Selection selection{vt_point(copy.start), vt_point(copy.end), copy.rectangular};
  auto copied = copy_for(context.serve, *context.client, selection);
  fit_frame(copied, context.id);
  send_event(*context.client,
             ipc::session::event::Copied{copy.id, std::move(copied.text), std::move(copied.html)});
}

void handle(RequestContext& context, const request::Search& search) {
  if (!context.client) return;
  auto submitted = context.serve.searcher.submit(
      SearchJob{context.id, context.client->link.sender, search.id,
                vt::SearchQuery{search.pattern, search.regex, search.case_sensitive},
                context.serve.session.terminal.text_lines()});
  if (!submitted) {
    const auto cause = submitted.error().chain();
    logging::logger(kServerLog)->warn("starting the searcher failed: {}", cause);
    send_event(*context.client, ipc::session::event::SearchResults{
                                    search.id, {}, false, "searching is not available: " + cause});
  }
}

void handle(RequestContext& context, const request::SetTriggers& set) {
  std::vector<config::Trigger> triggers;
  triggers.reserve(set.triggers.size());
  std::ranges::transform(set.triggers, std::back_inserter(triggers), settings_trigger);
  context.serve.session.terminal.set_triggers(triggers);
}

}  // namespace marlinth::session
