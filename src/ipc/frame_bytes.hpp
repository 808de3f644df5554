#pragma once
// The byte buffers frames are read into and written from. A peer may send a
// frame of up to MAX_FRAME (64 MiB), and the buffer grows by doubling on the
// way; left to the heap, such buffers stay with the allocator after use (its
// threshold for mapping big blocks rises as they are freed, and each thread's
// arena keeps what it once held), so a few large frames would leave a
// long-running server holding gigabytes it no longer uses. Blocks from
// kMappedFrameBytes up therefore come straight from mmap and go straight back
// to the system when the buffer is released; smaller ones use the heap.
//
// New bytes are left unset: the reader fills them at once, and a standard
// container would first zero them one by one, which in an unoptimised
// sanitizer build costs more than reading the frame.

#include <cstddef>
#include <cstdint>

namespace marlinth::ipc {

inline constexpr size_t kMappedFrameBytes = 256 * 1024;

class FrameBytes {
 public:
  FrameBytes() = default;
  // `size` bytes, unset.
  explicit FrameBytes(size_t size);
  FrameBytes(FrameBytes&& other) noexcept;
  FrameBytes& operator=(FrameBytes&& other) noexcept;
  FrameBytes(const FrameBytes&) = delete;
  FrameBytes& operator=(const FrameBytes&) = delete;
  ~FrameBytes();

  // Keeps the bytes both sizes hold; bytes beyond the old size are unset.
  // Throws std::bad_alloc when no memory is left.
  void resize(size_t size);

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t* begin() { return bytes_; }
  uint8_t* end() { return bytes_ + size_; }
  const uint8_t* begin() const { return bytes_; }
  const uint8_t* end() const { return bytes_ + size_; }
  uint8_t& operator[](size_t index) { return bytes_[index]; }
  const uint8_t& operator[](size_t index) const { return bytes_[index]; }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

// What a frame decodes into (texts, lists) comes from the heap; this fixes the
// heap's own mapping threshold at kMappedFrameBytes, so that those too go
// back once freed instead of the threshold creeping up to 32 MiB. Servers
// call it first thing.
void map_large_heap_blocks();

}  // namespace marlinth::ipc
