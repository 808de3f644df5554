#pragma once
// Splits the bytes of standard input into lines, one JSON-RPC message each.
//
// Bytes arrive in pieces of any size; a line ends at "\n" (a "\r" before it
// is left to the JSON reader, which takes it as white space). A line longer
// than kMaxLineBytes is not kept: its bytes are dropped up to its line end,
// and the reader reports one over-long line in its place, so the server can
// answer it and go on. Memory held is at most kMaxLineBytes plus one piece.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace marlinth::ai::mcp {

// No message an agent sends comes near this; it bounds the buffer a peer
// can make us hold.
inline constexpr size_t kMaxLineBytes = size_t{16} << 20;

struct LineEvent {
  enum class Kind { Line, TooLong };
  Kind kind;
  std::string_view line;  // Line: its bytes without the "\n"
};

class LineReader {
 public:
  // Hands every complete line of `bytes` (with what came before) to `sink`.
  void feed(std::string_view bytes, const std::function<void(const LineEvent&)>& sink);
  // The end of input: a last line without "\n" still counts.
  void finish(const std::function<void(const LineEvent&)>& sink);

 private:
  std::string pending_;
  bool dropping_ = false;
};

}  // namespace marlinth::ai::mcp
