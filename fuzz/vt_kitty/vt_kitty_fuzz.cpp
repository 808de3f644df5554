// Kitty graphics commands through the terminal object. The first byte picks
// the cell size and screen; then the byte 0xFE separates pieces: a piece
// starting with 0xFD is plain output (to move the cursor, scroll, switch
// screens or clear), any other is the body of one APC "G" command. Checks:
// no crash or sanitizer report; the store keeps to its limits and every
// placement shows a stored image; a command that stays inside its APC
// string is answered only by one well-formed kitty reply, or not at all.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "vt/vt_terminal.hpp"

using namespace marlinth::vt;

namespace {

void check_store(const images::ImageStore& store) {
  if (store.total_bytes() > images::kImageStoreLimit) std::abort();
  if (store.images().size() > images::kMaxStoredImages) std::abort();
  if (store.placements().size() > images::kMaxPlacements) std::abort();
  std::unordered_set<uint64_t> keys;
  for (const auto& image : store.images()) {
    if (image.pixels->size() != uint64_t{image.width} * image.height * 4) std::abort();
    keys.insert(image.key);
  }
  for (const auto& p : store.placements()) {
    if (!keys.contains(p.image_key)) std::abort();
    if (p.cell_columns == 0 || p.cell_rows == 0) std::abort();
  }
}

// A reply of the protocol: "\x1b_Gi=...;...\x1b\\", one of them.
bool one_kitty_reply(std::string_view replies) {
  if (replies.empty()) return true;
  return replies.starts_with("\x1b_Gi=") && replies.ends_with("\x1b\\") &&
         replies.find('\x1b', 1) == replies.size() - 2;
}

bool stays_in_its_string(std::string_view body) {
  return body.find_first_of(std::string_view("\x1b\x18\x1a", 3)) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint16_t cell = data[0] & 1 ? 0 : static_cast<uint16_t>(data[0] >> 1);
  TerminalOptions options;
  options.scrollback = 32;
  VtTerminal t({12, 40, cell, static_cast<uint16_t>(cell * 2)}, options);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    const auto end = rest.find('\xFE');
    const std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    FeedOutput out;
    if (piece.starts_with('\xFD')) {
      t.feed(piece.substr(1), out);
    } else {
      t.feed("\x1b_G" + std::string(piece) + "\x1b\\", out);
      if (stays_in_its_string(piece) && !one_kitty_reply(out.replies)) std::abort();
    }
    check_store(t.images());
  }
  return 0;
}
