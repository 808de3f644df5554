#pragma once
// The inline-image escape sequence (OSC 1337 "File=") that `marlinth imgcat`
// writes: the image's bytes in Base64 with its arguments (name, display size,
// byte count). The image is not decoded here; the terminal does that.
//
// Forms:
//   - whole: ESC ] 1337 ; File= ARGS : BASE64 BEL, one sequence;
//   - multipart: "MultipartFile=ARGS", then "FilePart=CHUNK" pieces of
//     kImagePartChars Base64 characters, then "FileEnd", each its own
//     ESC ] 1337 ; PIECE BEL. Terminals cap the length of one OSC string, so
//     an image whose Base64 passes kWholeImageMaxChars goes in pieces;
//   - inside tmux, always multipart, each piece wrapped for tmux's
//     passthrough (ESC P tmux; PIECE-WITH-ESC-DOUBLED ESC \).
// Every form ends with one newline.
//
// The output is handed on in pieces of about kOutputChunkBytes, each encoded
// just before it is written, so neither an image's Base64 text nor its output
// is ever held whole.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::cli {

inline constexpr size_t kImagePartChars = 65536;
// Our terminal and others cap OSC strings at 8 MiB; 6 MiB of Base64 leaves
// room for the arguments and for terminals with smaller caps.
inline constexpr size_t kWholeImageMaxChars = 6u << 20;
// The multipart form takes at most 64 MiB of Base64: 48 MiB of image.
inline constexpr size_t kMaxImageBytes = 48u << 20;
// Large enough that writing costs few calls, small enough to stay in cache.
inline constexpr size_t kOutputChunkBytes = 1u << 20;

enum class Tmux { No, Yes };

// A size as typed ("40", "300px", "50%"), or the isn't-a-size error.
[[nodiscard]] base::Result<std::string> parse_size(std::string_view text);

// "inline=1", then ";width=W" and ";height=H" when given.
std::string image_params(const std::optional<std::string>& width,
                         const std::optional<std::string>& height);

// Takes one piece of the output; its failure stops the image there.
using WriteOutput = std::function<base::Status(std::string_view)>;

// Writes the complete output for one image through `write`. The `size` key
// and the form come from `data` as given.
[[nodiscard]] base::Status send_inline_image(std::string_view params,
                                             const std::optional<std::string>& name,
                                             std::string_view data, Tmux tmux,
                                             const WriteOutput& write);

}  // namespace marlinth::cli
