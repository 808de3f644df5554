#pragma once
// One handler per session request, grouped by concern: input for the program
// (request_input.cpp), the client's view (request_view.cpp), the session
// itself (request_session.cpp), the terminal's text (request_text.cpp),
// statuses and notifications (request_status.cpp), and requests for parts of
// a session this host does not keep (request_hooks.cpp). `handle_loop_messages` picks the
// handler by the request's type.

#include "ipc/session/requests.hpp"
#include "session/serve_state.hpp"

namespace marlinth::session {

struct RequestContext {
  ServeState& serve;
  ClientId id;
  ClientState* client;  // none when the client is not in the table
  LoopClock::time_point read_at;
};

namespace request = ipc::session::request;

// Input for the program.
void handle(RequestContext& context, const request::Key& key);
void handle(RequestContext& context, const request::Text& text);
void handle(RequestContext& context, const request::Paste& paste);
void handle(RequestContext& context, const request::Mouse& mouse);
void handle(RequestContext& context, const request::Focus& focus);
void handle(RequestContext& context, const request::ClipboardAnswer& answer);

// The client's view.
void handle(RequestContext& context, const request::RequestUpdate& update);
void handle(RequestContext& context, const request::Redraw& redraw);
void handle(RequestContext& context, const request::Resize& resize);
void handle(RequestContext& context, const request::Scroll& scroll);
void handle(RequestContext& context, const request::ReplaySeek& seek);
void handle(RequestContext& context, const request::Activate& activate);

// The session.
void handle(RequestContext& context, const request::End& end);
void handle(RequestContext& context, const request::Describe& describe);
void handle(RequestContext& context, const request::SetAppearance& appearance);
void handle(RequestContext& context, const request::SetReplayBudget& budget);
void handle(RequestContext& context, const request::SetCursorSetting& setting);
void handle(RequestContext& context, const request::SetClientName& name);
void handle(RequestContext& context, const request::Clear& clear);
void handle(RequestContext& context, const request::AskRunning& ask);
void handle(RequestContext& context, const request::WriteRecording& write);
void handle(RequestContext& context, const request::SetImageFiles& image_files);

// Statuses and notifications.
void handle(RequestContext& context, const request::Notify& notify);
void handle(RequestContext& context, const request::SetStatus& status);
void handle(RequestContext& context, const request::SetGuessAgents& guess);

// The terminal's text: copying, searching (answered by the searcher), triggers.
void handle(RequestContext& context, const request::Copy& copy);
void handle(RequestContext& context, const request::Search& search);
void handle(RequestContext& context, const request::SetTriggers& triggers);

// Problems found in command output (request_problems.cpp).
void handle(RequestContext& context, const request::DismissProblems& dismiss);
void handle(RequestContext& context, const request::SetFindErrors& find);

// Command blocks' labels and folds (request_blocks.cpp).
void handle(RequestContext& context, const request::LabelBlock& label);
void handle(RequestContext& context, const request::Fold& fold);

// Parts of a session this host does not keep: answered, otherwise left alone.
void handle(RequestContext& context, const request::Tmux& tmux);

// Shared by the handlers: the client's view returns to the live screen.
void scroll_to_live(ClientState* client);

}  // namespace marlinth::session
