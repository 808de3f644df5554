// Requests about command blocks: a client's label for a block, and folding
// a block's output away.

#include <algorithm>

#include "session/fold_view.hpp"
#include "session/request_handlers.hpp"

namespace marlinth::session {

namespace {

// The row of the client's view showing `line`, if it shows it.
std::optional<uint16_t> row_of(const SessionState& session, const ClientState& client,
                               uint64_t line) {
  if (client.folded_rows) {
    const auto& rows = *client.folded_rows;
    const auto found = std::ranges::find(rows, line);
    if (found == rows.end()) return std::nullopt;
    return static_cast<uint16_t>(found - rows.begin());
  }
  const uint64_t live_top = session.terminal.engine().top_line().value;
  const uint64_t top =
      client.scroll_anchor && *client.scroll_anchor < live_top ? *client.scroll_anchor : live_top;
  if (line < top || line - top >= session.terminal.size().rows) return std::nullopt;
  return static_cast<uint16_t>(line - top);
}

}  // namespace

void handle(RequestContext& context, const request::LabelBlock& label) {
  label_block(context.serve.session.blocks, label.block, label.label);
}

// The prompt of the block stays on the row of the asking client's view where
// it was, however much output folds away above or below it.
void handle(RequestContext& context, const request::Fold& fold) {
  ServeState& serve = context.serve;
  SessionState& session = serve.session;
  const Block* block = find_block(session.blocks, fold.block);
  std::optional<uint16_t> row;
  uint64_t prompt_line = 0;
  if (block && context.client) {
    prompt_line = block->prompt.line;
    row = row_of(session, *context.client, prompt_line);
  }
  if (!set_fold(session.blocks, fold.block, fold.folded)) return;
  if (row) {
    const BufferBounds bounds = buffer_bounds(session);
    const FoldState folds = fold_state(session.blocks, bounds.oldest, false);
    context.client->scroll_anchor = scroll_folded_up(
        folds.ranges, prompt_line, *row, session.terminal.size().rows, bounds.oldest, bounds.last);
  }
  mark_all_changed(serve.clients);
}

}  // namespace marlinth::session
