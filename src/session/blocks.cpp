#include "session/blocks.hpp"

#include <algorithm>
#include <variant>

#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "core/blocks.hpp"
#include "core/notifications.hpp"

namespace marlinth::session {

namespace {

constexpr std::string_view kCommandLineParam = "cmdline_url=";

using Position = ipc::session::Position;

Position position_of(const vt::PlacedMark& placed) {
  return {placed.line, placed.column};
}

// A block marked again right after itself is published once anyway: a
// flood of marks for one block leaves one entry.
void note_changed(SessionBlocks& state, uint64_t id) {
  if (state.changed.empty() || state.changed.back() != id) state.changed.push_back(id);
}

std::optional<std::string> kept_folder(const std::optional<std::string>& folder) {
  if (!folder || folder->size() > kMaxFolderBytes) return std::nullopt;
  return folder;
}

// A new block is made in its place, `block` (freshly made there): made apart
// and moved in, it was written a field at a time and read back whole right
// away, which stalls the processor on every command.
void start_block(Block& block, uint64_t id, Position prompt,
                 const std::optional<std::string>& folder) {
  block.id = id;
  block.prompt = prompt;
  block.cwd = kept_folder(folder);
}

// A running newest block ends where the next prompt or output begins. The
// block ended, if any, is returned so that an end mark sets its exit code in
// place: an optional exit code passed by value is built on the stack in
// pieces and read back whole, which stalls the processor on every mark.
Block* end_running(SessionBlocks& state, Position at, uint64_t now_ms) {
  if (state.blocks.empty() || !is_running(state.blocks.back())) return nullptr;
  Block& block = state.blocks.back();
  block.end = at;
  block.exit_code.reset();
  block.finished_at = now_ms;
  note_changed(state, block.id);
  return &block;
}

std::string screen_command(const Block& block, Position output_start, uint16_t last_column,
                           const vt::VtTerminal& terminal) {
  if (!block.command_start || block.command_start->line >= output_start.line) return {};
  const vt::Selection selection{
      {vt::engine::AbsoluteLine{block.command_start->line},
       vt::engine::ColumnIndex{block.command_start->column}},
      {vt::engine::AbsoluteLine{output_start.line - 1}, vt::engine::ColumnIndex{last_column}},
      false};
  return std::string(base::trim_white_space(terminal.copy_plain_text(selection)));
}

std::optional<std::string_view> command_line_param(const std::vector<std::string>& params) {
  for (const auto& param : params)
    if (std::string_view(param).starts_with(kCommandLineParam))
      return std::string_view(param).substr(kCommandLineParam.size());
  return std::nullopt;
}

// The command as the shell reported it, or as the screen shows it; exact
// when the two agree (a prompt may show the line followed by two spaces and
// a hint of its own).
void set_command(Block& block, std::string screen, const std::vector<std::string>& params) {
  if (auto reported = command_line_param(params)) {
    const std::string decoded = core::percent_decode(*reported);
    const std::string_view text = base::trim_white_space(decoded);
    block.exact =
        !text.empty() &&
        (text == screen || (screen.size() > text.size() && screen.starts_with(text) &&
                            std::string_view(screen).substr(text.size()).starts_with("  ")));
    block.command = std::string(text);
  } else {
    block.exact = !screen.empty() && screen.find('\n') == std::string::npos;
    block.command = std::move(screen);
  }
  if (block.command.size() > kMaxCommandBytes) {
    block.command = std::string(cut_utf8(block.command, kMaxCommandBytes));
    block.exact = false;
  }
}

void output_start(SessionBlocks& state, const vt::PlacedMark& placed,
                  const core::mark::Prompt& mark, const std::optional<std::string>& folder,
                  uint64_t now_ms, uint16_t last_column, const vt::VtTerminal& terminal) {
  const Position at = position_of(placed);
  std::string screen;
  if (!state.current) {
    if (!state.blocks.empty() && is_running(state.blocks.back()) &&
        state.blocks.back().output_start == at)
      return;  // the same mark again
    end_running(state, at, now_ms);
    start_block(state.blocks.emplace_back(), state.next_id++, at, folder);
  } else {
    end_running(state, at, now_ms);
    screen = screen_command(*state.current, at, last_column, terminal);
    state.blocks.push_back(std::move(*state.current));
    state.current.reset();
  }
  Block& block = state.blocks.back();
  set_command(block, std::move(screen), mark.params);
  block.output_start = at;
  block.started_at = now_ms;
  if (!block.cwd) block.cwd = kept_folder(folder);
  note_changed(state, block.id);
}

// The last line a block's text reaches.
uint64_t last_line(const Block& block, uint64_t top) {
  if (!block.end) return block.output_start ? block.output_start->line : top;
  const bool ends_at_line_start = block.end->column == 0 && block.end->line > block.prompt.line;
  return ends_at_line_start ? block.end->line - 1 : block.end->line;
}

void forget_older_than(SessionBlocks& state, uint64_t oldest_kept) {
  auto gone = [&](uint64_t id) { return id < oldest_kept; };
  std::erase_if(state.labels, [&](const auto& entry) { return gone(entry.first); });
  std::erase_if(state.label_changes, [&](const auto& change) { return gone(change.second); });
  const size_t folds_before = state.folds.size();
  std::erase_if(state.folds, gone);
  if (state.folds.size() != folds_before) state.folds_changed = true;
}

// Every block, kept ones in order and then the current one, and each
// block's positions in anchor order: prompt, command start, output start, end.
template <typename State, typename Visit>
void for_each_block(State& state, Visit&& visit) {
  for (auto& block : state.blocks) visit(block);
  if (state.current) visit(*state.current);
}

template <typename BlockRef, typename Visit>
void for_each_position(BlockRef& block, Visit&& visit) {
  visit(block.prompt);
  for (auto* position : {&block.command_start, &block.output_start, &block.end})
    if (*position) visit(**position);
}

bool can_fold(const Block& block) {
  return fold_range(block).has_value();
}

}  // namespace

bool is_running(const Block& block) {
  return block.output_start && !block.end;
}

uint64_t oldest_kept_id(const SessionBlocks& state) {
  if (!state.blocks.empty()) return state.blocks.front().id;
  return state.current ? state.current->id : state.next_id;
}

void apply_mark_to_blocks(SessionBlocks& state, const vt::PlacedMark& placed,
                          const std::optional<std::string>& folder, uint64_t now_ms,
                          uint16_t last_column, const vt::VtTerminal& terminal) {
  if (placed.alternate) return;
  const auto* prompt = std::get_if<core::mark::Prompt>(&placed.mark);
  if (!prompt) return;
  const Position at = position_of(placed);
  if (std::holds_alternative<core::prompt_kind::PromptStart>(prompt->kind)) {
    end_running(state, at, now_ms);
    const uint64_t id = state.current ? state.current->id : state.next_id++;
    start_block(state.current.emplace(), id, at, folder);
    note_changed(state, id);
  } else if (std::holds_alternative<core::prompt_kind::CommandStart>(prompt->kind)) {
    if (!state.current) start_block(state.current.emplace(), state.next_id++, at, folder);
    state.current->command_start = at;
    note_changed(state, state.current->id);
  } else if (std::holds_alternative<core::prompt_kind::OutputStart>(prompt->kind)) {
    output_start(state, placed, *prompt, folder, now_ms, last_column, terminal);
  } else if (const auto* finished =
                 std::get_if<core::prompt_kind::CommandFinished>(&prompt->kind)) {
    if (Block* ended = end_running(state, at, now_ms)) ended->exit_code = finished->exit_code;
  }
}

void drop_old_blocks(SessionBlocks& state, uint64_t oldest, uint64_t top, size_t max_blocks) {
  bool dropped = false;
  while (!state.blocks.empty()) {
    const Block& front = state.blocks.front();
    const bool over_count = state.blocks.size() > max_blocks;
    if (!over_count && (is_running(front) || last_line(front, top) >= oldest)) break;
    state.blocks.pop_front();
    dropped = true;
  }
  const uint64_t oldest_kept = oldest_kept_id(state);
  if (dropped) state.first_block = oldest_kept;
  forget_older_than(state, oldest_kept);
}

std::vector<vt::Anchor> block_anchors(const SessionBlocks& state) {
  std::vector<vt::Anchor> anchors;
  for_each_block(state, [&](const Block& block) {
    for_each_position(block, [&](const Position& at) {
      anchors.push_back({vt::engine::AbsoluteLine{at.line}, vt::engine::ColumnIndex{at.column}});
    });
  });
  return anchors;
}

void write_back_anchors(SessionBlocks& state, std::span<const vt::Anchor> anchors) {
  size_t next = 0;
  for_each_block(state, [&](Block& block) {
    bool moved = false;
    for_each_position(block, [&](Position& at) {
      if (next >= anchors.size()) return;
      const vt::Anchor& now = anchors[next++];
      const Position moved_to{now.line.value, static_cast<uint16_t>(now.column.value)};
      if (moved_to.line == at.line && moved_to.column == at.column) return;
      at = moved_to;
      moved = true;
    });
    if (moved) note_changed(state, block.id);
  });
}

const Block* find_block(const SessionBlocks& state, uint64_t id) {
  if (state.current && state.current->id == id) return &*state.current;
  if (state.blocks.empty() || id < state.blocks.front().id) return nullptr;
  // Kept blocks are in ascending ID order, and their IDs nearly always
  // follow one another: the block is first looked for where that puts it.
  if (const uint64_t index = id - state.blocks.front().id; index < state.blocks.size())
    if (const Block& guess = state.blocks[index]; guess.id == id) return &guess;
  auto it = std::ranges::lower_bound(state.blocks, id, {}, &Block::id);
  return it != state.blocks.end() && it->id == id ? &*it : nullptr;
}

void label_block(SessionBlocks& state, uint64_t block, std::string_view label) {
  auto [text, id] = core::clean_label(block, label);
  if (!find_block(state, id)) return;
  if (!text.empty()) {
    auto [it, added] = state.labels.try_emplace(id, text);
    if (!added) {
      if (it->second == text) return;
      it->second = text;
    }
  } else if (state.labels.erase(id) == 0) {
    return;
  }
  std::erase_if(state.label_changes, [id](const auto& change) { return change.second == id; });
  state.label_changes.emplace_back(std::move(text), id);
}

std::optional<core::LineRange> fold_range(const Block& block) {
  if (!block.output_start || !block.end) return std::nullopt;
  const uint64_t first = block.output_start->line + (block.output_start->column > 0 ? 1 : 0);
  const bool ends_at_line_start = block.end->column == 0 && block.end->line > block.prompt.line;
  const uint64_t last = block.end->line + (ends_at_line_start ? 0 : 1);
  if (last < first || last - first < 2) return std::nullopt;
  return core::LineRange{first, last};
}

bool set_fold(SessionBlocks& state, uint64_t block, bool folded) {
  bool changed = false;
  if (folded) {
    const Block* found = find_block(state, block);
    changed = found && can_fold(*found) && state.folds.insert(block).second;
  } else {
    changed = state.folds.erase(block) > 0;
  }
  state.folds_changed |= changed;
  return changed;
}

FoldState fold_state(const SessionBlocks& state, uint64_t oldest, bool alternate) {
  FoldState result{{state.folds.begin(), state.folds.end()}, {}};
  if (alternate) return result;
  for (uint64_t id : state.folds) {
    const Block* block = find_block(state, id);
    if (!block) continue;
    auto range = fold_range(*block);
    if (!range || range->end <= oldest) continue;
    range->start = std::max(range->start, oldest);
    result.ranges.push_back(*range);
  }
  std::ranges::sort(result.ranges, {}, &core::LineRange::start);
  return result;
}

std::vector<Block> all_blocks(const SessionBlocks& state) {
  std::vector<Block> out(state.blocks.begin(), state.blocks.end());
  if (state.current) out.push_back(*state.current);
  return out;
}

std::vector<Block> take_changed_blocks(SessionBlocks& state) {
  std::vector<uint64_t> ids = std::move(state.changed);
  state.changed.clear();
  std::ranges::sort(ids);
  const auto [first, last] = std::ranges::unique(ids);
  ids.erase(first, last);
  // Blocks dropped since they changed are left out before room is made: a
  // long flood can name many more than are kept, and room for all of them
  // came as fresh pages from the system every time.
  ids.erase(ids.begin(), std::ranges::lower_bound(ids, oldest_kept_id(state)));
  std::vector<Block> out;
  out.reserve(ids.size());
  for (uint64_t id : ids)
    if (const Block* block = find_block(state, id)) out.push_back(*block);
  return out;
}

std::optional<std::string> running_block_command(const SessionBlocks& state) {
  const Block* running = nullptr;
  if (!state.blocks.empty() && is_running(state.blocks.back())) running = &state.blocks.back();
  if (!running && state.current && is_running(*state.current)) running = &*state.current;
  if (!running) return std::nullopt;
  const std::string_view command = base::trim_white_space(running->command);
  if (command.empty()) return std::string("A command");
  size_t pos = 0;
  while (pos < command.size()) {
    const size_t at = pos;
    if (base::is_white_space(base::next_char(command, pos)))
      return std::string(command.substr(0, at));
  }
  return std::string(command);
}

std::string_view cut_utf8(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t cut = max;
  while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace marlinth::session
