#pragma once
// The memory a model's API key is read into: one block of fixed size, so
// the key is never copied by a growing buffer, wiped with `explicit_bzero`
// when the buffer goes, so no copy is left behind in freed memory.

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::cli {

class KeyBuffer {
 public:
  // Far beyond any API key (they are a few hundred bytes), small enough that
  // a pipe that never ends cannot fill memory.
  static constexpr size_t kMaxKeyBytes = 64 * 1024;

  KeyBuffer();
  ~KeyBuffer();
  KeyBuffer(const KeyBuffer&) = delete;
  KeyBuffer& operator=(const KeyBuffer&) = delete;

  // Reads what one read of `fd` gives (retried when a signal interrupts it)
  // and holds it too: the bytes read, empty at the end of input. An
  // operating system error, or CliError::KeyTooLong once more than
  // `kMaxKeyBytes` would be held.
  [[nodiscard]] base::Result<std::string_view> read_more(int fd);

  std::string_view text() const { return {bytes_.get(), size_}; }

 private:
  // One byte more than a key may have, to tell a full key from a longer one.
  static constexpr size_t kCapacity = kMaxKeyBytes + 1;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

}  // namespace marlinth::cli
