// Command blocks built from the marks a real terminal places: the text goes
// through the session's terminal object, so positions, wrapping and command
// text are the terminal's own.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "session/blocks.hpp"
#include "session/folded_copy.hpp"
#include "support/case_name.hpp"

namespace marlinth::session {
namespace {

// A fixed time for each mark keeps the tests independent of the clock.
constexpr uint64_t kNow = 1'700'000'000'000;

// Lines are counted from the start of the terminal's output, not from the top of the screen, so a
// number keeps its meaning as text scrolls.
vt::Point point_at(uint64_t line, int column) {
  return {vt::engine::AbsoluteLine{line}, vt::engine::ColumnIndex{column}};
}

// A terminal and the blocks its marks make, as the session step makes them.
struct Model {
  explicit Model(base::TermSize size = {24, 80, 0, 0}, uint64_t scrollback = 10000)
      : terminal(size, options(scrollback)) {}

  // Static, because the constructor calls it while the members are still being made.
  static vt::TerminalOptions options(uint64_t scrollback) {
    vt::TerminalOptions options;
    options.scrollback = scrollback;
    return options;
  }

  // The terminal takes in all the bytes first and lists the marks it placed; only then are they
  // applied, in order. Each mark carries its own position, but the terminal passed along is the
  // one after the whole feed.
  void feed(std::string_view bytes) {
    vt::FeedOutput out;
    terminal.feed(bytes, out);
    // Columns count from 0, so a terminal 80 wide ends at column 79.
    const uint16_t last_column = terminal.size().cols - 1;
    for (const auto& placed : out.placed_marks)
      apply_mark_to_blocks(blocks, placed, folder, kNow, last_column, terminal);
  }

  std::string line_text(uint64_t line) const {
    return terminal.copy_text({point_at(line, 0), point_at(line, terminal.size().cols - 1)}).text;
  }

