/*
 * Decodes sixel text into an image. The parameters set up the starting state, then one loop reads
 * the data byte by byte, and commands that take numbers move the shared read position past their
 * arguments. Colour, column and band persist between bytes and decide where and how the next sixel
 * is painted on the canvas. The first sixel fixes the declared size and starts the canvas, so
 * raster attributes count only before it. Finishing the canvas gives the result, with register 0
 * as background unless transparency was asked for.
 */
#include "vt/images/sixel.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "vt/images/sixel_canvas.hpp"

namespace marlinth::vt::images {

namespace {

// Taking this from a sixel byte leaves its six pixel bits: '?' is 0, blank, and '~' is 63, all six
// set.
constexpr uint8_t kFirstSixel = 0x3F;
constexpr uint8_t kLastSixel = 0x7E;
// Raster attributes give the aspect as a ratio; past this the rows of a
// band would be too tall to be meant.
constexpr uint64_t kMaxRasterAspect = 10;

struct Rgb {
  uint8_t red, green, blue;
};

// The VT340's first sixteen registers; the rest start black.
constexpr std::array<Rgb, 16> kFirstRegisters{{
    {0x00, 0x00, 0x00},
    {0x33, 0x33, 0xCC},
    {0xCC, 0x21, 0x21},
    {0x33, 0xCC, 0x33},
    {0xCC, 0x33, 0xCC},
    {0x33, 0xCC, 0xCC},
    {0xCC, 0xCC, 0x33},
    {0x87, 0x87, 0x87},
    {0x42, 0x42, 0x42},
    {0x54, 0x54, 0x99},
    {0x99, 0x42, 0x42},
    {0x54, 0x99, 0x54},
    {0x99, 0x54, 0x99},
    {0x54, 0x99, 0x99},
    {0x99, 0x99, 0x54},
    {0xCC, 0xCC, 0xCC},
}};

// P1's pixel aspect, by value; values past the table mean the default, 2.
constexpr std::array<uint32_t, 10> kAspectByParam{2, 2, 5, 3, 3, 2, 2, 1, 1, 1};

// An opaque colour as the canvas stores it: its RGBA bytes as one word.
uint32_t opaque(Rgb c) {
  // Going through bytes keeps red first in memory whatever the machine's byte order.
  return std::bit_cast<uint32_t>(std::array<uint8_t, 4>{c.red, c.green, c.blue, 0xFF});
}

// Rounds to nearest, and more than 100 counts as 100: 50 gives (12750 + 50) / 100 = 128.
uint8_t from_percent(uint32_t percent) {
  return static_cast<uint8_t>((std::min(percent, 100u) * 255 + 50) / 100);
}

// The cap catches a value that floating-point error pushed slightly above 1.
uint8_t from_fraction(double value) {
  return static_cast<uint8_t>(std::min(std::lround(value * 255), 255L));
}

// DEC's hue circle has blue at 0 degrees; turning it by 240 puts red there,
// as the usual HLS formulas expect.
Rgb from_hls(uint32_t hue, uint32_t lightness, uint32_t saturation) {
  const double l = std::min(lightness, 100u) / 100.0;
  const double s = std::min(saturation, 100u) / 100.0;
  if (s == 0) return {from_fraction(l), from_fraction(l), from_fraction(l)};
  // Widened first so that a huge hue cannot wrap when 240 is added. Hue 120 becomes 0; at
  // lightness 50 and saturation 100, q is 1 and p is 0, which gives pure red.
  const double h = static_cast<double>((uint64_t{hue} + 240) % 360) / 360;
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  auto channel = [&](double t) {
    // The thirds added for red and blue can leave the 0 to 1 circle; this brings them back onto
    // it.
    t = t < 0 ? t + 1 : t - std::floor(t);
    if (t < 1.0 / 6) return from_fraction(p + (q - p) * 6 * t);
    if (t < 1.0 / 2) return from_fraction(q);
    if (t < 2.0 / 3) return from_fraction(p + (q - p) * (2.0 / 3 - t) * 6);
    return from_fraction(p);
  };
  return {channel(h + 1.0 / 3), channel(h), channel(h - 1.0 / 3)};
}

bool is_sixel(uint8_t byte) {
  return byte >= kFirstSixel && byte <= kLastSixel;
}

// Holds the state of one image and never resets it, so each decode needs a new Decoder.
class Decoder {
 public:
  explicit Decoder(std::span<const uint16_t> params) {
    // A missing first parameter acts as 0, which gives an aspect of 2.
    const uint16_t aspect_param = params.empty() ? 0 : params[0];
    aspect_ = aspect_param < kAspectByParam.size() ? kAspectByParam[aspect_param] : 2;
    transparent_ = params.size() > 1 && params[1] == 1;
    registers_.fill(opaque({0, 0, 0}));
    for (std::size_t i = 0; i < kFirstRegisters.size(); ++i) {
      registers_[i] = opaque(kFirstRegisters[i]);
    }
  }

