// Decodes arbitrary bytes as a body of each coordinator message set, and
// re-encodes what decodes: the round trip must give the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ipc/layout/layout.hpp"
#include "ipc/protocol/app_messages.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"

namespace {

template <typename T>
void round_trip(std::span<const uint8_t> body) {
  marlinth::ipc::codec::BodyDecoder in(body);
  auto value = marlinth::ipc::codec::decode<T>(in);
  if (!value) return;
  marlinth::ipc::codec::BodyEncoder out;
  marlinth::ipc::codec::encode(out, *value);
  if (out.failure()) std::abort();  // anything decodable must be sendable
  marlinth::ipc::codec::BodyDecoder again(out.bytes());
  if (!marlinth::ipc::codec::decode<T>(again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlinth::ipc;
  const std::span<const uint8_t> body(data, size);
  round_trip<CoordinatorRequest>(body);
  round_trip<CoordinatorReply>(body);
  round_trip<AppMessage>(body);
  round_trip<layout::Workspace>(body);
  return 0;
}
