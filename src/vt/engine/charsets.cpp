#include "vt/engine/charsets.hpp"

namespace marlinth::vt::engine {
namespace {

// DEC special graphics for 0x5F-0x7E.
constexpr char32_t kDecGraphics[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,  // _ ` a b c d e f
    0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,  // g h i j k l m n
    0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534,  // o p q r s t u v
    0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,  // w x y z { | } ~
};

}  // namespace

char32_t Charsets::map(char32_t ch) {
  Charset set = slots[gl];
  if (single_shift >= 0) {
    set = slots[static_cast<std::size_t>(single_shift)];
    single_shift = -1;
  }
  switch (set) {
    case Charset::Ascii:
      return ch;
    case Charset::DecSpecialGraphics:
      return ch >= 0x5F && ch <= 0x7E ? kDecGraphics[ch - 0x5F] : ch;
    case Charset::Uk:
      return ch == '#' ? char32_t{0x00A3} : ch;
  }
  return ch;
}

Charset charset_for_final(char final) {
  switch (final) {
    case '0':
      return Charset::DecSpecialGraphics;
    case 'A':
      return Charset::Uk;
    default:
      return Charset::Ascii;
  }
}

}  // namespace marlinth::vt::engine
