// The problem collection over a real terminal and the blocks its marks make,
// with the real "problems" thread doing the scans: which lines are scanned
// and when, how lists follow their commands, and lines moving on a resize.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "session/problem_collection.hpp"
#include "session/session_state.hpp"
#include "wait_for.hpp"

namespace marlinth::session {
namespace {

// A terminal, its blocks and their problems, as the session step drives them.
struct ProblemPane {
  explicit ProblemPane(base::TermSize size = {24, 80, 0, 0}, vt::TerminalOptions options = {})
      : terminal(size, options), problems(pane_problems(std::move(wake.first))) {}

  void feed(std::string_view bytes) {
    vt::FeedOutput out;
    terminal.feed(bytes, out);
    const uint16_t last_column = terminal.size().cols - 1;
    for (const auto& placed : out.placed_marks)
      apply_mark_to_blocks(blocks, placed, folder, 0, last_column, terminal);
    note_problem_marks(problems, out.placed_marks);
    note_problem_output(problems, true);
    drop_cleared_problems(problems, out.cleared_lines);
  }

  // One collection turn with the scan due now.
  void collect() {
    if (problems.on) problems.due = ProblemClock::now();
    collect_problems(problems, terminal, blocks, folder,
                     [](const std::string& text) { return "host:" + text; });
  }

  // Turns until no batch is in flight and nothing more is asked for.
  ::testing::AssertionResult settle() {
    return test_support::wait_for("the scans to settle", [&] {
      collect();
      return !problems.in_flight;
    });
  }

  std::vector<uint64_t> list_blocks() const {
    std::vector<uint64_t> ids;
    for (const auto& list : problems.lists) ids.push_back(list.block);
    return ids;
  }

