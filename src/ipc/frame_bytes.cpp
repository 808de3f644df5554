#include "ipc/frame_bytes.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace marlinth::ipc {

namespace {

uint8_t* allocate_frame_bytes(size_t size) {
  if (size == 0) return nullptr;
  if (size < kMappedFrameBytes) return static_cast<uint8_t*>(::operator new(size));
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return static_cast<uint8_t*>(block);
}

void release_frame_bytes(uint8_t* bytes, size_t size) noexcept {
  if (size == 0) return;
  if (size < kMappedFrameBytes) {
    ::operator delete(bytes);
    return;
  }
  ::munmap(bytes, size);
}

}  // namespace

FrameBytes::FrameBytes(size_t size) : bytes_(allocate_frame_bytes(size)), size_(size) {}

FrameBytes::FrameBytes(FrameBytes&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FrameBytes& FrameBytes::operator=(FrameBytes&& other) noexcept {
  if (this != &other) {
    release_frame_bytes(bytes_, size_);
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FrameBytes::~FrameBytes() {
  release_frame_bytes(bytes_, size_);
}

void FrameBytes::resize(size_t size) {
  if (size == size_) return;
  uint8_t* grown = allocate_frame_bytes(size);
  if (const size_t kept = std::min(size, size_); kept > 0) std::memcpy(grown, bytes_, kept);
  release_frame_bytes(bytes_, size_);
  bytes_ = grown;
  size_ = size;
}

void map_large_heap_blocks() {
  // Setting the threshold also turns off its adjustment on every free, and
  // with it the trim threshold's, which would stay at 128 KiB: the heap's
  // top would then go back to the system and come again as fresh pages for
  // every block of a few tens of KiB a busy server makes and frees. It is
  // set as the adjustment would set it, twice the mapping threshold.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrameBytes));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kMappedFrameBytes));
}

}  // namespace marlinth::ipc
