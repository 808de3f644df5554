/*
 * Runs the protocol as a state machine on one event loop. Input lines, finished tool steps and
 * write failures arise on other threads and are posted to the loop, so phase_, client_, calls_ and
 * failure_ need no lock. A line goes through on_line to on_request or on_notification; a request
 * then reaches dispatch, which answers at once or starts a tool call. A tool call cycles through
 * run_step and step_done until it has an outcome, and finish_call answers it. Answers leave
 * through send, and end stops the loop so that run can flush and return.
 */
#include "ai/mcp/server.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <map>
#include <memory>

#include "ai/mcp/stdio.hpp"

namespace marlinth::ai::mcp {
namespace {

// What each answer is, as a failed write names it.
constexpr std::string_view kInitializeAnswer = "sending initialize response";
constexpr std::string_view kPingAnswer = "sending pre-init ping response";
constexpr std::string_view kBootstrapAnswer = "sending bootstrap request response";
constexpr std::string_view kMetadataAnswer = "sending pre-init metadata error response";
constexpr std::string_view kPreInitErrorAnswer = "sending pre-init error response";
// Answers after the handshake: a failed write is the service's failure.
constexpr std::string_view kServingAnswer = {};

// Moves only forward. A request served under the newest version's rules during Handshake leaves
// the phase as it is; only initialize starts Serving.
enum class Phase { Handshake, Serving, Ended };

using Answer = std::expected<Json, RpcError>;

// Everything the server's threads share. It is never freed: the reader and
// the pool's jobs may still hold it when the process ends with _exit.
class Server {
 public:
  // Members are initialized in the order they are declared, not as listed here. The writer starts
  // its thread at once, so the loop and backpressure_ that it uses are declared before it.
  Server(const Handler& handler, ServeOptions options)
      : handler_(handler),
        options_(std::move(options)),
        work_(loop_.get_executor()),
        writer_(options_.output_fd, backpressure_,
                [this](std::string error, std::string_view what) { write_failed(error, what); }),
        pool_(options_.panicked) {}

  [[nodiscard]] std::expected<void, ServeFailure> run() {
    // Input starts only now, when the whole object is built, because the callbacks reach into it
    // from the reader's thread.
    start_input_reader(options_.input_fd, backpressure_,
                       InputEvents{
                           .line =
                               [this](LineEvent::Kind kind, std::string line) {
                                 asio::post(loop_, [this, kind, line = std::move(line)]() mutable {
                                   // Gives back what the reader counted for this line. Without it
                                   // the held bytes would climb to kMaxHeldBytes and reading would
                                   // stop for good.
                                   backpressure_.release_bytes(line.size());
                                   on_line(kind, line);
                                 });
                               },
                           .ended = [this] { asio::post(loop_, [this] { on_input_end(); }); },
                       });
    // Returns once end has stopped the loop; until then the work guard keeps it waiting even when
    // nothing is queued.
    loop_.run();
    // The writer has its own thread, so it can still empty its queue after the loop has stopped.
    writer_.drain(kFlushPatience);
    if (failure_) return std::unexpected(std::move(*failure_));
    return {};
  }

 private:
  struct Call {
    Json id;
    bool cancelled = false;
  };

  // The first cause wins: once the phase is Ended, a later failure is ignored. Stopping the loop
  // also leaves handlers that are still queued unrun, so calls in progress get no answer.
  void end(std::optional<ServeFailure> failure) {
    if (phase_ == Phase::Ended) return;
    phase_ = Phase::Ended;
    failure_ = std::move(failure);
    work_.reset();
    loop_.stop();
  }

  // Posted by the same thread as the lines and after them, so lines read before the end are
  // handled first.
  void on_input_end() {
    if (phase_ == Phase::Handshake) {
      return end(
          ServeFailure{ServeFailure::Stage::Handshake, "connection closed: initialize request"});
    }
    end(std::nullopt);
  }

  // Called on the writer's thread, hence the post. `error` is copied into it, while `what` stays a
  // view of one of the constants above. A non-empty `what` gives, for example, "Send message error
  // Broken pipe, when sending initialize response".
  void write_failed(const std::string& error, std::string_view what) {
    asio::post(loop_, [this, error, what] {
      if (what.empty()) return end(ServeFailure{ServeFailure::Stage::Serving, error});
      end(ServeFailure{ServeFailure::Stage::Handshake,
                       "Send message error " + error + ", when " + std::string(what)});
    });
  }

