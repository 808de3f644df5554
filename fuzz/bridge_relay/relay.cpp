// Runs the bridge's frame loop on arbitrary bytes from the application, with
// every place replaced by a peer in memory, and checks what it answered: whole
// frames only, each channel's Opened before its first Data, no Data frame over
// the 64 KiB chunk.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "daemon/bridge/relay.hpp"
#include "ipc/bridge/bridge_frame.hpp"

namespace {

using namespace marlinth;
using ipc::bridge::BridgeFrameKind;

// Written to only under the relay's output lock.
class Recorder final : public ipc::ByteWriter {
 public:
  std::expected<void, ipc::IoError> write_all(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Sessions with an odd ID are not running; the others answer more than one
// chunk, so replies are split.
base::Result<daemon::bridge::LocalPeer> open_in_memory(const ipc::bridge::Place& place) {
  if (const auto* session = std::get_if<ipc::bridge::PlaceSession>(&place)) {
    if (session->id.value % 2 == 1) return std::unexpected(base::Error("not running"));
    return daemon::bridge::text_peer(std::string(ipc::bridge::BRIDGE_CHUNK + 10, 's'));
  }
  if (std::holds_alternative<ipc::bridge::PlaceCoordinator>(place))
    return daemon::bridge::text_peer("coordinator");
  return daemon::bridge::text_peer("info");
}

void check_answers(const std::vector<uint8_t>& bytes) {
  ipc::MemoryReader reader(bytes);
  std::set<uint32_t> opened;
  for (;;) {
    auto frame = ipc::bridge::read_bridge_frame(reader);
    if (!frame) __builtin_trap();  // a frame cut short or too long
    if (!*frame) return;
    const auto kind = static_cast<BridgeFrameKind>((*frame)->kind);
    if (kind == BridgeFrameKind::Opened) opened.insert((*frame)->channel);
    if (kind == BridgeFrameKind::Data) {
      if (!opened.contains((*frame)->channel)) __builtin_trap();
      if ((*frame)->payload.size() > ipc::bridge::BRIDGE_CHUNK) __builtin_trap();
    }
  }
}

size_t thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// A channel's threads let go of it just before they end, so the relay can
// return while they are still exiting; the leak check after an input would
// take what they free last for a leak.
void wait_for_threads(size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (thread_count() > count && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t threads_before = thread_count();
  ipc::MemoryReader input(std::span<const uint8_t>(data, size));
  Recorder output;
  const daemon::bridge::PlaceOpener open = open_in_memory;
  (void)daemon::bridge::relay_bridge(input, output, open);
  wait_for_threads(threads_before);
  check_answers(output.bytes());
  return 0;
}
