#pragma once
// Character sets G0-G3 as xterm handles them for 7-bit text: each slot holds
// ASCII, the DEC special graphics (line drawing) set or the UK set; SO/SI pick
// G1/G0 for GL, SS2/SS3 pick G2/G3 for one character.

#include <array>
#include <cstdint>

namespace marlinth::vt::engine {

enum class Charset : uint8_t { Ascii, DecSpecialGraphics, Uk };

struct Charsets {
  std::array<Charset, 4> slots{};  // G0-G3
  uint8_t gl = 0;                  // slot invoked into GL
  int8_t single_shift = -1;        // slot for the next character only, or -1

  // True when every printable ASCII byte prints as itself (the fast path).
  bool plain() const { return slots[gl] == Charset::Ascii && single_shift < 0; }
  // Maps one printable ASCII byte through the set in use; consumes a single shift.
  char32_t map(char32_t ch);

  friend bool operator==(const Charsets&, const Charsets&) = default;
};

// The set an ESC ( / ) / * / + final byte designates, or Ascii for unknown ones.
Charset charset_for_final(char final);

}  // namespace marlinth::vt::engine