  std::pair<ProgramSender, ProgramReceiver> wake = base::unbounded_channel<ProgramMessage>();
  vt::VtTerminal terminal;
  SessionBlocks blocks;
  std::optional<std::string> folder = "file:///src";
  PaneProblems problems;
};

// A whole command as bash with the integration writes it.
std::string finished_command(std::string_view typed, std::string_view output, int status) {
  return "\x1b]133;A\x07$ \x1b]133;B\x07" + std::string(typed) + "\r\n\x1b]133;C\x07" +
         std::string(output) + "\x1b]133;D;" + std::to_string(status) + "\x07";
}

TEST(ProblemCollection, AFinishedCommandsProblemsFormItsList) {
  ProblemPane pane;
  pane.feed(finished_command("make", "a.c:3:1: error: no\r\nb.c:4:2: warning: hm\r\n", 2));
  ASSERT_TRUE(pane.settle());
  // Settled means a second pass found nothing more to ask: the command is done.
  ASSERT_TRUE(pane.settle());
  ASSERT_EQ(pane.problems.lists.size(), 1u);
  const CommandProblems& list = pane.problems.lists[0];
  EXPECT_EQ(list.block, 0u);
  EXPECT_EQ(list.command, std::optional<std::string>("make"));
  EXPECT_EQ(list.cwd, std::optional<std::string>("file:///src"));
  EXPECT_EQ(list.host_cwd, std::optional<std::string>("host:file:///src"));
  EXPECT_FALSE(list.running);
  EXPECT_EQ(list.exit_code, std::optional<int32_t>(2));
  EXPECT_EQ(list.scan_line, 1u);
  EXPECT_TRUE(list.any_output);
  ASSERT_EQ(list.problems.size(), 2u);
  EXPECT_EQ(list.problems[0].anchor_line, 1u);
  EXPECT_EQ(list.problems[1].file, "b.c");
  EXPECT_TRUE(pane.problems.changed);
  EXPECT_TRUE(pane.problems.scans.at(0).done);
}

// What each scan state holds, to compare panes.
std::vector<std::tuple<uint64_t, uint64_t, bool, bool>> scan_states(const PaneProblems& problems) {
  std::vector<std::tuple<uint64_t, uint64_t, bool, bool>> states;
  for (const auto& [id, state] : problems.scans)
    states.emplace_back(id, state.scanned_to, state.has_output, state.done);
  return states;
}

// How the scans were batched changes nothing: a burst of commands scanned
// in one go, and a command that ends, followed by more, while its own scan
// runs, leave exactly the lists and scan states that scanning each command
// on its own leaves.
TEST(ProblemCollection, CommandsScannedTogetherFindWhatEachScannedAloneFinds) {
  const std::string first_output = "a.c:1:1: error: one\r\nplain text, no problem\r\n";
  const std::vector<std::string> commands = {
      finished_command("make a", first_output, 2),
      finished_command("ls", "nothing here\r\n", 0),
      finished_command("make b", "b.c:2:3: warning: two\r\nc.c:4:1: error: three\r\n", 1),
      finished_command("true", "", 0),
      finished_command("python3 t.py",
                       "Traceback (most recent call last):\r\n"
                       "  File \"/t.py\", line 2, in f\r\n"
                       "ValueError: bad\r\n",
                       1),
      finished_command("make c", "c.c:9:1: error: last\r\n", 2),
  };
  ProblemPane alone;
  for (const auto& command : commands) {
    alone.feed(command);
    ASSERT_TRUE(alone.settle());
  }
  ASSERT_TRUE(alone.settle());
  ASSERT_EQ(alone.list_blocks(), (std::vector<uint64_t>{0, 2, 4, 5}));

  ProblemPane together;
  std::string burst;
  for (const auto& command : commands) burst += command;
  together.feed(burst);
  ASSERT_TRUE(together.settle());
  ASSERT_TRUE(together.settle());

  ProblemPane overtaken;
  overtaken.feed("\x1b]133;A\x07$ \x1b]133;B\x07make a\r\n\x1b]133;C\x07" + first_output);
  overtaken.collect();
  ASSERT_TRUE(overtaken.problems.in_flight);
  overtaken.feed("\x1b]133;D;2\x07");
  for (std::size_t i = 1; i < commands.size(); ++i) overtaken.feed(commands[i]);
  ASSERT_TRUE(overtaken.settle());
  ASSERT_TRUE(overtaken.settle());

  for (const ProblemPane* pane : {&together, &overtaken}) {
    EXPECT_EQ(pane->problems.lists, alone.problems.lists);
    EXPECT_EQ(scan_states(pane->problems), scan_states(alone.problems));
  }
}

// A command that ends in a quiet pane is scanned at once; one that ends
// right after a batch went waits for the spacing, so a burst of commands is
// scanned a few at a time; a scan already due sooner stays due.
TEST(ProblemCollection, MarksRightAfterABatchWaitTheSpacing) {
  ProblemPane pane;
  const auto before = ProblemClock::now();
  pane.feed(finished_command("make", "a.c:3:1: error: no\r\n", 2));
  ASSERT_TRUE(pane.problems.due);
  EXPECT_LE(*pane.problems.due, ProblemClock::now());
  EXPECT_GE(*pane.problems.due, before);
  ASSERT_TRUE(pane.settle());
  ASSERT_TRUE(pane.problems.last_sent);

  // A clock far ahead stands for "a batch went just now" however slowly this runs.
  const auto sent = ProblemClock::now() + std::chrono::hours(1);
  pane.problems.last_sent = sent;
  pane.problems.due.reset();
  pane.feed(finished_command("make b", "b.c:1:1: error: two\r\n", 2));
  EXPECT_EQ(pane.problems.due, sent + kMarkScanSpacing);

  const auto sooner = ProblemClock::now();
  pane.problems.due = sooner;
  pane.feed(finished_command("make c", "c.c:1:1: error: three\r\n", 2));
  EXPECT_EQ(pane.problems.due, sooner);
}

// Each batch a burst of commands held back doubles the spacing, up to the
// delay of steady output; a command in a pane that was quiet is scanned at
// once again, and the next burst starts over from the shortest spacing.
TEST(ProblemCollection, ABurstThatGoesOnIsScannedLessAndLessOften) {
  using std::chrono::milliseconds;
  ProblemPane pane;
  pane.feed(finished_command("make", "a.c:3:1: error: no\r\n", 2));
  ASSERT_TRUE(pane.settle());
  // A clock far ahead stands for "a batch went just now" however slowly this runs.
  const auto command_right_after_a_batch = [&] {
    const auto sent = ProblemClock::now() + std::chrono::hours(1);
    pane.problems.last_sent = sent;
    pane.problems.due.reset();
    pane.feed(finished_command("make", "a.c:3:1: error: no\r\n", 2));
    return pane.problems.due.value_or(ProblemClock::time_point{}) - sent;
  };
  for (const milliseconds spacing : {milliseconds(100), milliseconds(200), milliseconds(400),
                                     kProblemScanDelay, kProblemScanDelay}) {
    EXPECT_EQ(command_right_after_a_batch(), spacing);
    ASSERT_TRUE(pane.settle());
  }

  // The pane was quiet for an hour.
  pane.problems.last_sent = ProblemClock::now() - std::chrono::hours(1);
  pane.problems.last_marks = pane.problems.last_sent;
  pane.problems.due.reset();
  pane.feed(finished_command("make", "a.c:3:1: error: no\r\n", 2));
  ASSERT_TRUE(pane.problems.due);
  EXPECT_LE(*pane.problems.due, ProblemClock::now());
  ASSERT_TRUE(pane.settle());
  EXPECT_EQ(command_right_after_a_batch(), kMarkScanSpacing);
}

// In a short pane the lines a pattern reads above a line are in the
// scrollback by the time that line is scanned, given in an earlier batch:
// output scanned as it comes finds what one scan of all of it finds.
TEST(ProblemCollection, OutputScannedAsItComesFindsWhatOneScanOfItFinds) {
  const std::vector<std::string> pieces = {
      "\x1b]133;A\x07$ \x1b]133;B\x07python3 t.py\r\n\x1b]133;C\x07",
      "plain text, no problem\r\n",
      "Traceback (most recent call last):\r\n",
      "  File \"/t.py\", line 9, in <module>\r\n    main()\r\n",
      "  File \"/t.py\", line 2, in main\r\n    raise ValueError('bad')\r\n",
      "ValueError: bad\r\n",
      "more plain text\r\na.c:1:1: error: one\r\n",
      "\x1b]133;D;1\x07",
  };
  const base::TermSize short_pane{4, 40, 0, 0};
  ProblemPane at_once(short_pane);
  std::string all;
  for (const auto& piece : pieces) all += piece;
  at_once.feed(all);
  ASSERT_TRUE(at_once.settle());
  ASSERT_TRUE(at_once.settle());
  ASSERT_EQ(at_once.problems.lists.size(), 1u);
  ASSERT_EQ(at_once.problems.lists[0].problems.size(), 2u);

  ProblemPane as_it_comes(short_pane);
  for (const auto& piece : pieces) {
    as_it_comes.feed(piece);
    ASSERT_TRUE(as_it_comes.settle());
  }
  ASSERT_TRUE(as_it_comes.settle());
  EXPECT_EQ(as_it_comes.problems.lists, at_once.problems.lists);
  EXPECT_EQ(scan_states(as_it_comes.problems), scan_states(at_once.problems));
}

// Commands scroll out of a short scrollback while newer ones are scanned:
// every kept command with output keeps exactly one scan state, finished and
// scanned to its end, and each new command is still scanned, also after
// finding was turned off and on again.
TEST(ProblemCollection, ScanStatesFollowTheKeptCommandsAsOldOnesLeave) {
  vt::TerminalOptions options;
  options.scrollback = 30;
  ProblemPane pane({6, 40, 0, 0}, options);
  const auto step = [&](int n) {
    pane.feed(finished_command("cc " + std::to_string(n),
                               "x.c:" + std::to_string(n + 1) + ":1: error: e\r\nplain\r\n", 1));
    const auto& grid = pane.terminal.engine().normal_grid();
    drop_old_blocks(pane.blocks, oldest_normal_line(pane.terminal), grid.top_line().value,
                    kept_lines(pane.terminal));
    return pane.settle();
  };
  const auto expect_one_done_state_per_command = [&] {
    std::vector<std::tuple<uint64_t, uint64_t, bool, bool>> expected;
    for (const Block& block : pane.blocks.blocks)
      expected.emplace_back(block.id, block.end->line, true, true);
    EXPECT_EQ(scan_states(pane.problems), expected);
  };
  for (int n = 0; n < 25; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(step(n));
    ASSERT_TRUE(pane.settle());
    ASSERT_FALSE(pane.problems.lists.empty());
    EXPECT_EQ(pane.problems.lists.back().block, static_cast<uint64_t>(n));
    EXPECT_EQ(pane.problems.lists.back().problems.at(0).line, static_cast<uint32_t>(n + 1));
    expect_one_done_state_per_command();
  }
  EXPECT_GT(pane.blocks.blocks.front().id, 0u);

  const uint64_t cursor = pane.terminal.engine().normal_grid().top_line().value +
                          static_cast<uint64_t>(pane.terminal.engine().cursor().row.value);
  set_find_errors(pane.problems, false, cursor);
  set_find_errors(pane.problems, true, cursor);
  ASSERT_TRUE(step(25));
  ASSERT_TRUE(pane.settle());
  ASSERT_EQ(pane.list_blocks(), std::vector<uint64_t>{25});
  // The commands from before finding was turned on again hold nothing to scan.
  std::vector<std::tuple<uint64_t, uint64_t, bool, bool>> expected;
  for (const Block& block : pane.blocks.blocks)
    expected.emplace_back(block.id, block.id == 25 ? block.end->line : cursor, block.id == 25,
                          true);
  EXPECT_EQ(scan_states(pane.problems), expected);
}

TEST(ProblemCollection, ARunningCommandIsScannedUpToTheLineAboveTheCursor) {
  ProblemPane pane;
  pane.feed(
      "\x1b]133;A\x07$ \x1b]133;B\x07"
      "cc\r\n\x1b]133;C\x07"
      "a.c:1:1: error: one\r\n");
  pane.feed("b.c:2:1: error: two");  // the cursor's line: may still grow
  ASSERT_TRUE(pane.settle());
  ASSERT_EQ(pane.problems.lists.size(), 1u);
  EXPECT_TRUE(pane.problems.lists[0].running);
  ASSERT_EQ(pane.problems.lists[0].problems.size(), 1u);
  EXPECT_EQ(pane.problems.lists[0].problems[0].file, "a.c");
  pane.feed("\r\n\x1b]133;D;1\x07");
  ASSERT_TRUE(test_support::wait_for("the second problem", [&] {
    pane.collect();
    return pane.problems.lists[0].problems.size() == 2u && !pane.problems.lists[0].running;
  }));
  EXPECT_EQ(pane.problems.lists[0].exit_code, std::optional<int32_t>(1));
}

TEST(ProblemCollection, ACommandRunAgainReplacesItsEarlierProblems) {
  ProblemPane pane;
  pane.feed(finished_command("make", "a.c:3:1: error: first run\r\n", 2));
  ASSERT_TRUE(pane.settle());
  pane.feed(finished_command("ls", "b.c:1:1: error: other\r\n", 0));
  ASSERT_TRUE(pane.settle());
  EXPECT_EQ(pane.list_blocks(), (std::vector<uint64_t>{0, 1}));
  pane.feed(finished_command(" make ", "", 0));
  ASSERT_TRUE(pane.settle());
  EXPECT_EQ(pane.list_blocks(), std::vector<uint64_t>{1});
}

TEST(ProblemCollection, ElevenCommandsLeaveTheListsOfTheLastTen) {
  ProblemPane pane;
  for (int i = 0; i < 11; ++i) {
    pane.feed(finished_command("cc " + std::to_string(i), "x.c:1:1: error: e\r\n", 1));
    ASSERT_TRUE(pane.settle());
  }
  std::vector<uint64_t> expected;
  for (uint64_t id = 1; id <= 10; ++id) expected.push_back(id);
  EXPECT_EQ(pane.list_blocks(), expected);
}

TEST(ProblemCollection, OutputFromBeforeFindingWasTurnedOnIsNeverScanned) {
  ProblemPane pane;
  pane.feed("before.c:1:1: error: old\r\n");
  set_find_errors(pane.problems, false, 0);
  const uint64_t cursor = 1;  // the line below the old output
  set_find_errors(pane.problems, true, cursor);
  pane.feed("after.c:2:1: error: new\r\n");
  ASSERT_TRUE(pane.settle());
  ASSERT_EQ(pane.problems.lists.size(), 1u);
  EXPECT_EQ(pane.problems.lists[0].block, kNoCommandBlock);
  EXPECT_FALSE(pane.problems.lists[0].command);
  ASSERT_EQ(pane.problems.lists[0].problems.size(), 1u);
  EXPECT_EQ(pane.problems.lists[0].problems[0].file, "after.c");

  pane.problems.changed = false;
  set_find_errors(pane.problems, false, 0);
  EXPECT_TRUE(pane.problems.lists.empty());
  EXPECT_TRUE(pane.problems.changed);
}

TEST(ProblemCollection, FullScreenOutputIsNeverScanned) {
  ProblemPane pane;
  pane.feed("\x1b[?1049hfull.c:1:1: error: drawn\r\n\r\n");
  pane.collect();
  EXPECT_FALSE(pane.problems.due);
  EXPECT_FALSE(pane.problems.in_flight);
  EXPECT_TRUE(pane.problems.lists.empty());
}

TEST(ProblemCollection, DismissingDropsOneCommandOrAll) {
  ProblemPane pane;
  pane.feed(finished_command("one", "a.c:1:1: error: x\r\n", 1));
  pane.feed(finished_command("two", "b.c:1:1: error: y\r\n", 1));
  ASSERT_TRUE(pane.settle());
  ASSERT_TRUE(pane.settle());
  ASSERT_EQ(pane.list_blocks(), (std::vector<uint64_t>{0, 1}));
  pane.problems.changed = false;
  dismiss_problems(pane.problems, 7);
  EXPECT_FALSE(pane.problems.changed);
  dismiss_problems(pane.problems, 0);
  EXPECT_EQ(pane.list_blocks(), std::vector<uint64_t>{1});
  EXPECT_TRUE(pane.problems.changed);
  dismiss_problems(pane.problems, std::nullopt);
  EXPECT_TRUE(pane.problems.lists.empty());
}

TEST(ProblemCollection, ProblemLinesMoveWithTheTextOnAResize) {
  ProblemPane pane({10, 40, 0, 0});
  // A long line before the problem wraps at 40 columns, not at 80.
  pane.feed(finished_command("cc", std::string(60, 'x') + "\r\nw.c:5:1: error: moved\r\n", 1));
  ASSERT_TRUE(pane.settle());
  ASSERT_TRUE(pane.settle());
  ASSERT_EQ(pane.problems.lists.size(), 1u);
  ASSERT_EQ(pane.problems.lists[0].problems.size(), 1u);

  std::vector<vt::Anchor> anchors = problem_anchors(pane.problems);
  pane.terminal.resize({10, 80, 0, 0}, anchors);
  set_problem_anchors(pane.problems, anchors);
  const uint64_t after = pane.problems.lists[0].problems[0].anchor_line;
  const vt::Selection line{{vt::engine::AbsoluteLine{after}, vt::engine::ColumnIndex{0}},
                           {vt::engine::AbsoluteLine{after}, vt::engine::ColumnIndex{79}}};
  EXPECT_EQ(pane.terminal.copy_text(line).text.substr(0, 3), "w.c");
}

struct ClearCase {
  std::string_view name;
  std::string_view bytes;
  bool while_scanning;  // erased while the scan of both commands is in flight
  std::vector<uint64_t> lists_left;
};

// The program erasing lines takes the problems on them: erasing the
// scrollback takes the first command's (scrolled out of view), erasing the
// screen the second's, a reset both; a list left empty goes. A scan that was
// in flight brings back none of the erased lines' problems.
TEST(ProblemCollection, LinesTheProgramErasesTakeTheirProblems) {
  const std::vector<ClearCase> kClearCases = {
      {"scrollback", "\x1b[3J", false, {1}},
      {"screen", "\x1b[H\x1b[2J", false, {0}},
      {"reset",
       "\x1b"
       "c",
       false,
       {}},
      {"scrollback while scanning", "\x1b[3J", true, {1}},
      {"screen while scanning", "\x1b[H\x1b[2J", true, {0}},
  };
  for (const ClearCase& c : kClearCases) {
    SCOPED_TRACE(c.name);
    ProblemPane pane({6, 40, 0, 0});
    pane.feed(finished_command("cc a", "a.c:1:1: error: old\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", 1));
    pane.feed(finished_command("cc b", "b.c:2:1: error: new\r\n", 1));
    if (c.while_scanning) {
      pane.collect();
      ASSERT_TRUE(pane.problems.in_flight);
    } else {
      ASSERT_TRUE(pane.settle());
      ASSERT_TRUE(pane.settle());
      ASSERT_EQ(pane.list_blocks(), (std::vector<uint64_t>{0, 1}));
      ASSERT_LT(pane.problems.lists[0].problems[0].anchor_line,
                pane.terminal.engine().top_line().value);
      pane.problems.changed = false;
    }
    pane.feed(c.bytes);
    if (c.while_scanning) {
      ASSERT_TRUE(pane.settle());
      ASSERT_TRUE(pane.settle());
    }
    EXPECT_EQ(pane.list_blocks(), c.lists_left);
    EXPECT_TRUE(pane.problems.changed);
  }
}

}  // namespace
}  // namespace marlinth::session
