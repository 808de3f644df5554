#pragma once
// Colours as the engine stores them in cells and in the pen.
//
// A colour is four bytes: a kind and three data bytes. `Named` colours name a
// colour slot (0-15 the base colours, or one of the special slots below) whose
// actual RGB value is decided by whoever draws the cell; `Indexed` is a
// 256-colour index chosen with 38;5;n; `Rgb` is direct colour. SGR 31 and
// 38;5;1 both end up as colour 1 but stay distinguishable, so that the pen can
// be written back exactly as the program chose it.

#include <cstdint>

namespace marlinth::vt::engine {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 269 colour slots: 0-255 indexed colours, then these.
namespace slot {
inline constexpr uint16_t kForeground = 256;
inline constexpr uint16_t kBackground = 257;
inline constexpr uint16_t kCursor = 258;
inline constexpr uint16_t kDimBase = 259;  // 259-266: dim variants of colours 0-7
inline constexpr uint16_t kBrightForeground = 267;
inline constexpr uint16_t kDimForeground = 268;
inline constexpr uint16_t kCount = 269;
}  // namespace slot

enum class ColorKind : uint8_t { Named, Indexed, Rgb, None };

class Color {
 public:
  constexpr Color() = default;
  static constexpr Color named(uint16_t slot_number) {
    return Color(ColorKind::Named, static_cast<uint8_t>(slot_number & 0xFF),
                 static_cast<uint8_t>(slot_number >> 8), 0);
  }
  static constexpr Color indexed(uint8_t index) { return Color(ColorKind::Indexed, index, 0, 0); }
  static constexpr Color rgb(Rgb c) { return Color(ColorKind::Rgb, c.r, c.g, c.b); }
  // "No colour of its own": used for the underline colour only.
  static constexpr Color none() { return Color(ColorKind::None, 0, 0, 0); }
  static constexpr Color default_foreground() { return named(slot::kForeground); }
  static constexpr Color default_background() { return named(slot::kBackground); }

  constexpr ColorKind kind() const { return kind_; }
  // The slot of a named colour.
  constexpr uint16_t slot_number() const { return static_cast<uint16_t>(a_ | (b_ << 8)); }
  constexpr uint8_t index() const { return a_; }
  constexpr Rgb rgb_value() const { return Rgb{a_, b_, c_}; }

  friend constexpr bool operator==(const Color&, const Color&) = default;

 private:
  constexpr Color(ColorKind kind, uint8_t a, uint8_t b, uint8_t c)
      : kind_(kind), a_(a), b_(b), c_(c) {}
  ColorKind kind_ = ColorKind::Named;
  uint8_t a_ = slot::kForeground & 0xFF;
  uint8_t b_ = slot::kForeground >> 8;
  uint8_t c_ = 0;
};

static_assert(sizeof(Color) == 4);

}  // namespace marlinth::vt::engine
