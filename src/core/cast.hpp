#pragma once
// Asciicast version 2 recordings of the instant replay.
//
// Frames hold screens, not the program's output, so each frame becomes one
// output event that redraws the rows that changed since the last frame
// written (trailing blanks left to erase-to-end-of-line), sets the cursor's
// visibility when it changed and places the cursor; a size change gives a
// resize event and a full redraw. Times in events are seconds since the first
// frame written, with three decimals.
//
// Size limit: when the text is over the limit the older half of the remaining
// frames is given up and the recording written again. When even the last
// frames do not fit, the text is cut after the last whole line that fits, so
// what is returned is a valid recording never over the limit.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/term_size.hpp"
#include "core/replay.hpp"
#include "core/screen.hpp"

namespace marlinth::core {

// What the session host allows one recording to take.
inline constexpr uint64_t kMaxCastBytes = 0x3f00000;

enum class CursorVisibility { Shown, Hidden };

struct CastWriter {
  std::string text;
  std::vector<Row> last_rows;
  uint64_t start_time = 0;
  std::optional<base::TermSize> written_size;  // rows and cols matter
  std::optional<CursorVisibility> cursor;
};

// Nothing when there are no frames, or when even the header is over the limit.
std::optional<std::string> write_cast(std::span<const ReplayFrame> frames, std::string_view title,
                                      uint64_t limit);
CastWriter cast_header(uint64_t time_ms, base::TermSize size, std::string_view title);
void cast_frame(CastWriter& writer, uint64_t time_ms, const Screen& screen);
std::string json_string(std::string_view text);
enum class ColorRole { Foreground, Background };
// The SGR parameter of a colour; nothing for the default slots.
std::optional<std::string> sgr_color(const CellColor& color, ColorRole role);

}  // namespace marlinth::core
