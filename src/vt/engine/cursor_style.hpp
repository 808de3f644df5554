#pragma once
// The cursor's look: a shape and whether it blinks. DECSCUSR sets the
// program's style; without one the owner's default applies.

#include <cstdint>

namespace marlinth::vt::engine {

enum class CursorShape : uint8_t { Block, Underline, Beam, HollowBlock, Hidden };

struct CursorStyle {
  CursorShape shape = CursorShape::Block;
  bool blinking = false;
  friend bool operator==(const CursorStyle&, const CursorStyle&) = default;
};

}  // namespace marlinth::vt::engine
