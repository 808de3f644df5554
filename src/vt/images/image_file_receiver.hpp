#pragma once
// The image-file receiver: when a command writes a PNG, GIF or JPEG file to
// the terminal unchanged, the terminal shows the image instead of the file's
// bytes. While the terminal watches a command's output it offers the output
// here; the receiver looks at the first bytes, holds the output while it
// looks like an image file, walks the file's structure (image_file_walk.hpp)
// to find where it ends, and hands the whole file back. Everything that turns
// out not to be an image goes back to the terminal unchanged and in order:
// the bytes given back and the files, joined, are exactly the bytes offered.
//
// A pty that turns each LF into CR LF changes the file on its way: while no
// LF has come without a CR before it, the receiver also keeps the bytes with
// every CR LF turned back into LF and walks those; a file found there is that
// form, and the CRs the pty added are not part of it.
//
// Bounds: at most kMaxHeldFileBytes are held (then the receiver gives up);
// the terminal gives up what is held kHeldFileTimeout after the last offer.
// An OSC 1337 string inside held output makes the receiver give up at once,
// so that string reaches the terminal's own handling of inline files.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vt/images/image_file.hpp"
#include "vt/images/image_file_walk.hpp"

namespace marlinth::vt::images {

// A file that has not ended by 64 MiB is not shown: about the largest
// picture a terminal pane usefully draws, and what the image store could
// take from a few of them.
inline constexpr std::size_t kMaxHeldFileBytes = 0x4000000;
// A program that stops in the middle of a file gets its bytes shown as
// text this long after it last wrote: quick enough not to look stuck,
// long enough for a pty to carry a file's next piece.
inline constexpr std::chrono::milliseconds kHeldFileTimeout{250};
// Escape sequences at the start of watched output are let through when they
// end within this many bytes; a longer one ends the watch.
inline constexpr std::size_t kLeadingSequenceWindow = 4096;

namespace receiver {
// Feed every offered byte as ordinary output; the watch ends.
struct Pass {
  friend bool operator==(const Pass&, const Pass&) = default;
};
// Feed the first `length` offered bytes (one escape sequence), then offer
// the rest again.
struct PassPrefix {
  std::size_t length = 0;
  friend bool operator==(const PassPrefix&, const PassPrefix&) = default;
};
// The bytes are held: feed nothing now.
struct Hold {
  friend bool operator==(const Hold&, const Hold&) = default;
};
// Feed these bytes (everything held, the offer's among them) as ordinary
// output; the watch ends.
struct GiveUp {
  std::vector<uint8_t> bytes;
  friend bool operator==(const GiveUp&, const GiveUp&) = default;
};
// A whole file. `held` is every byte held, the file as it was written first;
// the file itself is `file()`, and the bytes after it, which are to be
// offered again, are `rest()`.
struct Complete {
  std::vector<uint8_t> held;
  std::vector<uint8_t> unwrapped;  // the file with the pty's CRs taken out; empty without them
  std::size_t file_size = 0;       // bytes of `file()`
  std::size_t written_size = 0;    // bytes of `held` the file took

  std::span<const uint8_t> file() const;
  std::span<const uint8_t> written_file() const { return std::span(held).first(written_size); }
  std::span<const uint8_t> rest() const { return std::span(held).subspan(written_size); }
  friend bool operator==(const Complete&, const Complete&) = default;
};
}  // namespace receiver

using ReceiverOutcome = std::variant<receiver::Pass, receiver::PassPrefix, receiver::Hold,
                                     receiver::GiveUp, receiver::Complete>;

class ImageFileReceiver {
 public:
  using Clock = std::chrono::steady_clock;

  // `bytes` are not empty. Offered while nothing is held, output starting
  // with ESC passes an escape sequence at a time, and output that cannot be
  // the start of an image file passes whole.
  ReceiverOutcome offer(std::span<const uint8_t> bytes, Clock::time_point now);
  // Everything held, in order; the receiver is empty afterwards.
  std::vector<uint8_t> give_up();

  bool holding() const { return !held_.empty(); }
  // When bytes were last offered while holding; nothing when none are held.
  std::optional<Clock::time_point> last_data() const { return last_data_; }

 private:
  void hold(std::span<const uint8_t> bytes);
  void stop_unwrapping();
  // Walks the data, sniffing its kind first when still open.
  WalkResult walk();
  std::span<const uint8_t> walked() const;
  void reset();

  std::vector<uint8_t> held_;
  std::vector<uint8_t> unwrapped_;  // while `unwrapping_`
  bool unwrapping_ = true;
  std::optional<FileWalk> walk_;  // none while the kind is open
  std::optional<Clock::time_point> last_data_;
};

}  // namespace marlinth::vt::images
