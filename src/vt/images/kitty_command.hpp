#pragma once
// Kitty graphics commands: the control data of an APC "G" string parsed into
// a `GraphicsCommand`, the replies the protocol defines, and the assembly of
// transfers sent in chunks (m=1 ... m=0).
//
// A command reads "key=value,key=value;payload". Numbers are decimal; keys
// outside the protocol's table make the whole command invalid unless they
// are upper-case letters or `u`, which later versions of the protocol use
// and which are ignored here. An invalid command is dropped unanswered.
//
// The payload is Base64 text. A chunked transfer's text is decoded as its
// chunks arrive, so a large image is held once, as bytes; a '=' ends only
// its own chunk's text, as programs pad each chunk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/base64.hpp"

namespace marlinth::vt::images {

struct GraphicsCommand {
  char action = 'T';        // T t p d q; a c f (animation) are refused later
  uint8_t quiet = 0;        // 0 every reply, 1 errors only, 2 none
  char medium = 'd';        // only d (data in the escape code) is served
  uint32_t format = 32;     // 24 RGB, 32 RGBA, 100 PNG
  bool compressed = false;  // o=z
  uint32_t data_width = 0;
  uint32_t data_height = 0;
  uint32_t image_id = 0;
  uint32_t image_number = 0;
  uint32_t placement_id = 0;
  bool more = false;  // m=1: more chunks follow
  // The shown part of the image in pixels; for deletes, a cell (x, y) or an
  // id range (x to y).
  uint32_t source_x = 0;
  uint32_t source_y = 0;
  uint32_t source_width = 0;   // 0: to the right edge
  uint32_t source_height = 0;  // 0: to the bottom edge
  uint32_t x_offset = 0;       // pixels inside the first cell
  uint32_t y_offset = 0;
  uint32_t columns = 0;  // cells to fill; 0: from the size
  uint32_t rows = 0;
  bool keep_cursor = false;        // C=1
  bool virtual_placement = false;  // U=1: shown through placeholder cells
  int32_t z = 0;
  uint32_t parent_id = 0;  // relative placements, refused
  char delete_target = 'a';
  // Some key other than m and q was given: the command is no continuation
  // of a chunked transfer.
  bool has_other_keys = false;
  // The bytes after the first ';', a view of the parsed text.
  std::string_view payload;
};

// The command in `bytes` (the APC string after its "G"), or nothing when the
// control data is invalid.
std::optional<GraphicsCommand> parse_graphics_command(std::string_view bytes);

enum class GraphicsErrorKind : uint8_t {
  Invalid = 0,
  NotFound = 1,
  BadMedium = 2,
  ShortData = 3,
  TooLarge = 4,
  Unsupported = 5,
};

struct GraphicsError {
  GraphicsErrorKind kind = GraphicsErrorKind::Invalid;
  std::string_view message;  // for Invalid and Unsupported
};

// The error's text in a reply, such as "ENOENT:no image with that id or number".
std::string graphics_error_text(const GraphicsError& error);

// The reply to `command` whose outcome concerns `image_id`: nothing when
// neither an id nor a number names the image, or when `quiet` silences it.
std::optional<std::string> graphics_reply(const GraphicsCommand& command, uint32_t image_id,
                                          const std::optional<GraphicsError>& failure);

// Image data as Base64 text, decoded as it arrives. Chunks join up whether
// the text was cut anywhere or each chunk was padded on its own.
class GraphicsData {
 public:
  void append(std::string_view text);
  // Text bytes taken so far, white space included.
  std::size_t text_size() const { return text_size_; }
  // The bytes, or nothing when the text was not Base64.
  std::optional<std::string> take() &&;

 private:
  base::Base64Stream stream_;
  std::string bytes_;
  std::size_t text_size_ = 0;
  bool valid_ = true;
};

// The Base64 text of one chunked transfer stays below this many bytes: the
// text of an image as large as the store keeps, and no more.
inline constexpr std::size_t kChunkedTextLimit = 447396521;

// At most one chunked transfer is open; it lives across feeds.
class GraphicsTransfer {
 public:
  // A command to carry out now, with its whole data.
  struct Run {
    GraphicsCommand command;  // its payload is in `data`
    GraphicsData data;
  };
  // The transfer passed kChunkedTextLimit and was dropped; the reply is
  // made with its first command.
  struct Overflow {
    GraphicsCommand first;
  };
  // Nothing to do now: a chunk was kept.
  struct Kept {};
  using Step = std::variant<Kept, Run, Overflow>;

  Step take(const GraphicsCommand& command);
  bool pending() const { return first_.has_value(); }

 private:
  std::optional<GraphicsCommand> first_;
  GraphicsData data_;
};

}  // namespace marlinth::vt::images