  void send(const Json& id, const Answer& answer, std::string_view what) {
    if (phase_ == Phase::Ended) return;
    writer_.write(answer ? result_line(id, *answer) : error_line(id, answer.error()), what);
  }

  void on_line(LineEvent::Kind kind, std::string_view line) {
    if (phase_ == Phase::Ended) return;
    const bool before_init = phase_ == Phase::Handshake;
    const std::string_view error_what = before_init ? kPreInitErrorAnswer : kServingAnswer;
    if (kind == LineEvent::Kind::TooLong) {
      // The line was never parsed, so there is no id to answer to and null takes its place.
      return send(nullptr,
                  std::unexpected(RpcError{RpcCode::ParseError, "Parse error: line too long"}),
                  error_what);
    }
    // Blank lines get no answer, including one that holds only the "\r" of a Windows line ending.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
    auto message = read_message(line);
    if (auto* malformed = std::get_if<Malformed>(&message)) {
      return send(malformed->id, std::unexpected(malformed->error), error_what);
    }
    if (auto* request = std::get_if<Request>(&message)) return on_request(std::move(*request));
    if (before_init) {
      Json shown;
      if (auto* response = std::get_if<Response>(&message)) {
        shown = response->message;
      } else {
        const auto& notification = std::get<Notification>(message);
        // Rebuilt from its parts for the error text; params are left out when null, giving
        // {"method":"notifications/initialized"}.
        shown = Json{{"method", notification.method}};
        if (!notification.params.is_null()) shown["params"] = notification.params;
      }
      return end(ServeFailure{ServeFailure::Stage::Handshake,
                              "expect initialized request, but received: " + render(shown)});
    }
    // A response that arrives while serving matches nothing here and is dropped.
    if (auto* notification = std::get_if<Notification>(&message)) on_notification(*notification);
  }

  // Cancelling only marks the call. Its job runs on and finish_call withholds the answer, so the
  // request count is still lowered. An id that matches no call in progress has no effect.
  void on_notification(const Notification& notification) {
    if (notification.method != "notifications/cancelled" || !notification.params.is_object()) {
      return;
    }
    const auto id = notification.params.find("requestId");
    if (id == notification.params.end()) return;
    // Calls are keyed by serial, and a client may reuse an id while the first call runs, so the
    // search goes on past a match.
    for (auto& [serial, call] : calls_) {
      if (call.id == *id) call.cancelled = true;
    }
  }

  void on_request(Request request) {
    if (phase_ == Phase::Handshake) {
      if (request.method == "initialize") return initialize(request);
      // A ping that names the newest version falls through to the metadata check and, if complete,
      // to dispatch, which refuses it.
      if (request.method == "ping" && !names_stateless_version(request.params)) {
        return send(request.id, Json::object(), kPingAnswer);
      }
      if (auto missing = missing_metadata(request.params)) {
        return send(request.id, std::unexpected(*missing), kMetadataAnswer);
      }
      return dispatch(std::move(request), true, kBootstrapAnswer);
    }
    // server/discover falls under the newest rules by its name alone, so it needs the metadata
    // even when it names no version.
    const bool stateless =
        request.method == "server/discover" || names_stateless_version(request.params);
    if (stateless) {
      if (auto missing = missing_metadata(request.params)) {
        return send(request.id, std::unexpected(*missing), kServingAnswer);
      }
    }
    dispatch(std::move(request), stateless, kServingAnswer);
  }

  // Also accepted again while serving: the client record is replaced and later tool calls see the
  // new one. A requested version that is absent or no string stays empty, which agreed_version
  // treats as unknown.
  void initialize(const Request& request) {
    const ServerInfo info = handler_.info();
    std::string requested;
    if (request.params.is_object()) {
      const auto version = request.params.find("protocolVersion");
      if (version != request.params.end() && version->is_string()) requested = *version;
    }
    client_ = client_info(request.params);
    // Read before the phase changes, since it decides whether a failed write counts against the
    // handshake or the service.
    const bool first = phase_ == Phase::Handshake;
    phase_ = Phase::Serving;
    send(request.id, initialize_result(info, agreed_version(requested, info.protocol_version)),
         first ? kInitializeAnswer : kServingAnswer);
  }

