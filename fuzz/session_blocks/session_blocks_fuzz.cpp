// Arbitrary program output through the terminal object into the command
// blocks, with resizes that carry the blocks' positions, drops of blocks that
// scrolled out, labels and folds in between. The byte 0xFE starts a control
// record: the next byte picks an action, the two after it its arguments.
// Checks: no crash or sanitizer report; IDs only grow and stay in order; no
// more blocks than the terminal keeps lines; every position after a resize
// lies in the buffer; commands and folders stay within their bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "session/blocks.hpp"
#include "vt/vt_terminal.hpp"

using namespace marlinth;

namespace {

constexpr uint64_t kScrollback = 50;

uint64_t oldest_line(const vt::VtTerminal& terminal) {
  const auto& grid = terminal.engine().normal_grid();
  const uint64_t top = grid.top_line().value;
  return top - std::min<uint64_t>(top, grid.history());
}

size_t max_blocks(const vt::VtTerminal& terminal) {
  return kScrollback + static_cast<size_t>(terminal.engine().normal_grid().rows().value);
}

void feed(vt::VtTerminal& terminal, session::SessionBlocks& blocks,
          std::span<const uint8_t> bytes) {
  vt::FeedOutput out;
  terminal.feed(bytes, out);
  const uint16_t last_column = terminal.size().cols - 1;
  std::optional<std::string> folder;
  for (const auto& placed : out.placed_marks) {
    if (const auto* url = std::get_if<core::mark::WorkingDirectory>(&placed.mark))
      folder = url->url;
    session::apply_mark_to_blocks(blocks, placed, folder, 0, last_column, terminal);
    if (blocks.blocks.size() > max_blocks(terminal))
      session::drop_old_blocks(blocks, oldest_line(terminal),
                               terminal.engine().normal_grid().top_line().value,
                               max_blocks(terminal));
  }
}

void check(const session::SessionBlocks& blocks, const vt::VtTerminal& terminal,
           uint64_t& last_next_id) {
  if (blocks.next_id < last_next_id) std::abort();
  last_next_id = blocks.next_id;
  if (blocks.blocks.size() > max_blocks(terminal)) std::abort();
  uint64_t previous = 0;
  bool first = true;
  for (const auto& block : session::all_blocks(blocks)) {
    if (!first && block.id <= previous) std::abort();
    if (block.id >= blocks.next_id) std::abort();
    if (block.command.size() > session::kMaxCommandBytes) std::abort();
    if (block.cwd && block.cwd->size() > session::kMaxFolderBytes) std::abort();
    previous = block.id;
    first = false;
  }
}

// Every position a resize moved lies in the normal grid's buffer.
void check_anchors(std::span<const vt::Anchor> before, std::span<const vt::Anchor> after,
                   const vt::VtTerminal& terminal) {
  const auto& grid = terminal.engine().normal_grid();
  const uint64_t last = grid.top_line().value + static_cast<uint64_t>(grid.rows().value);
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i] &&
        (after[i].line.value < oldest_line(terminal) || after[i].line.value >= last))
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vt::TerminalOptions options;
  options.scrollback = kScrollback;
  vt::VtTerminal terminal({12, 40, 0, 0}, options);
  session::SessionBlocks blocks;
  uint64_t next_id = 0;
  std::span<const uint8_t> rest(data, size);
  while (!rest.empty()) {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != 0xFE) ++n;
    feed(terminal, blocks, rest.first(n));
    check(blocks, terminal, next_id);
    rest = rest.subspan(n);
    if (rest.size() < 4) break;
    const uint8_t action = rest[1];
    const uint8_t first = rest[2];
    const uint8_t second = rest[3];
    rest = rest.subspan(4);
    const uint64_t id = blocks.next_id - std::min<uint64_t>(blocks.next_id, second % 8);
    switch (action % 4) {
      case 0: {
        std::vector<vt::Anchor> anchors = session::block_anchors(blocks);
        const std::vector<vt::Anchor> before = anchors;
        terminal.resize(
            {static_cast<uint16_t>(1 + first % 60), static_cast<uint16_t>(1 + second), 0, 0},
            anchors);
        check_anchors(before, anchors, terminal);
        session::write_back_anchors(blocks, anchors);
        break;
      }
      case 1:
        session::drop_old_blocks(blocks, oldest_line(terminal),
                                 terminal.engine().normal_grid().top_line().value,
                                 max_blocks(terminal));
        break;
      case 2:
        session::label_block(blocks, id, std::string(first, static_cast<char>(second)));
        break;
      case 3:
        (void)session::set_fold(blocks, id, first & 1);
        (void)session::fold_state(blocks, oldest_line(terminal), second & 1);
        break;
    }
    check(blocks, terminal, next_id);
  }
  return 0;
}
