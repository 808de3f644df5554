#pragma once
// Helpers of the session protocol tests: bytes collected by a writer, and
// one filled-in value of every request and event variant, in wire order.

#include <cstdint>
#include <span>
#include <vector>

#include "ipc/byte_stream.hpp"
#include "ipc/session/events.hpp"
#include "ipc/session/requests.hpp"

namespace marlinth::ipc::testing {

class VectorWriter final : public ByteWriter {
 public:
  std::expected<void, IoError> write_all(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    ++writes_;
    return {};
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  int writes() const { return writes_; }

 private:
  std::vector<uint8_t> bytes_;
  int writes_ = 0;
};

// Index i holds variant i, with fields that differ from their defaults.
std::vector<session::SessionRequest> every_request();
std::vector<session::SessionEvent> every_event();

// A tmux layout of `depth` splits, each holding the next and one pane.
session::TmuxLayoutView nested_splits(unsigned depth);

}  // namespace marlinth::ipc::testing
