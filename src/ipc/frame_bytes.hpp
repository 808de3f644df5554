#pragma once
// The byte buffers frames are read into and written from. A peer may send a
// frame of up to MAX_FRAME (64 MiB), and the buffer grows by doubling on the
// way; left to the heap, such buffers stay with the allocator after use (its
// threshold for mapping big blocks rises as they are freed, and each thread's
// arena keeps what it once held), so a few large frames would leave a
// long-running server holding gigabytes it no longer uses. Blocks from
// kMappedFrameBytes up therefore come straight from mmap and go straight back
// to the system when the buffer is released; smaller ones use the heap.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace marlinth::ipc {

inline constexpr size_t kMappedFrameBytes = 256 * 1024;

template <typename T>
struct ReturningAllocator {
  using value_type = T;

  ReturningAllocator() = default;
  template <typename U>
  ReturningAllocator(const ReturningAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kMappedFrameBytes) return static_cast<T*>(::operator new(bytes));
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void deallocate(T* block, size_t count) noexcept {
    const size_t bytes = count * sizeof(T);
    if (bytes < kMappedFrameBytes) {
      ::operator delete(block);
      return;
    }
    ::munmap(block, bytes);
  }

  template <typename U>
  friend bool operator==(const ReturningAllocator&, const ReturningAllocator<U>&) {
    return true;
  }
};

using FrameBytes = std::vector<uint8_t, ReturningAllocator<uint8_t>>;

// What a frame decodes into (texts, lists) comes from the heap; this fixes the
// heap's own mapping threshold at kMappedFrameBytes, so that those too go
// back once freed instead of the threshold creeping up to 32 MiB. Servers
// call it first thing.
void map_large_heap_blocks();

}  // namespace marlinth::ipc
