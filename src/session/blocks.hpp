#pragma once
// Command blocks: the session's text divided at the shell-integration marks
// into one block per prompt, with the command typed there, where its output
// began and ended, how it ended and in which folder. Clients label blocks and
// fold their output away.
//
// Positions are absolute lines of the normal grid (what a line number means
// there never depends on the alternate screen), so a full-screen program
// scrolling far leaves the blocks alone. A block is the current one while its
// command is typed; from its output start it is kept in `blocks`, oldest
// first, where only the newest can still be running (output start, no end).
// IDs only grow; a prompt drawn again keeps its block's ID.
//
// Everything here is bounded whatever the program writes: no more blocks than
// the terminal keeps lines, commands cut at `kMaxCommandBytes` and folders
// over `kMaxFolderBytes` left out.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/screen_update.hpp"
#include "ipc/session/event_records.hpp"
#include "session/kept_blocks.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::session {

using Block = ipc::session::Block;

// A command line is a line someone typed or pasted: 16 KiB holds any of
// those, and a program's mark cannot make every block carry megabytes.
inline constexpr size_t kMaxCommandBytes = 16 * 1024;
// A folder path longer than this is not a path any system opens.
inline constexpr size_t kMaxFolderBytes = 16 * 1024;

// The text's first `max` bytes, not splitting a character.
std::string_view cut_utf8(std::string_view text, size_t max);

struct SessionBlocks {
  std::optional<Block> current;   // prompt shown, command being typed
  KeptBlocks blocks;              // output started; oldest first
  std::vector<uint64_t> changed;  // IDs to publish, in order, perhaps repeated
  uint64_t next_id = 0;
  // Set when blocks were dropped: the ID of the oldest one still kept (or
  // the next ID when none is); published before the blocks.
  std::optional<uint64_t> first_block;
  std::map<uint64_t, std::string> labels;
  std::vector<std::pair<std::string, uint64_t>> label_changes;  // empty label: removed
  std::set<uint64_t> folds;
  bool folds_changed = false;
  // A guessed output start waiting for the next step: its absolute line.
  std::optional<uint64_t> pending_output_start;
};

// One mark, in the order the terminal placed them. `now_ms` is the time in
// milliseconds since the Unix epoch; `last_column` the screen's last column.
// Marks on the alternate screen and marks other than prompt marks change
// nothing.
void apply_mark_to_blocks(SessionBlocks& state, const vt::PlacedMark& placed,
                          const std::optional<std::string>& folder, uint64_t now_ms,
                          uint16_t last_column, const vt::VtTerminal& terminal);

// Drops the blocks whose lines all lie above `oldest` (the oldest line the
// normal grid keeps), and the oldest beyond `max_blocks`, as if they had
// scrolled out; labels and folds of dropped blocks go with them. `top` is
// the screen's top line: where a block without output reaches.
void drop_old_blocks(SessionBlocks& state, uint64_t oldest, uint64_t top, size_t max_blocks);

// The blocks' positions, kept blocks in order and then the current one:
// each prompt, then its command start, output start and end where present.
std::vector<vt::Anchor> block_anchors(const SessionBlocks& state);
// Puts the moved positions back in the same order; a block whose positions
// moved is published again.
void write_back_anchors(SessionBlocks& state, std::span<const vt::Anchor> anchors);

// A client's label: cleaned and cut; empty removes it. Unknown IDs are ignored.
void label_block(SessionBlocks& state, uint64_t block, std::string_view label);

// The block's output has started and not ended.
bool is_running(const Block& block);

// The ID of the oldest block kept, the current one counted; every ID below
// it is gone. The next ID when no block is kept.
uint64_t oldest_kept_id(const SessionBlocks& state);

// The kept or current block with that ID.
const Block* find_block(const SessionBlocks& state, uint64_t id);

// Folding works only for a finished block whose output covers two lines or
// more; true when the fold set changed.
bool set_fold(SessionBlocks& state, uint64_t block, bool folded);

// The folded line range [first, last) of a block that can be folded.
std::optional<core::LineRange> fold_range(const Block& block);

struct FoldState {
  std::vector<uint64_t> blocks;         // ascending IDs
  std::vector<core::LineRange> ranges;  // sorted by start; none on the alternate screen
  friend bool operator==(const FoldState&, const FoldState&) = default;
};
FoldState fold_state(const SessionBlocks& state, uint64_t oldest, bool alternate);

// Every block the session keeps, oldest first, the current one last.
std::vector<Block> all_blocks(const SessionBlocks& state);
// The changed blocks by ID, each once, as they are now.
std::vector<Block> take_changed_blocks(SessionBlocks& state);

// The command of the running block: its first word, or "A command" when it
// is blank; none when no block runs.
std::optional<std::string> running_block_command(const SessionBlocks& state);

}  // namespace marlinth::session
