// The three structure walks. Each step reads one structure at the walk's
// position; a structure not wholly seen yet leaves the walk where it is, so
// reading it again with more bytes gives the same answer.

#include "vt/images/image_file_walk.hpp"

#include <algorithm>

namespace marlinth::vt::images {

namespace {

using Stage = FileWalk::Stage;
using Status = WalkResult::Status;

constexpr WalkResult kNeedsMore{Status::NeedsMore, 0};
constexpr WalkResult kBroken{Status::Broken, 0};

// `count` bytes at `at` are seen.
bool seen(std::span<const uint8_t> data, uint64_t at, uint64_t count) {
  return at <= data.size() && data.size() - at >= count;
}

uint32_t big_endian32(std::span<const uint8_t> data, uint64_t at) {
  return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 |
         data[at + 3];
}

uint32_t big_endian16(std::span<const uint8_t> data, uint64_t at) {
  return uint32_t{data[at]} << 8 | data[at + 1];
}

bool is_letter(uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// --- PNG: chunks of a length (below 2^31), a type of four letters, the
// data and a CRC; the file ends with IEND's chunk.

constexpr uint8_t kIhdr[] = {'I', 'H', 'D', 'R'};
constexpr uint8_t kIend[] = {'I', 'E', 'N', 'D'};

bool chunk_type_is(std::span<const uint8_t> data, uint64_t at, std::span<const uint8_t> type) {
  return std::equal(type.begin(), type.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
}

WalkResult walk_png(FileWalk& walk, std::span<const uint8_t> data) {
  for (;;) {
    if (!seen(data, walk.position, 8)) return kNeedsMore;
    const uint64_t at = walk.position;
    if (data[at] >= 0x80) return kBroken;
    if (!std::all_of(data.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     data.begin() + static_cast<std::ptrdiff_t>(at + 8), is_letter))
      return kBroken;
    const bool ihdr = chunk_type_is(data, at + 4, kIhdr);
    if (ihdr != (walk.stage == Stage::FirstChunk)) return kBroken;
    const uint64_t end = at + big_endian32(data, at) + 12;
    if (chunk_type_is(data, at + 4, kIend)) {
      if (end > data.size()) return kNeedsMore;
      return {Status::Ended, end};
    }
    walk.stage = Stage::Chunk;
    walk.position = end;
  }
}

// --- GIF: the screen descriptor and its colour table, then blocks until
// the trailer; extensions and images carry data sub-blocks.

constexpr uint8_t kGifExtension = 0x21;
constexpr uint8_t kGifImage = 0x2C;
constexpr uint8_t kGifTrailer = 0x3B;

// The colour table a descriptor's flags announce, in bytes.
uint64_t colour_table_bytes(uint8_t flags) {
  if (!(flags & 0x80)) return 0;
  return uint64_t{3} << ((flags & 0x07) + 1);
}

WalkResult walk_gif(FileWalk& walk, std::span<const uint8_t> data) {
  for (;;) {
    const uint64_t at = walk.position;
    switch (walk.stage) {
      case Stage::ScreenDescriptor:
        if (!seen(data, at, 7)) return kNeedsMore;
        walk.position = at + 7 + colour_table_bytes(data[at + 4]);
        walk.stage = Stage::Block;
        break;
      case Stage::Block:
        if (!seen(data, at, 1)) return kNeedsMore;
        if (data[at] == kGifTrailer) return {Status::Ended, at + 1};
        if (data[at] == kGifExtension) {
          if (!seen(data, at, 2)) return kNeedsMore;
          walk.position = at + 2;  // the introducer and the label
        } else if (data[at] == kGifImage) {
          if (!seen(data, at, 10)) return kNeedsMore;
          // The descriptor, its colour table, then the LZW code size byte.
          walk.position = at + 10 + colour_table_bytes(data[at + 9]) + 1;
        } else {
          return kBroken;
        }
        walk.stage = Stage::SubBlock;
        break;
      case Stage::SubBlock:
        if (!seen(data, at, 1)) return kNeedsMore;
        if (data[at] == 0) walk.stage = Stage::Block;
        walk.position = at + 1 + data[at];
        break;
      case Stage::FirstChunk:
      case Stage::Chunk:
      case Stage::Segment:
      case Stage::EntropyData:
        return kBroken;  // another format's stage
    }
  }
}

// --- JPEG: marker segments, most with a length; after a scan header the
// entropy-coded data runs to the next marker that is not a stuffed zero,
// a restart or fill.

constexpr uint8_t kJpegMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kTemporary = 0x01;

bool is_restart(uint8_t marker) {
  return marker >= 0xD0 && marker <= 0xD7;
}

// Moves the walk to the next marker inside scan data; false when the bytes
// seen end before one (the walk then stands where the search goes on).
bool find_scan_end(FileWalk& walk, std::span<const uint8_t> data) {
  uint64_t at = walk.position;
  if (at >= data.size()) return false;  // the scan header itself is not all seen
  for (;;) {
    const auto* from = data.data() + at;
    const auto* found = std::find(from, data.data() + data.size(), kJpegMarker);
    at = static_cast<uint64_t>(found - data.data());
    if (at + 1 >= data.size()) {
      walk.position = std::min<uint64_t>(at, data.size());
      return false;
    }
    const uint8_t next = data[at + 1];
    if (next == 0x00 || is_restart(next)) {
      at += 2;
    } else if (next == kJpegMarker) {
      at += 1;
    } else {
      walk.position = at;
      return true;
    }
  }
}

WalkResult walk_jpeg(FileWalk& walk, std::span<const uint8_t> data) {
  for (;;) {
    if (walk.stage == Stage::EntropyData) {
      if (!find_scan_end(walk, data)) return kNeedsMore;
      walk.stage = Stage::Segment;
    }
    const uint64_t at = walk.position;
    if (!seen(data, at, 2)) return kNeedsMore;
    if (data[at] != kJpegMarker) return kBroken;
    const uint8_t marker = data[at + 1];
    if (marker == 0x00 || marker == kStartOfImage) return kBroken;
    if (marker == kEndOfImage) return {Status::Ended, at + 2};
    if (marker == kJpegMarker) {
      walk.position = at + 1;  // a fill byte
    } else if (marker == kTemporary || is_restart(marker)) {
      walk.position = at + 2;
    } else {
      if (!seen(data, at, 4)) return kNeedsMore;
      const uint32_t length = big_endian16(data, at + 2);
      if (length < 2) return kBroken;
      walk.position = at + 2 + length;
      if (marker == kStartOfScan) walk.stage = Stage::EntropyData;
    }
  }
}

}  // namespace

FileWalk start_walk(ImageKind kind) {
  switch (kind) {
    case ImageKind::Png:
      return {8, Stage::FirstChunk};
    case ImageKind::Gif:
      return {6, Stage::ScreenDescriptor};
    case ImageKind::Jpeg:
      return {2, Stage::Segment};
  }
  return {};
}

WalkResult walk_file(FileWalk& walk, std::span<const uint8_t> data) {
  switch (walk.stage) {
    case Stage::FirstChunk:
    case Stage::Chunk:
      return walk_png(walk, data);
    case Stage::ScreenDescriptor:
    case Stage::Block:
    case Stage::SubBlock:
      return walk_gif(walk, data);
    case Stage::Segment:
    case Stage::EntropyData:
      return walk_jpeg(walk, data);
  }
  return kBroken;
}

}  // namespace marlinth::vt::images
