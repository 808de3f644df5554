// Holding a command's output while it looks like an image file, and giving
// it back whole: as a file, or as the bytes it was.

#include "vt/images/image_file_receiver.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace marlinth::vt::images {

namespace {

constexpr uint8_t kEscapeByte = 0x1B;
constexpr uint8_t kBellByte = 0x07;
// The longest signature; sniffing more tells nothing.
constexpr std::size_t kSniffedBytes = 16;
// An inline file's introducer: output holding one is no raw image file.
constexpr std::string_view kInlineFileIntroducer = "\x1b]1337;";

bool may_be_image(Sniffed sniffed) {
  return sniffed != Sniffed::NotImage;
}

// One escape sequence at the start of `bytes` (which starts with ESC): its
// length, or nothing when none ends within `bytes`.
std::optional<std::size_t> leading_sequence(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) return std::nullopt;
  if (bytes[1] == '[') {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return i + 1;
      if (bytes[i] < 0x20 || bytes[i] > 0x3F) return std::nullopt;
    }
    return std::nullopt;
  }
  if (bytes[1] == ']') {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      if (bytes[i] == kBellByte) return i + 1;
      if (bytes[i] == kEscapeByte && i + 1 < bytes.size() && bytes[i + 1] == '\\') return i + 2;
    }
    return std::nullopt;
  }
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if (bytes[i] >= 0x30 && bytes[i] <= 0x7E) return i + 1;
    if (bytes[i] < 0x20 || bytes[i] > 0x2F) return std::nullopt;
  }
  return std::nullopt;
}

// The leading bytes (at most `kSniffedBytes`) with each CR LF turned into
// LF, in `out`; their count, or nothing when a LF comes without a CR. A CR
// at the end is left out: its LF may follow. Every command's output is
// sniffed, so this stays off the heap.
std::optional<std::size_t> unwrap_lead(std::span<const uint8_t> lead,
                                       std::array<uint8_t, kSniffedBytes>& out) {
  std::size_t n = 0;
  for (const uint8_t b : lead) {
    if (b != '\n') {
      out[n++] = b;
    } else if (n > 0 && out[n - 1] == '\r') {
      out[n - 1] = '\n';
    } else {
      return std::nullopt;
    }
  }
  if (n > 0 && out[n - 1] == '\r') --n;
  return n;
}

// The output may be an image file as written, or as a pty wrote it.
bool may_start_file(std::span<const uint8_t> bytes) {
  const auto lead = bytes.first(std::min(bytes.size(), kSniffedBytes));
  // Unwrapping keeps the first byte, or makes a CR into a LF, which begins
  // no signature: output whose first byte begins none (nearly every
  // command's) is no image either way, and is not unwrapped.
  if (!may_be_image(sniff_image(lead.first(1)))) return false;
  if (may_be_image(sniff_image(lead))) return true;
  std::array<uint8_t, kSniffedBytes> unwrapped;
  const auto length = unwrap_lead(lead, unwrapped);
  return length && may_be_image(sniff_image(std::span(unwrapped).first(*length)));
}

bool contains_introducer(std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find(kInlineFileIntroducer) != std::string_view::npos;
}

}  // namespace

namespace receiver {

std::span<const uint8_t> Complete::file() const {
  if (unwrapped.empty()) return written_file();
  return std::span(unwrapped).first(file_size);
}

}  // namespace receiver

ReceiverOutcome ImageFileReceiver::offer(std::span<const uint8_t> bytes, Clock::time_point now) {
  if (held_.empty()) {
    if (bytes.empty()) return receiver::Pass{};
    if (bytes[0] == kEscapeByte) {
      const auto length =
          leading_sequence(bytes.first(std::min(bytes.size(), kLeadingSequenceWindow)));
      if (length) return receiver::PassPrefix{*length};
      return receiver::Pass{};
    }
    if (!may_start_file(bytes)) return receiver::Pass{};
  }
  const std::size_t held_before = held_.size();
  hold(bytes);
  last_data_ = now;

  const WalkResult walked_to = walk();
  switch (walked_to.status) {
    case WalkResult::Status::Ended: {
      receiver::Complete complete;
      complete.file_size = static_cast<std::size_t>(walked_to.end);
      complete.written_size = complete.file_size;
      if (unwrapping_) {
        // Each LF of the file stood for the pty's CR LF.
        const auto file = std::span(unwrapped_).first(complete.file_size);
        complete.written_size += static_cast<std::size_t>(std::ranges::count(file, '\n'));
        unwrapped_.resize(complete.file_size);
        complete.unwrapped = std::move(unwrapped_);
      }
      complete.held = std::move(held_);
      reset();
      return complete;
    }
    case WalkResult::Status::Broken:
      return receiver::GiveUp{give_up()};
    case WalkResult::Status::NeedsMore:
      break;
  }
  // The introducer may have begun in the bytes held before: it is 7 bytes,
  // so its first 6 may be there.
  const std::size_t look_from =
      held_before - std::min(held_before, kInlineFileIntroducer.size() - 1);
  if (contains_introducer(std::span(held_).subspan(look_from)) || held_.size() > kMaxHeldFileBytes)
    return receiver::GiveUp{give_up()};
  return receiver::Hold{};
}

std::vector<uint8_t> ImageFileReceiver::give_up() {
  std::vector<uint8_t> bytes = std::move(held_);
  reset();
  return bytes;
}

void ImageFileReceiver::hold(std::span<const uint8_t> bytes) {
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  while (unwrapping_ && !bytes.empty()) {
    const auto line_feed = std::ranges::find(bytes, uint8_t{'\n'});
    unwrapped_.insert(unwrapped_.end(), bytes.begin(), line_feed);
    if (line_feed == bytes.end()) break;
    if (unwrapped_.empty() || unwrapped_.back() != '\r') {
      stop_unwrapping();  // a LF of the file itself: nothing was turned
      break;
    }
    unwrapped_.back() = '\n';
    bytes = bytes.subspan(static_cast<std::size_t>(line_feed - bytes.begin()) + 1);
  }
}

void ImageFileReceiver::stop_unwrapping() {
  unwrapping_ = false;
  unwrapped_ = {};
  walk_.reset();  // its offsets were into the unwrapped bytes
}

std::span<const uint8_t> ImageFileReceiver::walked() const {
  if (!unwrapping_) return held_;
  // A CR at the end may yet be the first half of a CR LF.
  const std::size_t size = unwrapped_.size() - (!unwrapped_.empty() && unwrapped_.back() == '\r');
  return std::span(unwrapped_).first(size);
}

WalkResult ImageFileReceiver::walk() {
  for (;;) {
    const auto data = walked();
    if (!walk_) {
      const Sniffed sniffed = sniff_image(data.first(std::min(data.size(), kSniffedBytes)));
      if (sniffed == Sniffed::Maybe) return {WalkResult::Status::NeedsMore, 0};
      if (const auto kind = sniffed_kind(sniffed)) {
        walk_ = start_walk(*kind);
      } else if (unwrapping_) {
        stop_unwrapping();
        continue;
      } else {
        return {WalkResult::Status::Broken, 0};
      }
    }
    const WalkResult result = walk_file(*walk_, data);
    if (result.status != WalkResult::Status::Broken || !unwrapping_) return result;
    stop_unwrapping();  // perhaps the file is whole as written
  }
}

void ImageFileReceiver::reset() {
  held_ = {};
  unwrapped_ = {};
  unwrapping_ = true;
  walk_.reset();
  last_data_.reset();
}

}  // namespace marlinth::vt::images