  void dispatch(Request request, bool stateless, std::string_view what) {
    // Refers into `request`, so it must not be used once the request has been moved into
    // call_tool.
    const std::string& method = request.method;
    if (method == "initialize") return initialize(request);
    if (method == "ping") {
      if (stateless)
        return send(request.id, std::unexpected(RpcError{RpcCode::MethodNotFound, "ping"}), what);
      return send(request.id, Json::object(), what);
    }
    if (method == "server/discover")
      return send(request.id, discover_result(handler_.info()), what);
    if (method == "tools/list") return send(request.id, handler_.list_tools(request.params), what);
    if (method == "tools/call") return call_tool(std::move(request), what);
    send(request.id, default_answer(method), what);
  }

  void call_tool(Request request, std::string_view what) {
    // The server's own serial is the key because client ids may repeat among calls in progress.
    const uint64_t serial = next_call_++;
    calls_.emplace(serial, Call{request.id, false});
    // Paired with finish_request in finish_call. A call counts as one request through all its
    // steps and pauses.
    backpressure_.start_request();
    run_step(serial, handler_.call_tool(request.params, client_), what);
  }

  // The outcome is posted to the loop, because step_done works on state that only the loop's
  // thread may touch.
  void run_step(uint64_t serial, ToolJob job, std::string_view what) {
    pool_.run<ToolStep>(std::move(job), [this, serial, what](JobOutcome<ToolStep> outcome) {
      asio::post(loop_, [this, serial, what, outcome = std::move(outcome)]() mutable {
        step_done(serial, std::move(outcome), what);
      });
    });
  }

  // A call that waits goes on after its pause holding no thread meanwhile,
  // even when the agent cancelled it: what it asked for stays asked, and the
  // work sees it to its end.
  void step_done(uint64_t serial, JobOutcome<ToolStep> outcome, std::string_view what) {
    if (outcome && !outcome->result) {
      // The handler holds the timer it waits on. Without that share the timer would be destroyed
      // at the end of this block, which cancels the wait.
      auto timer = std::make_shared<asio::steady_timer>(loop_, outcome->pause);
      timer->async_wait([this, timer, serial, rest = std::move(outcome->rest),
                         what](const std::error_code&) { run_step(serial, rest, what); });
      return;
    }
    if (!outcome) return finish_call(serial, std::unexpected(std::move(outcome.error())), what);
    finish_call(serial, std::move(*outcome->result), what);
  }

  void finish_call(uint64_t serial, const JobOutcome<ToolResult>& outcome, std::string_view what) {
    // Comes before the early returns so that cancelled calls are counted off too; otherwise
    // kMaxRequestsInProgress of them would stop reading for good.
    backpressure_.finish_request();
    const auto found = calls_.find(serial);
    if (found == calls_.end()) return;
    const Call call = std::move(found->second);
    calls_.erase(found);
    if (call.cancelled) return;
    if (outcome) return send(call.id, tool_result_json(*outcome), what);
    // A job that failed outright becomes a protocol error. A tool that reports its own failure
    // through is_error takes the branch above and is sent as a normal result.
    send(call.id, std::unexpected(RpcError{RpcCode::InternalError, outcome.error().chain()}), what);
  }

  const Handler& handler_;
  ServeOptions options_;
  asio::io_context loop_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  Backpressure backpressure_;
  OutputWriter writer_;
  JobPool pool_;
  Phase phase_ = Phase::Handshake;
  std::optional<ClientInfo> client_;
  std::map<uint64_t, Call> calls_;
  uint64_t next_call_ = 1;
  std::optional<ServeFailure> failure_;
};

}  // namespace

std::expected<void, ServeFailure> serve(const Handler& handler, ServeOptions options) {
  Server* server = nullptr;
  try {
    // Construction starts threads, and std::thread throws when the system refuses one; that is
    // reported as a failure to start.
    server = new Server(handler, std::move(options));
  } catch (const std::exception& error) {
    return std::unexpected(ServeFailure{ServeFailure::Stage::Starting, error.what()});
  }
  return server->run();
}

}  // namespace marlinth::ai::mcp
