// Decodes arbitrary bytes as a session request and as a session event, the
// way a session host and its clients read each other's frame bodies. Whatever
// decodes must encode again and decode to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ipc/session/events.hpp"
#include "ipc/session/requests.hpp"

namespace {

using namespace marlinth::ipc;

void check_request(std::span<const uint8_t> body) {
  auto request = session::decode_session_request(body);
  if (!request) return;
  codec::BodyEncoder out;
  session::encode_session_request(*request, out);
  auto again = session::decode_session_request(out.bytes());
  if (!again || *again != *request) std::abort();
}

void check_event(std::span<const uint8_t> body) {
  codec::BodyDecoder in(body);
  auto event = session::decode_session_event(in);
  if (!event) return;
  auto encoded = session::encode_session_event(*event);
  if (!encoded) std::abort();
  codec::BodyDecoder again_in(*encoded);
  auto again = session::decode_session_event(again_in);
  if (!again || *again != *event) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> body(data, size);
  check_request(body);
  check_event(body);
  return 0;
}
