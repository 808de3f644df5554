// OSC 1337 files from a program, whole and in pieces, through the terminal
// object. The input's first two bytes pick the cell size; the rest is cut
// at 0xFE into OSC 1337 strings, each piece's first byte choosing its
// command ("File=", "MultipartFile=", "FilePart=", "FileEnd" or none), so
// the fuzzer reaches multipart transfers, argument parsing, sizing, decoding
// and placement. Checks: no crash or sanitizer report, the store within its
// limit, and snapshots of the screen's size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "vt/vt_terminal.hpp"

using namespace marlinth::vt;

namespace {

constexpr std::string_view kCommands[] = {"File=", "MultipartFile=", "FilePart=", "FileEnd", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Cells of up to 255 × 255 pixels, or unknown.
  VtTerminal t({12, 40, data[0], data[1]}, {});
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  FeedOutput out;
  while (!rest.empty()) {
    const std::size_t cut = rest.find('\xFE');
    std::string_view piece = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (piece.empty()) continue;
    const std::string_view command = kCommands[static_cast<uint8_t>(piece[0]) % 5];
    std::string sequence = "\x1b]1337;";
    sequence.append(command).append(piece.substr(1)).append("\x07");
    t.feed(sequence, out);
  }
  if (t.images().total_bytes() > images::kImageStoreLimit) std::abort();
  const auto screen = t.snapshot();
  if (screen.rows.size() != 12) std::abort();
  for (const auto& row : screen.rows) {
    if (row.cells.size() != 40) std::abort();
  }
  return 0;
}
