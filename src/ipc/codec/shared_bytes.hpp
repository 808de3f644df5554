#pragma once
// Bytes held by reference count, possibly a slice of a larger buffer: a
// sender hands out part of a buffer it shares (an image's pixels, sent in
// chunks) without copying it, and the buffer lives until the last slice is
// let go. A decoded value owns a buffer of its own. Equal when the bytes are.
//
// Wire form: that of any list of u8 (a u64 length, then the bytes).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "ipc/codec/codec.hpp"

namespace marlinth::ipc::codec {

class SharedBytes {
 public:
  using Buffer = std::shared_ptr<const std::vector<uint8_t>>;

  SharedBytes() = default;
  // Owns the bytes.
  SharedBytes(std::vector<uint8_t> bytes)  // NOLINT: reads like the bytes
      : buffer_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))),
        size_(buffer_->size()) {}
  // `size` bytes of `buffer` from `offset`, cut to what the buffer holds.
  SharedBytes(Buffer buffer, std::size_t offset, std::size_t size) : buffer_(std::move(buffer)) {
    const std::size_t held = buffer_ ? buffer_->size() : 0;
    offset_ = std::min(offset, held);
    size_ = std::min(size, held - offset_);
  }

  std::span<const uint8_t> span() const {
    if (!buffer_) return {};
    return std::span(*buffer_).subspan(offset_, size_);
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The buffer the bytes are a slice of (none for empty bytes never given one).
  const Buffer& buffer() const { return buffer_; }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return std::ranges::equal(a.span(), b.span());
  }

 private:
  Buffer buffer_;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
};

template <>
struct Wire<SharedBytes> {
  static void encode(BodyEncoder& out, const SharedBytes& bytes) { out.encode_bytes(bytes.span()); }
  [[nodiscard]] static Decoded<SharedBytes> decode(BodyDecoder& in) {
    return map_value(in.decode_bytes(),
                     [](std::vector<uint8_t> bytes) { return SharedBytes(std::move(bytes)); });
  }
};

}  // namespace marlinth::ipc::codec
