#pragma once
// The system's own default colours: sixteen base colours, the xterm 256-colour
// cube and grey ramp, and default foreground, background and cursor. Terminals
// start from it until a client's theme replaces it.

#include <cstdint>
#include <optional>
#include <vector>

namespace marlinth::core {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Palette {
  std::vector<Rgb> indexed;  // 256 entries
  Rgb foreground;
  Rgb background;
  Rgb cursor;
  std::optional<Rgb> bright_foreground;
  std::optional<Rgb> dim_foreground;

  friend bool operator==(const Palette&, const Palette&) = default;
};

Palette default_palette();

}  // namespace marlinth::core
