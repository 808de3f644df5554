#include "ipc/frame_bytes.hpp"

#include <malloc.h>

namespace marlinth::ipc {

void map_large_heap_blocks() {
  // Setting the threshold also turns off its adjustment on every free.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrameBytes));
}

}  // namespace marlinth::ipc