  std::optional<SixelImage> run(std::string_view data) {
    std::size_t at = 0;
    // Bounds the painting work that short data with long repeats can cause. What was drawn so far
    // is still returned, and one run may overshoot since the check is made between commands.
    while (at < data.size() && writes_ < kMaxSixelPixelWrites) {
      const auto byte = static_cast<uint8_t>(data[at++]);
      if (is_sixel(byte)) {
        sixels(byte, 1);
        continue;
      }
      switch (byte) {
        case '!':
          repeat(data, at);
          break;
        case '"':
          raster_attributes(parse_sixel_numbers(data, at));
          break;
        case '#':
          color(parse_sixel_numbers(data, at));
          break;
        case '$':
          // Back to the left edge of the same band, so another colour can be laid over it.
          x_ = 0;
          break;
        case '-':
          ++band_;
          x_ = 0;
          break;
        default:
          break;  // anything else is not sixel data and is skipped
      }
    }
    // Register 0 is read after all the data, so the background uses its last definition.
    return canvas_.finish(declared_width_, declared_height_,
                          transparent_ ? std::nullopt : std::optional(registers_[0]));
  }

 private:
  void sixels(uint8_t byte, uint32_t count) {
    if (!data_seen_) {
      // The declared size is final now: the canvas starts at it.
      data_seen_ = true;
      canvas_.start(declared_width_, declared_height_);
    }
    const auto bits = static_cast<uint8_t>(byte - kFirstSixel);
    // Blank sixels skip the canvas and cost no writes, but still move the column on.
    if (bits != 0) writes_ += canvas_.paint(x_, count, bits, band_, aspect_, registers_[current_]);
    x_ += count;
  }

  void repeat(std::string_view data, std::size_t& at) {
    const SixelNumbers n = parse_sixel_numbers(data, at);
    // A byte that is not a sixel is left unread, so the main loop handles it as a command of its
    // own.
    if (at == data.size() || !is_sixel(static_cast<uint8_t>(data[at]))) return;
    const auto byte = static_cast<uint8_t>(data[at++]);
    // A count of 0 or none consumes the sixel and draws nothing.
    if (n.values[0] != 0) sixels(byte, std::min(n.values[0], kMaxSixelRepeat));
  }

  void raster_attributes(const SixelNumbers& n) {
    if (data_seen_) return;
    const uint64_t pan = n.values[0];
    const uint64_t pad = n.values[1];
    // If either number is 0, the aspect from the parameters stays. Otherwise the ratio is rounded:
    // 5 to 2 gives (5 + 1) / 2 = 3.
    if (pan != 0 && pad != 0) {
      aspect_ =
          static_cast<uint32_t>(pan < pad ? 1 : std::min((pan + pad / 2) / pad, kMaxRasterAspect));
    }
    // Each of these commands sets both sides afresh; a side left out becomes 0, undeclared.
    declared_width_ = n.count >= 3 ? std::min(n.values[2], kMaxSixelSide) : 0;
    declared_height_ = n.count >= 4 ? std::min(n.values[3], kMaxSixelSide) : 0;
    // A declared size is cut like the canvas: to the rows that fit.
    if (declared_width_ != 0) {
      declared_height_ = static_cast<uint32_t>(
          std::min<uint64_t>(declared_height_, detail::kMaxSixelPixels / declared_width_));
    }
  }

  void color(const SixelNumbers& n) {
    // Selects the register even when the command also defines it; the remainder keeps the index
    // inside the array.
    current_ = n.values[0] % kSixelRegisters;
    // Only exactly five numbers define a colour. "#1;2;100;0;0" makes register 1 red, while "#1"
    // just selects it.
    if (n.count != 5) return;
    const auto& v = n.values;
    registers_[current_] =
        opaque(v[1] == 1 ? from_hls(v[2], v[3], v[4])
                         : Rgb{from_percent(v[2]), from_percent(v[3]), from_percent(v[4])});
  }

  std::array<uint32_t, kSixelRegisters> registers_{};
  uint32_t current_ = 0;
  uint32_t aspect_ = 2;
  bool transparent_ = false;
  uint64_t x_ = 0;
  uint64_t band_ = 0;
  uint32_t declared_width_ = 0;
  uint32_t declared_height_ = 0;
  bool data_seen_ = false;
  uint64_t writes_ = 0;
  detail::SixelCanvas canvas_;
};

}  // namespace

SixelNumbers parse_sixel_numbers(std::string_view data, std::size_t& position) {
  SixelNumbers numbers;
  uint64_t value = 0;
  for (; position < data.size(); ++position) {
    const char c = data[position];
    if (c >= '0' && c <= '9') {
      // Capped after every digit, so a number of any length stays at the 32-bit maximum and cannot
      // overflow.
      value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'),
                                 std::numeric_limits<uint32_t>::max());
    } else if (c == ';') {
      // Numbers past the kept ones are counted but not stored, so callers can still tell that
      // there were too many.
      if (numbers.count <= kKeptSixelNumbers)
        numbers.values[numbers.count - 1] = static_cast<uint32_t>(value);
      ++numbers.count;
      value = 0;
    } else {
      break;
    }
  }
  // The last number has no ';' after it. With no digits it is stored as 0, so "5;" reads as 5 and
  // 0.
  if (numbers.count <= kKeptSixelNumbers)
    numbers.values[numbers.count - 1] = static_cast<uint32_t>(value);
  return numbers;
}

std::optional<SixelImage> decode_sixel(std::span<const uint16_t> params, std::string_view data) {
  return Decoder(params).run(data);
}

}  // namespace marlinth::vt::images
