#pragma once
// Following an image file's structure to where it ends, for the files a
// command writes to the terminal unchanged: PNG chunks, GIF blocks and data
// sub-blocks, JPEG segments and the entropy-coded data after a scan header.
// A walk decodes nothing and allocates nothing: it reads the bytes seen so
// far from where it stopped, and stops again where it needs bytes not yet
// seen, so a file is walked once however its bytes are cut into offers.
//
// Offsets count from the start of the file and are 64-bit: a PNG chunk may
// declare up to 2 GiB, far past what anyone holds; the walk only moves its
// position there and waits (the receiver gives up at its own limit).

#include <cstdint>
#include <span>

#include "vt/images/image_file.hpp"

namespace marlinth::vt::images {

// Where a walk stands: the next structure to read and what it is.
struct FileWalk {
  enum class Stage : uint8_t {
    FirstChunk,        // PNG: a chunk header, which must be IHDR's
    Chunk,             // PNG: a chunk header, never IHDR's again
    ScreenDescriptor,  // GIF: the logical screen descriptor
    Block,             // GIF: an extension, image descriptor or trailer
    SubBlock,          // GIF: a data sub-block's size byte
    Segment,           // JPEG: FF and a marker
    EntropyData,       // JPEG: scan data, up to the next marker
  };
  uint64_t position = 0;
  Stage stage = Stage::FirstChunk;
  friend bool operator==(const FileWalk&, const FileWalk&) = default;
};

// A walk of `kind` from just after its signature: PNG at 8, GIF at 6 (its
// signature's version), JPEG at 2 (after the start-of-image marker).
FileWalk start_walk(ImageKind kind);

struct WalkResult {
  enum class Status : uint8_t {
    NeedsMore,  // the file goes on past the bytes seen
    Broken,     // a structure error: this is no file of the kind
    Ended,      // the file ends after `end` bytes
  };
  Status status = Status::NeedsMore;
  uint64_t end = 0;
};

// Goes on with `walk` over `data`, the file's bytes seen so far from its
// first byte; `data` only ever grows between calls of one walk.
WalkResult walk_file(FileWalk& walk, std::span<const uint8_t> data);

}  // namespace marlinth::vt::images
