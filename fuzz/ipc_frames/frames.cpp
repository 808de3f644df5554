// Reads arbitrary bytes as a stream of frames and decodes each body as a
// hello and as a hello reply, as both ends of a connection do first.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ipc/frame.hpp"
#include "ipc/hello.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlinth::ipc;
  MemoryReader reader(std::span<const uint8_t>(data, size));
  for (;;) {
    auto body = read_frame_body(reader);
    if (!body) break;
    codec::BodyDecoder hello_in(*body);
    (void)decode_hello(hello_in);
    codec::BodyDecoder reply_in(*body);
    (void)decode_hello_reply(reply_in);
  }
  return 0;
}