  vt::VtTerminal terminal;
  SessionBlocks blocks;
  std::optional<std::string> folder = "file://host/home";
};

// A whole command as bash with the integration writes it.
std::string command(std::string_view typed, std::string_view output, int status,
                    std::string_view reported = {}) {
  // The marks are A for the prompt's start, B for the command's start, C for the output's start
  // and D for the end with its status. `reported` is put in as given, so the caller must
  // percent-encode it.
  std::string text = "\x1b]133;A\x07$ \x1b]133;B\x07";
  text += typed;
  // The line break puts the output's start below the command. With C on the command's own line, no
  // command is read from the screen.
  text += "\r\n\x1b]133;C";
  if (!reported.empty()) text += ";cmdline_url=" + std::string(reported);
  text += "\x07";
  text += output;
  text += "\x1b]133;D;" + std::to_string(status) + "\x07";
  return text;
}

// `exact` tells whether the command text can be taken as just what was typed. `exit_code` is empty
// for a block still running or one that ended without a status.
struct Expected {
  uint64_t id;
  std::string command;
  bool exact;
  std::optional<int32_t> exit_code;
  bool running;
};

struct BlocksCase {
  std::string name;
  std::string output;
  // The blocks whose output has begun, running or finished. A prompt still waiting for its command
  // is only in `current`.
  std::vector<Expected> kept;
  std::optional<uint64_t> current;  // the current block's ID
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the struct's
// raw bytes.
void PrintTo(const BlocksCase& c, std::ostream* out) {
  *out << c.name;
}

class Blocks : public ::testing::TestWithParam<BlocksCase> {};

TEST_P(Blocks, FollowTheMarks) {
  const BlocksCase& c = GetParam();
  Model model;
  model.feed(c.output);
  // The loop indexes both lists, so a difference in length must end the test here.
  ASSERT_EQ(model.blocks.blocks.size(), c.kept.size());
  for (size_t i = 0; i < c.kept.size(); ++i) {
    const Block& block = model.blocks.blocks[i];
    const Expected& want = c.kept[i];
    EXPECT_EQ(block.id, want.id) << i;
    EXPECT_EQ(block.command, want.command) << i;
    EXPECT_EQ(block.exact, want.exact) << i;
    EXPECT_EQ(block.exit_code, want.exit_code) << i;
    EXPECT_EQ(block.output_start && !block.end, want.running) << i;
    EXPECT_EQ(block.cwd, model.folder) << i;
  }
  EXPECT_EQ(model.blocks.current ? std::optional(model.blocks.current->id) : std::nullopt,
            c.current);
}

// A prompt that waits for a command. It opens a new current block, and ends a running one that
// never got its D mark.
const std::string kPrompt = "\x1b]133;A\x07$ \x1b]133;B\x07";

// A block takes its ID at the prompt, so one command and then a prompt give block 0 and current
// block 1; a prompt drawn again keeps its ID. A reported command wins over the one on the screen.
// It is exact if the screen shows the same text, or that text followed by two spaces and a hint:
// "git st" against "git st  # status". A command of several lines is not exact, whether reported
// or read from the screen.
INSTANTIATE_TEST_SUITE_P(
    Marks, Blocks,
    ::testing::Values(
        BlocksCase{
            "true_then_prompt", command("true", "", 0) + kPrompt, {{0, "true", true, 0, false}}, 1},
        BlocksCase{"false_keeps_its_status",
                   command("false", "", 1) + command("echo hi", "hi\r\n", 0),
                   {{0, "false", true, 1, false}, {1, "echo hi", true, 0, false}},
                   std::nullopt},
        BlocksCase{"a_prompt_drawn_again_keeps_its_id",
                   "\x1b]133;A\x07$ \r\n\x1b]133;A\x07$ \r\n\x1b]133;A\x07$ ",
                   {},
                   0},
        BlocksCase{"a_running_command_ends_at_the_next_prompt",
                   "\x1b]133;A\x07$ \x1b]133;B\x07sleep 9\r\n\x1b]133;C\x07^C\r\n" + kPrompt,
                   {{0, "sleep 9", true, std::nullopt, false}},
                   1},
        BlocksCase{"still_running",
                   "\x1b]133;A\x07$ \x1b]133;B\x07yes\r\n\x1b]133;C\x07y\r\ny\r\n",
                   {{0, "yes", true, std::nullopt, true}},
                   std::nullopt},
        BlocksCase{"an_output_start_repeated_in_place_is_ignored",
                   "\x1b]133;C\x07\x1b]133;C\x07\x1b]133;C\x07out\r\n",
                   {{0, "", false, std::nullopt, true}},
                   std::nullopt},
        BlocksCase{"output_start_on_the_command_line_gives_no_command",
                   "\x1b]133;A\x07$ \x1b]133;B\x07ls\x1b]133;C\x07\r\nout\r\n",
                   {{0, "", false, std::nullopt, true}},
                   std::nullopt},
        BlocksCase{"the_reported_command_wins_on_the_same_line",
                   "\x1b]133;A\x07$ \x1b]133;B\x07ls\x1b]133;C;cmdline_url=ls%20-l\x07\r\n",
                   {{0, "ls -l", false, std::nullopt, true}},
                   std::nullopt},
        BlocksCase{"reported_and_shown_alike_is_exact",
                   command("make  -j3", "", 0, "make%20%20-j3"),
                   {{0, "make  -j3", true, 0, false}},
                   std::nullopt},
        BlocksCase{"shown_with_a_hint_after_two_spaces_is_exact",
                   command("git st  # status", "", 0, "git%20st"),
                   {{0, "git st", true, 0, false}},
                   std::nullopt},
        BlocksCase{"reported_other_than_shown_is_not_exact",
                   command("gs", "", 0, "git%20status"),
                   {{0, "git status", false, 0, false}},
                   std::nullopt},
        BlocksCase{"a_two_line_command_from_the_screen_is_not_exact",
                   "\x1b]133;A\x07$ \x1b]133;B\x07"
                   "echo a \\\r\n> b\r\n\x1b]133;C\x07"
                   "a b\r\n",
                   {{0, "echo a \\\n> b", false, std::nullopt, true}},
                   std::nullopt},
        BlocksCase{"a_two_line_command_reported_keeps_the_shells_text",
                   "\x1b]133;A\x07$ \x1b]133;B\x07"
                   "for i in 1\r\n> do :; done\r\n"
                   "\x1b]133;C;cmdline_url=for%20i%20in%201%0Ado%20%3A%3B%20done\x07",
                   {{0, "for i in 1\ndo :; done", false, std::nullopt, true}},
                   std::nullopt},
        BlocksCase{"a_reported_command_of_other_lines_than_shown_is_not_exact",
                   "\x1b]133;A\x07$ \x1b]133;B\x07"
                   "echo a b\r\n"
                   "\x1b]133;C;cmdline_url=echo%20a%20%5C%0Ab\x07",
                   {{0, "echo a \\\nb", false, std::nullopt, true}},
                   std::nullopt},
        BlocksCase{"a_finish_without_a_running_block_changes_nothing",
                   "\x1b]133;D;3\x07" + kPrompt + "\x1b]133;D;4\x07",
                   {},
                   0},
        BlocksCase{"marks_on_the_alternate_screen_are_not_blocks",
                   "\x1b[?1049h" + command("vim", "", 0) + "\x1b[?1049l",
                   {},
                   std::nullopt},
        BlocksCase{"a_command_start_without_a_prompt_makes_a_block",
                   "\x1b]133;B\x07pwd\r\n\x1b]133;C\x07/\r\n\x1b]133;D;0\x07",
                   {{0, "pwd", true, 0, false}},
                   std::nullopt}),
    test_support::CaseName());

TEST(BlockCommand, AHugeReportedCommandIsCutAndNotExact) {
  Model model;
  const std::string huge(3 * kMaxCommandBytes, 'x');
  model.feed("\x1b]133;A\x07$ \x1b]133;B\x07x\r\n\x1b]133;C;cmdline_url=" + huge + "\x07");
  ASSERT_EQ(model.blocks.blocks.size(), 1u);
  // The command is cut to the limit, not refused, and a cut text can't count as exact.
  EXPECT_EQ(model.blocks.blocks[0].command.size(), kMaxCommandBytes);
  EXPECT_FALSE(model.blocks.blocks[0].exact);
}

TEST(BlockCommand, AHugeFolderIsNotCopiedIntoBlocks) {
  Model model;
  model.folder = "file://host/" + std::string(kMaxFolderBytes, 'd');
  model.feed(command("true", "", 0));
  ASSERT_EQ(model.blocks.blocks.size(), 1u);
  EXPECT_EQ(model.blocks.blocks[0].cwd, std::nullopt);
}

TEST(BlockDrop, BlocksLabelsAndFoldsGoWhenTheirLinesLeaveTheBuffer) {
  // Five rows and ten lines of scrollback keep at most 15 lines, so the 30 lines fed below push
  // the first command out.
  Model model({5, 40, 0, 0}, 10);
  model.feed(command("seq 3", "1\r\n2\r\n3\r\n", 0));
  label_block(model.blocks, 0, "first");
  ASSERT_TRUE(set_fold(model.blocks, 0, true));
  // `set_fold` has just set this flag. Clearing it means that the check at the end can be met only
  // by the drop.
  model.blocks.folds_changed = false;
  // A command still running keeps its block however long its output.
  model.feed("\x1b]133;A\x07$ \x1b]133;B\x07seq 30\r\n\x1b]133;C\x07");
  for (int i = 0; i < 30; ++i) model.feed("line\r\n");
  const auto& grid = model.terminal.engine().normal_grid();
  // The oldest line still held: the top line's number less the lines of history above it.
  const uint64_t oldest = grid.top_line().value - grid.history();
  drop_old_blocks(model.blocks, oldest, grid.top_line().value, 1000);
  ASSERT_EQ(model.blocks.blocks.size(), 1u);
  EXPECT_EQ(model.blocks.blocks[0].id, 1u);
  EXPECT_EQ(model.blocks.first_block, std::optional<uint64_t>(1));
  EXPECT_TRUE(model.blocks.labels.empty());
  // The label was never taken as a change, so its pending entry has to go along with the block.
  EXPECT_TRUE(model.blocks.label_changes.empty());
  EXPECT_TRUE(model.blocks.folds.empty());
  EXPECT_TRUE(model.blocks.folds_changed);
}

TEST(BlockDrop, CommandEndsOnOneLineNeverPileUp) {
  Model model({5, 40, 0, 0}, 10);
  std::string pairs;
  // Each pair makes a finished block without moving to a new line. No block ever leaves the
  // buffer, so only the limit on their number, 15 here, can drop any.
  for (int i = 0; i < 5000; ++i) pairs += "\x1b]133;C\x07\x1b]133;D\x07";
  model.feed(pairs);
  const auto& grid = model.terminal.engine().normal_grid();
  drop_old_blocks(model.blocks, grid.top_line().value - grid.history(), grid.top_line().value, 15);
  EXPECT_LE(model.blocks.blocks.size(), 15u);
  EXPECT_EQ(model.blocks.first_block, std::optional(model.blocks.blocks.front().id));
}

// Every ID from before the oldest kept block to past the current one: the
// kept blocks and the current one are found, dropped and unknown IDs not.
TEST(BlockLookup, FindsEachKeptBlockAndTheCurrentOneByItsID) {
  Model model({5, 40, 0, 0}, 10);
  // Eight commands of three lines each make 24 lines, more than the 15 the terminal holds, so the
  // first blocks are dropped and the IDs no longer start at 0.
  for (int i = 0; i < 8; ++i) model.feed(command("seq 2", "1\r\n2\r\n", i % 2));
  model.feed(kPrompt);
  const auto& grid = model.terminal.engine().normal_grid();
  drop_old_blocks(model.blocks, grid.top_line().value - grid.history(), grid.top_line().value,
                  1000);
  ASSERT_FALSE(model.blocks.blocks.empty());
  ASSERT_GT(model.blocks.blocks.front().id, 0u);
  ASSERT_TRUE(model.blocks.current);
  std::set<uint64_t> known{model.blocks.current->id};
  for (const Block& block : model.blocks.blocks) known.insert(block.id);
  // The range covers dropped IDs, kept ones, the current one and some not yet given out.
  for (uint64_t id = 0; id <= model.blocks.next_id + 1; ++id) {
    const Block* found = find_block(model.blocks, id);
    EXPECT_EQ(found != nullptr, known.contains(id)) << id;
    if (found) {
      EXPECT_EQ(found->id, id);
    }
  }
}

// Kept IDs with gaps between them, as no marks make them today: each is
// still found, and the IDs in the gaps are not.
TEST(BlockLookup, FindsKeptBlocksWhoseIDsDoNotFollowOneAnother) {
  SessionBlocks blocks;
  const auto block = [](uint64_t id) {
    Block made;
    made.id = id;
    return made;
  };
  // With gaps, an ID's distance from the first is not its position: for the missing ID 5, 5 - 3 =
  // 2 is the place of block 7. The search has to compare the IDs themselves.
  for (uint64_t id : {3, 4, 7, 9}) blocks.blocks.push_back(block(id));
  blocks.current = block(12);
  const std::set<uint64_t> known{3, 4, 7, 9, 12};
  for (uint64_t id = 0; id <= 14; ++id) {
    const Block* found = find_block(blocks, id);
    EXPECT_EQ(found != nullptr, known.contains(id)) << id;
    if (found) {
      EXPECT_EQ(found->id, id);
    }
  }
}

struct ChangeStep {
  std::string output;
  std::vector<uint64_t> published;  // the IDs taken after it, in order
};

// Each step's changed blocks are taken once each, in ID order, as they are
// after the step, and nothing is taken twice.
TEST(ChangedBlocks, AreTakenOnceEachAsTheyAreNow) {
  // In the fourth step the D mark finishes block 0 and the prompt opens block 1, so both are
  // taken. In the fifth, block 1 runs and ends, `b` is block 2 and the last prompt opens block 3.
  // A prompt drawn again counts as a change to block 3 although its ID stays.
  const std::vector<ChangeStep> steps{
      {kPrompt, {0}},
      {"ls\r\n\x1b]133;C\x07", {0}},
      {"", {}},
      {"out\r\n\x1b]133;D;2\x07" + kPrompt, {0, 1}},
      {"a\r\n\x1b]133;C\x07\x1b]133;D;0\x07" + command("b", "x\r\n", 1) + kPrompt, {1, 2, 3}},
      {"\x1b]133;A\x07$ ", {3}},
      {"c\r\n\x1b]133;C\x07" + std::string(3, 'y') + "\r\n", {3}},
  };
  Model model;
  for (size_t i = 0; i < steps.size(); ++i) {
    model.feed(steps[i].output);
    // Taking the changes also clears them, which the second call below confirms.
    const std::vector<Block> taken = take_changed_blocks(model.blocks);
    std::vector<uint64_t> ids;
    for (const Block& block : taken) {
      ids.push_back(block.id);
      const Block* now = find_block(model.blocks, block.id);
      ASSERT_TRUE(now) << i;
      // A block that changed several times within a step is handed out once, in its latest state.
      EXPECT_EQ(block, *now) << i;
    }
    EXPECT_EQ(ids, steps[i].published) << i;
    EXPECT_TRUE(take_changed_blocks(model.blocks).empty()) << i;
  }
}

TEST(BlockLabels, AreCleanedKeptAndRemovedOnce) {
  Model model;
  model.feed(command("true", "", 0) + kPrompt);
  label_block(model.blocks, 0, "build\x1b[31m ok\n");
  // A label for an unknown block is ignored, and setting the same label again adds no second
  // change. Two labels and two changes remain.
  label_block(model.blocks, 99, "no such block");
  label_block(model.blocks, 1, "current");
  label_block(model.blocks, 1, "current");
  ASSERT_EQ(model.blocks.labels.size(), 2u);
  EXPECT_EQ(model.blocks.labels.at(0).find('\x1b'), std::string::npos);
  EXPECT_EQ(model.blocks.label_changes.size(), 2u);
  // An empty label removes the one that was set. Repeating it changes nothing.
  label_block(model.blocks, 0, "");
  label_block(model.blocks, 0, "");
  EXPECT_EQ(model.blocks.labels.count(0), 0u);
  // The removal replaced the pending label of block 0.
  ASSERT_EQ(model.blocks.label_changes.size(), 2u);
  // The change for block 0 moved behind that of block 1, so the list holds the label of 1 and then
  // the removal for 0.
  EXPECT_EQ(model.blocks.label_changes.back(), (std::pair<std::string, uint64_t>{"", 0}));
}

struct FoldCase {
  std::string name;
  std::string output;
  bool foldable;
};

void PrintTo(const FoldCase& c, std::ostream* out) {
  *out << c.name;
}

class BlockFolds : public ::testing::TestWithParam<FoldCase> {};

TEST_P(BlockFolds, NeedAFinishedBlockOfTwoLinesOrMore) {
  Model model;
  model.feed(GetParam().output);
  ASSERT_FALSE(model.blocks.blocks.empty());
  // `set_fold` returns whether it changed anything, and a refused fold must not raise the flag
  // either.
  EXPECT_EQ(set_fold(model.blocks, 0, true), GetParam().foldable);
  EXPECT_EQ(model.blocks.folds_changed, GetParam().foldable);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockFolds,
    ::testing::Values(FoldCase{"two_lines", command("seq 2", "1\r\n2\r\n", 0), true},
                      FoldCase{"one_line", command("echo", "x\r\n", 0), false},
                      FoldCase{"running", "\x1b]133;C\x07" + std::string("1\r\n2\r\n3\r\n"), false},
                      FoldCase{"output_after_the_command_on_its_line",
                               "\x1b]133;A\x07$ \x1b]133;B\x07ls\x1b]133;C\x07\r\n1\r\n"
                               "\x1b]133;D;0\x07",
                               false}),
    test_support::CaseName());

TEST(FoldState, ListsFoldedRangesInOrderAndNoneOnTheAlternateScreen) {
  Model model;
  model.feed(command("seq 3", "1\r\n2\r\n3\r\n", 0) + command("seq 2", "a\r\nb\r\n", 0) + kPrompt);
  // Block 1 is folded before block 0 to show that the state is listed in line order, not in the
  // order of the calls.
  ASSERT_TRUE(set_fold(model.blocks, 1, true));
  ASSERT_TRUE(set_fold(model.blocks, 0, true));
  EXPECT_FALSE(set_fold(model.blocks, 2, true));  // the current block has no output
  const FoldState state = fold_state(model.blocks, 0, false);
  EXPECT_EQ(state.blocks, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(state.ranges, (std::vector<core::LineRange>{{1, 4}, {5, 7}}));
  EXPECT_TRUE(fold_state(model.blocks, 0, true).ranges.empty());
  // Raised to the oldest line, or left out when gone above it.
  EXPECT_EQ(fold_state(model.blocks, 2, false).ranges,
            (std::vector<core::LineRange>{{2, 4}, {5, 7}}));
  EXPECT_EQ(fold_state(model.blocks, 4, false).ranges, (std::vector<core::LineRange>{{5, 7}}));
  EXPECT_TRUE(set_fold(model.blocks, 0, false));
  // The block is already unfolded, so the second call reports no change.
  EXPECT_FALSE(set_fold(model.blocks, 0, false));
}

TEST(FoldedCopy, JoinsTheTextAboveAndBelowAFoldWithOneNewline) {
  Model model;
  model.feed(command("seq 3", "1\r\n2\r\n3\r\n", 0) + "after\r\n");
  ASSERT_TRUE(set_fold(model.blocks, 0, true));
  const auto folds = fold_state(model.blocks, 0, false).ranges;
  const vt::Selection all{point_at(0, 0), point_at(4, 79), false};
  const vt::CopyResult copied = copy_selection(model.terminal, all, folds, 79);
  EXPECT_EQ(copied.text, "$ seq 3\nafter");
  // One document: one opening tag, one end.
  EXPECT_EQ(copied.html.find("<pre"), copied.html.rfind("<pre")) << copied.html;
  // "</pre>" is 6 characters long, so its first occurrence is also the very end of the text.
  EXPECT_EQ(copied.html.find("</pre>"), copied.html.size() - 6) << copied.html;
  EXPECT_NE(copied.html.find("after"), std::string::npos) << copied.html;
  // The folded lines must be missing from the HTML too, not just from the plain text.
  EXPECT_EQ(copied.html.find(">2<"), std::string::npos) << copied.html;
  // A selection inside the folded output is copied whole.
  const vt::Selection inside{point_at(2, 0), point_at(3, 79), false};
  EXPECT_EQ(copy_selection(model.terminal, inside, folds, 79).text,
            model.terminal.copy_text(inside).text);
}

TEST(RunningCommand, IsTheRunningBlocksFirstWord) {
  Model model;
  EXPECT_EQ(running_block_command(model.blocks), std::nullopt);
  // The spaces before the command are skipped, so the first word is "while".
  model.feed("\x1b]133;A\x07$ \x1b]133;B\x07  while :; do :; done\r\n\x1b]133;C\x07");
  EXPECT_EQ(running_block_command(model.blocks), std::optional<std::string>("while"));
  // The first block ends and another starts with no prompt or command text, so a general phrase
  // takes the place of the word.
  model.feed("\x1b]133;D;0\x07\x1b]133;C\x07");
  EXPECT_EQ(running_block_command(model.blocks), std::optional<std::string>("A command"));
}

// Forty commands whose output wraps, then many window sizes, some while a
// full-screen program shows the alternate screen: every block's output start
// still shows its own output, and neither the top line's number nor the
// oldest line's ever goes back.
TEST(BlockAnchors, FollowTheTextThroughAResizeStorm) {
  Model model({24, 100, 0, 0});
  for (int i = 0; i < 40; ++i) {
    const std::string tag = "out-" + std::to_string(i) + "-";
    // The tag and 150 letters don't fit in 100 columns, so each output takes two rows from the
    // start, and a resize has to join and split them again.
    model.feed(command("cmd " + std::to_string(i), tag + std::string(150, 'x') + "\r\n", 0));
  }
  model.feed(kPrompt);
  // A fixed seed gives the same sizes on each run, so a failing round can be repeated.
  std::mt19937 random(29);
  std::uniform_int_distribution<int> cols(10, 250);
  std::uniform_int_distribution<int> rows(3, 80);
  uint64_t top_before = 0;
  uint64_t oldest_before = 0;
  for (int round = 0; round < 300; ++round) {
    const bool alternate = round % 7 == 3;
    if (alternate) model.feed("\x1b[?1049hfull screen");
    // The anchors are copied out of the blocks, moved by the resize and written back. The blocks
    // must not change in between, or the positions could go to the wrong ones.
    std::vector<vt::Anchor> anchors = block_anchors(model.blocks);
    model.terminal.resize(
        {static_cast<uint16_t>(rows(random)), static_cast<uint16_t>(cols(random)), 0, 0}, anchors);
    write_back_anchors(model.blocks, anchors);
    // The alternate screen is left before the checks, which read the normal screen's lines.
    if (alternate) model.feed("\x1b[?1049l");
    const auto& grid = model.terminal.engine().normal_grid();
    const uint64_t top = grid.top_line().value;
    // The subtraction is unsigned; the smaller of the two values keeps it from wrapping below 0.
    const uint64_t oldest = top - std::min<uint64_t>(top, grid.history());
    ASSERT_GE(top, top_before) << "round " << round;
    ASSERT_GE(oldest, oldest_before) << "round " << round;
    top_before = top;
    oldest_before = oldest;
    for (const Block& block : model.blocks.blocks) {
      // This test never drops blocks, so some outlive their lines. They have no text left to
      // compare.
      if (block.output_start->line < oldest) continue;
      // Each command takes the next ID, so block 7 is the one that printed "out-7-".
      const std::string tag = "out-" + std::to_string(block.id) + "-";
      const std::string text = model.line_text(block.output_start->line);
      // A row may hold less than the whole tag, so only as much as the row shows is compared. An
      // empty row would match any tag that way, hence the second condition.
      ASSERT_TRUE(text.starts_with(tag.substr(0, std::min(tag.size(), text.size()))) &&
                  !text.empty())
          << "round " << round << " block " << block.id << ": " << text;
    }
  }
}

}  // namespace
}  // namespace marlinth::session
