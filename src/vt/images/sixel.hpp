#pragma once
// Sixel graphics: the decoder of the data of DCS P1 ; P2 ; P3 q data ST into
// an RGBA image. Pure: bytes in, pixels out, no terminal state.
//
// Units are pixels. A sixel byte (0x3F-0x7E) paints up to six pixel rows of
// one column; six rows make a band, and the pixel aspect (P1, or the raster
// attributes' Pan/Pad) stretches each row over that many pixel rows. The
// image grows as it is painted; raster attributes (`"Pan;Pad;Ph;Pv`) given
// before the first sixel declare a size it is at least.
//
// Sixel data cannot fail: unknown bytes are ignored, numbers saturate, and
// data that paints nothing and declares no size gives no image. Bounds:
// each side at most `kMaxSixelSide`; the image's bytes at most the image
// store's `kImageStoreLimit`, as the store keeps nothing larger (10000 x 10000
// would be 400 MB; pixels beyond are dropped and a declared size is cut to
// fit, lowest rows first); decoding stops, keeping what it painted, after
// `kMaxSixelPixelWrites`.
//
// What the caller does with an image: place it at the cursor as a cell image
// (the terminal object's `place_image`), with the cursor policy 3 while sixel
// display mode (DECSDM, mode 80) is on, otherwise whether sixel-cursor-right
// (mode 8452) is on. Nothing is placed when the decoder gives no image.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vt/images/image_store.hpp"

namespace marlinth::vt::images {

// Neither side of a sixel image exceeds this many pixels; the XTSMGRAPHICS
// answers report it as the largest geometry.
inline constexpr uint32_t kMaxSixelSide = 10000;
// One 7-byte repeat at aspect 10 paints 600,000 pixels; without a bound a
// 32 MiB string of them keeps a session busy for most of an hour. This many
// writes paint the largest image forty times over.
inline constexpr uint64_t kMaxSixelPixelWrites = 400'000'000;
// Colour registers a program can define; a register number is taken modulo
// this (its low 10 bits).
inline constexpr uint32_t kSixelRegisters = 1024;
// One repeat paints at most this many columns (the widest image).
inline constexpr uint32_t kMaxSixelRepeat = 10000;

// The decoded image: `width` and `height` (1 to kMaxSixelSide each) and its
// RGBA bytes, 4 a pixel, rows top to bottom, no padding.
struct SixelImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Decodes the data after `q`. `params` are P1 (pixel aspect), P2 (1 keeps
// unpainted pixels transparent; otherwise they take register 0's final
// colour) and P3 (unused). Nothing when the image would be empty.
std::optional<SixelImage> decode_sixel(std::span<const uint16_t> params, std::string_view data);

// The numbers after `!`, `"` or `#`: decimal numbers separated by `;`, each
// saturating at 4294967295. Only the first `kKeptSixelNumbers` are kept, as
// no command uses more; `count` says how many there were (at least 1: an
// empty list reads as one 0).
inline constexpr std::size_t kKeptSixelNumbers = 5;
struct SixelNumbers {
  std::array<uint32_t, kKeptSixelNumbers> values{};
  std::size_t count = 1;
};
// Reads from `position`, leaving it at the first byte that is neither a
// digit nor `;`.
SixelNumbers parse_sixel_numbers(std::string_view data, std::size_t& position);

}  // namespace marlinth::vt::images
