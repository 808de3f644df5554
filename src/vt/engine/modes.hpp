#pragma once
// The mode word: one bit per terminal mode the engine keeps, so its owner
// reads every mode from one place (key and mouse encoding, snapshots,
// answers). Bit numbers are fixed; callers test them with `Modes::has`.

#include <cstdint>

namespace marlinth::vt::engine {

namespace mode {
inline constexpr uint32_t kShowCursor = 1u << 0;        // DECTCEM (25)
inline constexpr uint32_t kAppCursor = 1u << 1;         // DECCKM (1)
inline constexpr uint32_t kAppKeypad = 1u << 2;         // DECKPAM / DECNKM (66)
inline constexpr uint32_t kMouseClick = 1u << 3;        // 1000
inline constexpr uint32_t kBracketedPaste = 1u << 4;    // 2004
inline constexpr uint32_t kSgrMouse = 1u << 5;          // 1006
inline constexpr uint32_t kMouseMotion = 1u << 6;       // 1003
inline constexpr uint32_t kLineWrap = 1u << 7;          // DECAWM (7)
inline constexpr uint32_t kLineFeedNewLine = 1u << 8;   // LNM (20)
inline constexpr uint32_t kOrigin = 1u << 9;            // DECOM (6)
inline constexpr uint32_t kInsert = 1u << 10;           // IRM (4)
inline constexpr uint32_t kFocusReports = 1u << 11;     // 1004
inline constexpr uint32_t kAlternateScreen = 1u << 12;  // 47 / 1047 / 1049
inline constexpr uint32_t kMouseDrag = 1u << 13;        // 1002
inline constexpr uint32_t kUtf8Mouse = 1u << 14;        // 1005
inline constexpr uint32_t kAlternateScroll = 1u << 15;  // 1007
inline constexpr uint32_t kViMode = 1u << 16;           // owned by the owner, never by programs
inline constexpr uint32_t kUrgencyHints = 1u << 17;     // 1042
inline constexpr int kKittyShift = 18;                  // bits 18-22: kitty keyboard flags
inline constexpr uint32_t kKittyMask = 0x1Fu << kKittyShift;
inline constexpr uint32_t kGraphemeClustering = 1u << 23;  // 2027, effective
inline constexpr uint32_t kReverseVideo = 1u << 24;        // DECSCNM (5)
inline constexpr uint32_t kColorSchemeReports = 1u << 25;  // 2031
inline constexpr uint32_t kSixelDisplay = 1u << 26;        // DECSDM (80)
inline constexpr uint32_t kSixelCursorRight = 1u << 27;    // 8452
inline constexpr uint32_t kWin32Input = 1u << 28;          // 9001, when the owner follows it
inline constexpr uint32_t kMouseAny = kMouseClick | kMouseDrag | kMouseMotion;
// What a new or fully reset terminal starts with.
inline constexpr uint32_t kDefaults = kShowCursor | kLineWrap | kAlternateScroll | kUrgencyHints;
}  // namespace mode

// Mode 2027 as the program left it.
enum class GraphemeMode : uint8_t { Reset = 0, Set = 1, Untouched = 2 };

class Modes {
 public:
  uint32_t word() const { return word_; }
  bool has(uint32_t bit) const { return (word_ & bit) != 0; }
  void set(uint32_t bit, bool on) { word_ = on ? (word_ | bit) : (word_ & ~bit); }
  void set_kitty_flags(uint8_t flags) {
    word_ =
        (word_ & ~mode::kKittyMask) | (static_cast<uint32_t>(flags & 0x1F) << mode::kKittyShift);
  }
  void reset() { word_ = mode::kDefaults; }

 private:
  uint32_t word_ = mode::kDefaults;
};

}  // namespace marlinth::vt::engine
