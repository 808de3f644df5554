// Requests about command blocks: a client's label for a block, and folding
// a block's output away.

#include "session/request_handlers.hpp"

namespace marlinth::session {

void handle(RequestContext& context, const request::LabelBlock& label) {
  label_block(context.serve.session.blocks, label.block, label.label);
}

void handle(RequestContext& context, const request::Fold& fold) {
  if (set_fold(context.serve.session.blocks, fold.block, fold.folded))
    mark_all_changed(context.serve.clients);
}

}  // namespace marlinth::session
