#pragma once
// What the bridge tests share: a running `marlinthd bridge` (directly, or at
// the far end of an ssh command) spoken to in bridge frames over its standard
// input and output, a channel of it seen as a byte stream (so the hello and the
// coordinator and session protocols run through it unchanged), and stand-in
// local peers listening on a session endpoint.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.hpp"
#include "daemon/harness.hpp"
#include "ipc/bridge/bridge_frame.hpp"
#include "ipc/byte_stream.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"

namespace marlinth::daemon::testing {

using ipc::bridge::BridgeFrameKind;

struct ReceivedFrame {
  BridgeFrameKind kind{};
  uint32_t channel = 0;
  std::vector<uint8_t> payload;
  std::string text() const { return std::string(payload.begin(), payload.end()); }
};

// The bytes of one channel up to its Close.
struct Collected {
  std::vector<uint8_t> bytes;
  size_t largest_frame = 0;
  bool closed = false;
};

class BridgeRun {
 public:
  // `program args` with standard input, output and error on pipes.
  BridgeRun(const std::string& program, const std::vector<std::string>& args);
  ~BridgeRun();
  BridgeRun(const BridgeRun&) = delete;
  BridgeRun& operator=(const BridgeRun&) = delete;

  pid_t pid() const { return pid_; }
  void send(BridgeFrameKind kind, uint32_t channel, std::span<const uint8_t> payload = {});
  void send_text(BridgeFrameKind kind, uint32_t channel, std::string_view text);
  void send_raw(std::span<const uint8_t> bytes);
  void open(uint32_t channel, const ipc::bridge::Place& place);
  void close_input();

  // The next frame on `channel`; frames of other channels are kept for their
  // turn. None at the end of output or when the deadline passes.
  std::optional<ReceivedFrame> next(uint32_t channel,
                                    std::chrono::milliseconds patience = kPatience);
  Collected collect_until_close(uint32_t channel, std::chrono::milliseconds patience = kPatience);

  std::optional<int> wait_exit(std::chrono::milliseconds patience = kPatience);
  // Everything written to standard error; call after the exit.
  std::string error_text();

 private:
  bool read_one(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  bool reaped_ = false;
  base::UniqueFd in_;
  base::UniqueFd out_;
  base::UniqueFd err_;
  std::map<uint32_t, std::deque<ReceivedFrame>> inbox_;
  bool output_ended_ = false;
};

// One opened channel as a byte stream: writes go out as Data frames, reads
// take the channel's Data in order and give 0 at its Close.
class ChannelStream final : public ipc::ByteReader, public ipc::ByteWriter {
 public:
  ChannelStream(BridgeRun& bridge, uint32_t channel) : bridge_(bridge), channel_(channel) {}
  std::expected<size_t, ipc::IoError> read_some(std::span<uint8_t> into) override;
  std::expected<void, ipc::IoError> write_all(std::span<const uint8_t> bytes) override;

 private:
  BridgeRun& bridge_;
  uint32_t channel_;
  std::vector<uint8_t> pending_;
  size_t taken_ = 0;
};

// Listens on `endpoint` and serves one connection after another on a thread
// with `serve`, which should return when the stop token is set.
class StandinPeer {
 public:
  using Serve = std::function<void(ipc::Connection&, std::stop_token)>;
  StandinPeer(const ipc::Endpoint& endpoint, Serve serve);
  ~StandinPeer();

 private:
  std::jthread thread_;
};

// The endpoint of session `id` in the sandbox's runtime folder.
ipc::Endpoint sandbox_session_endpoint(uint64_t id);
ipc::bridge::PlaceSession session_place(uint64_t id);

// Bytes 0..n-1 of a pattern that shows a lost or reordered chunk.
std::vector<uint8_t> pattern_bytes(size_t n);

}  // namespace marlinth::daemon::testing
