/*
 * Runs a bridge program as a child process and talks to it in frames over pipes. Its output is one
 * stream shared by all channels, so BridgeRun sorts the frames it reads into a queue per channel,
 * and next() reads more only when the queue asked for is empty. ChannelStream lays a byte stream
 * over one channel by way of next() and send(). StandinPeer plays the local side, accepting
 * connections on a thread of its own. Waits for the child's output have a deadline, so a silent
 * child fails a test instead of hanging it.
 */
#include "daemon/bridge_harness.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ipc/platform/spawn.hpp"

namespace marlinth::daemon::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Kept from going negative, because poll takes a negative timeout as a wait without end. A 0 still
// picks up data that is already there.
int remaining_ms(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads a descriptor, failing with TimedOut once the deadline passes.
class DeadlineReader final : public ipc::ByteReader {
 public:
  // The deadline is a fixed moment, not a time per read, so a frame arriving in many pieces still
  // has one limit for the whole of it.
  DeadlineReader(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
  std::expected<size_t, ipc::IoError> read_some(std::span<uint8_t> into) override {
    pollfd ready{fd_, POLLIN, 0};
    const int got = ::poll(&ready, 1, remaining_ms(deadline_));
    if (got == 0) return std::unexpected(ipc::IoError::timed_out());
    if (got < 0) return std::unexpected(ipc::IoError::os(errno));
    return ipc::FdReader(fd_).read_some(into);
  }

 private:
  int fd_;
  Clock::time_point deadline_;
};

}  // namespace

BridgeRun::BridgeRun(const std::string& program, const std::vector<std::string>& args) {
  ipc::Command command;
  command.program = program;
  command.args = args;
  command.stdin_mode = ipc::Stdio::Pipe;
  command.stdout_mode = ipc::Stdio::Pipe;
  command.stderr_mode = ipc::Stdio::Pipe;
  auto child = ipc::spawn_helper(command);
  if (!child) throw std::runtime_error("cannot start " + program + ": " + child.error().text);
  pid_ = child->pid;
  in_ = std::move(child->stdin_pipe);
  out_ = std::move(child->stdout_pipe);
  err_ = std::move(child->stderr_pipe);
}

// Kills a child the test left running and waits for it, so that no zombie stays behind. Once
// wait_exit has collected the child, its pid may belong to another process, so no signal is sent.
BridgeRun::~BridgeRun() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

void BridgeRun::send(BridgeFrameKind kind, uint32_t channel, std::span<const uint8_t> payload) {
  ipc::FdWriter writer(in_.get());
  if (!ipc::bridge::write_bridge_frame(writer, kind, channel, payload))
    throw std::runtime_error("the bridge does not take its input");
}

void BridgeRun::send_text(BridgeFrameKind kind, uint32_t channel, std::string_view text) {
  send(kind, channel, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Sends the bytes with no frame around them, so a test can write partial or malformed frames.
void BridgeRun::send_raw(std::span<const uint8_t> bytes) {
  if (!ipc::write_all_fd(in_.get(), bytes))
    throw std::runtime_error("the bridge does not take its input");
}

void BridgeRun::open(uint32_t channel, const ipc::bridge::Place& place) {
  send(BridgeFrameKind::Open, channel, ipc::bridge::place_payload(place));
}

void BridgeRun::close_input() {
  in_.reset();
}

// Reads one frame of whatever channel comes next. False stands for the deadline, a read error or
// the end of output; only the end is remembered, in output_ended_, and later calls then return
// without reading.
bool BridgeRun::read_one(Clock::time_point deadline) {
  if (output_ended_) return false;
  DeadlineReader reader(out_.get(), deadline);
  auto frame = ipc::bridge::read_bridge_frame(reader);
  if (!frame || !*frame) {
    if (frame) output_ended_ = true;
    return false;
  }
  auto& got = **frame;
  inbox_[got.channel].push_back(
      ReceivedFrame{static_cast<BridgeFrameKind>(got.kind), got.channel, std::move(got.payload)});
  return true;
}

std::optional<ReceivedFrame> BridgeRun::next(uint32_t channel, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    // The queue is looked at before the deadline counts, so a frame that came in during a wait on
    // another channel is returned even with no patience left.
    if (auto& queue = inbox_[channel]; !queue.empty()) {
      ReceivedFrame frame = std::move(queue.front());
      queue.pop_front();
      return frame;
    }
    if (!read_one(deadline)) return std::nullopt;
  }
}

// One deadline covers the whole channel, as each next() gets only the time left. Without a Close,
// `closed` stays false and `bytes` holds what came until then.
Collected BridgeRun::collect_until_close(uint32_t channel, std::chrono::milliseconds patience) {
  Collected collected;
  const auto deadline = Clock::now() + patience;
  while (auto frame = next(channel, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - Clock::now()))) {
    if (frame->kind == BridgeFrameKind::Close) {
      collected.closed = true;
      break;
    }
    if (frame->kind != BridgeFrameKind::Data) continue;
    // Payloads of 10, 30 and 20 bytes give 60 bytes in all and a largest_frame of 30.
    collected.largest_frame = std::max(collected.largest_frame, frame->payload.size());
    collected.bytes.insert(collected.bytes.end(), frame->payload.begin(), frame->payload.end());
  }
  return collected;
}

// Gives the exit code once: later calls return nothing, since the child is already collected. When
// patience runs out, the child is left for another call or the destructor.
std::optional<int> BridgeRun::wait_exit(std::chrono::milliseconds patience) {
  if (reaped_) return std::nullopt;
  int status = 0;
  const bool ended =
      test_support::wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, patience,
                               test_support::kWaitPause);
  if (!ended) return std::nullopt;
  reaped_ = true;
  // A child ended by a signal is told as a shell would: SIGKILL, which is 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads until the pipe ends, which takes every holder of its write end to close it. While one
// stays open, this waits up to kPatience and returns what came.
std::string BridgeRun::error_text() {
  std::string text;
  char chunk[4096];
  const auto deadline = Clock::now() + kPatience;
  for (;;) {
    pollfd ready{err_.get(), POLLIN, 0};
    if (::poll(&ready, 1, remaining_ms(deadline)) <= 0) break;
    const ssize_t got = ::read(err_.get(), chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

std::expected<size_t, ipc::IoError> ChannelStream::read_some(std::span<uint8_t> into) {
  // A loop, because an empty Data frame leaves nothing to hand out, and returning 0 for it would
  // look like the end of the stream.
  while (taken_ == pending_.size()) {
    auto frame = bridge_.next(channel_);
    if (!frame) return std::unexpected(ipc::IoError::timed_out());
    if (frame->kind == BridgeFrameKind::Close) return 0;
    if (frame->kind != BridgeFrameKind::Data) continue;
    pending_ = std::move(frame->payload);
    taken_ = 0;
  }
  // A payload larger than `into` is handed out in parts: 10 bytes read with room for 4 come as 4,
  // 4 and 2.
  const size_t n = std::min(into.size(), pending_.size() - taken_);
  std::memcpy(into.data(), pending_.data() + taken_, n);
  taken_ += n;
  return n;
}

// The bytes go out as one Data frame, whatever their number. A broken pipe shows as the exception
// from send(), not as an IoError.
std::expected<void, ipc::IoError> ChannelStream::write_all(std::span<const uint8_t> bytes) {
  bridge_.send(BridgeFrameKind::Data, channel_, bytes);
  return {};
}

// Listening starts before the thread does, so a client can connect as soon as the constructor
// returns.
StandinPeer::StandinPeer(const ipc::Endpoint& endpoint, Serve serve) {
  auto listener = ipc::listen(endpoint);
  if (!listener) throw std::runtime_error("cannot listen: " + listener.error().text());
  thread_ = std::jthread(
      [listener = std::move(*listener), serve = std::move(serve)](std::stop_token stop) mutable {
        while (!stop.stop_requested()) {
          // Short polls, so the destructor's stop is seen soon.
          pollfd ready{listener.fd(), POLLIN, 0};
          if (::poll(&ready, 1, 50) <= 0) continue;
          auto accepted = ipc::accept(listener);
          if (!accepted) continue;
          // Runs on the accepting thread, so the next connection, and the destructor's join, wait
          // until `serve` returns.
          serve(accepted->connection, stop);
        }
      });
}

StandinPeer::~StandinPeer() {
  thread_.request_stop();
  thread_.join();
}

ipc::Endpoint sandbox_session_endpoint(uint64_t id) {
  auto endpoint = ipc::session_endpoint(ipc::Instance("t"), ipc::SessionId{id});
  if (!endpoint) throw std::runtime_error(endpoint.error().text());
  return *endpoint;
}

ipc::bridge::PlaceSession session_place(uint64_t id) {
  return {ipc::SessionId{id}};
}

std::vector<uint8_t> pattern_bytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  // The i / 251 term shifts the pattern, so that it doesn't repeat every 256 bytes: byte 0 is 0,
  // while byte 256 is (1792 + 1) & 0xFF, which is 1.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace marlinth::daemon::testing
