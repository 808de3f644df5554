#pragma once
// Image files sent inside OSC 1337: whole as "File=ARGS:BASE64", or in
// pieces as "MultipartFile=ARGS", any number of "FilePart=BASE64" and
// "FileEnd". This module parses the text after "1337;", keeps a multipart
// transfer between requests and works out the drawn size; the terminal
// object decodes and places the image.
//
// Base64 is decoded as it arrives, so a file is held once, as bytes. A
// transfer takes at most kMaxInlineFileBase64 characters of Base64 in all;
// past that it is dropped whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/base64.hpp"

namespace marlinth::vt::images {

// 64 MiB of Base64, 48 MiB of file: more than any picture a terminal shows
// needs, and within what the image store keeps.
inline constexpr std::size_t kMaxInlineFileBase64 = 0x4000000;

struct SizeSpec {
  enum class Unit : uint8_t { Auto = 0, Cells = 1, Pixels = 2, Percent = 3 };
  Unit unit = Unit::Auto;
  uint32_t value = 0;
  friend bool operator==(const SizeSpec&, const SizeSpec&) = default;
};

struct FileArgs {
  SizeSpec width;
  SizeSpec height;
  bool inline_shown = false;    // "inline=1": only such files are shown
  bool keep_cursor = false;     // "doNotMoveCursor=1"
  bool preserve_aspect = true;  // false only for "preserveAspectRatio=0"
  friend bool operator==(const FileArgs&, const FileArgs&) = default;
};

namespace inline_file {
struct File {
  FileArgs args;
  std::string_view base64;
};
struct MultipartFile {
  FileArgs args;
};
struct FilePart {
  std::string_view base64;
};
struct FileEnd {};
}  // namespace inline_file
using InlineFileCommand = std::variant<inline_file::File, inline_file::MultipartFile,
                                       inline_file::FilePart, inline_file::FileEnd>;

// The command in the text after "1337;" (views into it); nothing for any
// other text.
std::optional<InlineFileCommand> parse_inline_file(std::string_view text);
// "name=value" pieces split at ';'; names exact, others ignored.
FileArgs parse_file_args(std::string_view text);
// "N" cells, "Npx" pixels, "N%" percent; anything else (and "auto") auto.
SizeSpec parse_size_spec(std::string_view value);

// A complete file: its arguments and its decoded bytes (none when the
// Base64 was invalid).
struct ReceivedFile {
  FileArgs args;
  std::optional<std::string> bytes;
  friend bool operator==(const ReceivedFile&, const ReceivedFile&) = default;
};

// The one multipart transfer a terminal keeps between requests, and the
// body of a large File= or FilePart= string while it streams in.
class InlineFileTransfer {
 public:
  // A complete file when `command` completes one: a `File` at once (a
  // pending transfer is left alone), a `FileEnd` the pending transfer.
  std::optional<ReceivedFile> take(const InlineFileCommand& command);
  bool pending() const { return pending_.has_value(); }

  // A large string's Base64, taken in runs as it arrives: a File= body is
  // decoded on its own, a FilePart= piece into the pending transfer (or
  // nowhere without one). Either is bound by kMaxInlineFileBase64.
  void begin_file(FileArgs args);
  void begin_part();
  void stream(std::string_view base64);
  // Ends the string: the streamed File= (nothing for a FilePart=).
  std::optional<ReceivedFile> end_stream();

 private:
  struct Body {
    FileArgs args;
    base::Base64Stream stream;
    std::string bytes;
    std::size_t received = 0;  // Base64 characters
    // False once past the limit: the body is dropped.
    bool add(std::string_view base64);
    ReceivedFile finish();
  };
  std::optional<Body> pending_;
  std::optional<Body> streamed_file_;
  enum class Streaming : uint8_t { Nothing, File, Part } streaming_ = Streaming::Nothing;
};

// The drawn size in pixels of an image_width × image_height image, against
// an available area of available_width × available_height pixels and cells
// of cell_width × cell_height; each side within [1, 10000].
struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
PixelSize inline_image_size(const FileArgs& args, PixelSize image, PixelSize available,
                            PixelSize cell);
// Scales both sides by one factor, as little as needed, so the RGBA pixels
// of `size` take at most `limit` bytes.
PixelSize fit_pixel_bytes(PixelSize size, uint64_t limit);

}  // namespace marlinth::vt::images
