/*
 * Feeds hand-written control streams to the tmux client state and checks the outputs it returns
 * and the picture of windows and panes it keeps. Commands are only returned as outputs, and each
 * one adds an entry to `awaiting`; reply blocks are matched to these entries by order. A test must
 * therefore answer in the order of the commands: window list, pane list, subscription, then two
 * blocks for each newly found pane. The fixture builds those blocks and carries the state from one
 * feed to the next.
 */
#include "session/tmux/tmux_control.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlinth::session::tmux {
namespace {

namespace action = ipc::session::tmux_action;

// Compared with the written command character by character. The tab-separated fields are in the
// same order as in the window lines that the tests pass to start(), and the pane list below works
// alike.
const std::string kListWindowsCommand =
    "list-windows -F '#{window_id}\t#{window_active}\t#{window_layout}\t#{window_name}'";
const std::string kListPanesCommand =
    "list-panes -s -F '#{pane_id}\t#{window_id}\t#{pane_active}\t#{cursor_x},#{cursor_y}\t"
    "#{alternate_on}\t#{keypad_cursor_flag}\t#{pane_current_command}'";

// A control state past its start, and the reply blocks tmux would write.
struct TmuxClientFixture {
  // Only the state is kept and the three commands returned with it are dropped, but their entries
  // are already queued, so the first three replies fed belong to them.
  TmuxControl control = subscribe_pane_commands().first;
  int next_reply = 0;

  std::string reply(const std::vector<std::string>& lines, bool error = false) {
    // The number ties a block's first line to its last; the first call with {"a"} gives "%begin 1
    // 0 1", "a", "%end 1 0 1". Where calls are joined with +, the language leaves open which runs
    // first, so numbers need not rise along the stream.
    const int number = next_reply++;
    std::string block = "%begin 1 " + std::to_string(number) + " 1\n";
    for (const auto& line : lines) block += line + "\n";
    return block + (error ? "%error 1 " : "%end 1 ") + std::to_string(number) + " 1\n";
  }
  TmuxOutputs feed(const std::string& bytes) { return feed_tmux_output(control, bytes); }

  // The window list, the pane list and the subscription answered.
  TmuxOutputs start(const std::vector<std::string>& windows,
                    const std::vector<std::string>& panes) {
    // The order of the blocks decides which command each one answers; swapping the first two would
    // have pane lines read as windows.
    auto out = feed(reply(windows) + reply(panes) + reply({}));
    return out;
  }
};

// The line that captures a new pane, with the cursor and modes it shows.
std::string capture_command(uint32_t pane) {
  // One line holds two commands joined by " ; ", so it is answered by two blocks: first the cursor
  // and modes, then the pane's text.
  return "display-message -p -t %" + std::to_string(pane) +
         " '#{cursor_x},#{cursor_y}\t#{alternate_on}\t#{keypad_cursor_flag}' ; capture-pane -p "
         "-e -t %" +
         std::to_string(pane) + " -S -2000";
}

template <class Kind>
std::vector<Kind> of_kind(const TmuxOutputs& outputs) {
  // Outputs of other kinds are skipped silently, so a check through this helper says nothing about
  // them.
  std::vector<Kind> out;
  for (const auto& output : outputs)
    if (const auto* kind = std::get_if<Kind>(&output)) out.push_back(*kind);
  return out;
}

std::vector<std::string> commands_of(const TmuxOutputs& outputs) {
  std::vector<std::string> texts;
  for (const auto& command : of_kind<tmux_output::Command>(outputs)) texts.push_back(command.text);
  return texts;
}

TEST(TmuxClient, StartWritesTheListsAndTheSubscription) {
  const auto [control, out] = subscribe_pane_commands();
  EXPECT_EQ(commands_of(out),
            (std::vector<std::string>{
                kListWindowsCommand, kListPanesCommand,
                "refresh-client -B 'marlinth-command:%*:#{pane_current_command}'"}));
  EXPECT_EQ(control.awaiting.size(), 3u);
}

TEST(TmuxClient, NewPanesTakeTheirLayoutSizeAndAreCaptured) {
  TmuxClientFixture tmux;
  const auto out = tmux.start({"@1\t1\t8f3c,160x50,0,0{80x50,0,0,1,79x50,81,0,3}\tmain"},
                              {"%3\t@1\t1\t5,2\t1\t1\tvim", "%9\t@1\t0\t0,0\t0\t0\tbash"});
  // Pane 3 takes 79x50 from the layout. Pane 9 is listed but stands in no layout, so it gets
  // 80x24. Pane 1 is in the layout but not in the pane list, so it is not announced.
  EXPECT_EQ(of_kind<tmux_output::NewPane>(out),
            (std::vector<tmux_output::NewPane>{{3, 79, 50}, {9, 80, 24}}));
  EXPECT_EQ(commands_of(out), (std::vector<std::string>{capture_command(3), capture_command(9)}));
  ASSERT_EQ(tmux.control.windows.size(), 1u);
  EXPECT_EQ(tmux.control.windows[0].name, "main");
  EXPECT_EQ(tmux.control.windows[0].active_pane, 3u);
  EXPECT_EQ(tmux.control.active_window, 1u);
  EXPECT_EQ(tmux.control.commands.at(3), "vim");

  // Output before the capture is part of it; after, it is passed on. The
  // cursor and modes are those read on the capture's line, not the list's.
  EXPECT_TRUE(of_kind<tmux_output::Output>(tmux.feed("%output %3 early\n")).empty());
  // The capture's own line says cursor 7,4, alternate screen on and keypad flag off, against 5,2
  // and on in the list. The replay therefore enters the alternate screen first, joins the lines
  // with CR LF, resets the attributes and puts the cursor at row 4+1, column 7+1, with no keypad
  // sequence.
  const auto captured = tmux.feed(tmux.reply({"7,4\t1\t0"}) + tmux.reply({"a", "b"}));
  EXPECT_EQ(of_kind<tmux_output::Output>(captured),
            (std::vector<tmux_output::Output>{{3,
                                               "\x1b[?1049h"
                                               "a\r\nb\x1b[0m\x1b[5;8H"}}));
  EXPECT_EQ(of_kind<tmux_output::Output>(tmux.feed("%output %3 late\n")),
            (std::vector<tmux_output::Output>{{3, "late"}}));
  // A failed capture makes the pane live without a replay.
  const auto failed = tmux.feed(tmux.reply({"x"}, true) + tmux.reply({"x"}, true));
  EXPECT_TRUE(of_kind<tmux_output::Output>(failed).empty());
  EXPECT_EQ(of_kind<tmux_output::Output>(tmux.feed("%output %9 now\n")),
            (std::vector<tmux_output::Output>{{9, "now"}}));
}

TEST(TmuxClient, CaptureModesThatDoNotParseGiveTheOriginOrTheList) {
  struct Case {
    std::string modes;  // the reply read on the capture's line
    bool error;
    std::string replay;
  };
  // With all three fields present, the reply overrides the list: a cursor that can't be read, or a
  // number as large as 70000, gives 1;1, while 4,2 gives row 3, column 5. With fields missing or
  // an error block, the cursor 3,3 from the pane list is used and becomes 4;4.
  const Case cases[] = {
      {"5\t0\t0", false, "line\x1b[0m\x1b[1;1H"},
      {"x,2\t0\t0", false, "line\x1b[0m\x1b[1;1H"},
      {"70000,1\t0\t0", false, "line\x1b[0m\x1b[1;1H"},
      {",1\t0\t0", false, "line\x1b[0m\x1b[1;1H"},
      {"1,\t0\t0", false, "line\x1b[0m\x1b[1;1H"},
      {"4,2\t0\t1", false, "line\x1b[0m\x1b[3;5H\x1b[?1h"},
      // Cut short or failed: the pane list's cursor stands.
      {"4,2", false, "line\x1b[0m\x1b[4;4H"},
      {"4,2\t0\t0", true, "line\x1b[0m\x1b[4;4H"},
  };
  for (const auto& c : cases) {
    // A fresh client for each case, because the replay belongs to the first capture of a new pane.
    TmuxClientFixture tmux;
    tmux.start({"@1\t1\tb25f,80x24,0,0,4\tw"}, {"%4\t@1\t1\t3,3\t0\t0\tbash"});
    const auto out = tmux.feed(tmux.reply({c.modes}, c.error) + tmux.reply({"line"}));
    EXPECT_EQ(of_kind<tmux_output::Output>(out), (std::vector<tmux_output::Output>{{4, c.replay}}))
        << c.modes;
  }
}

TEST(TmuxClient, PanesMissingFromAListOrFromEveryLayoutClose) {
  TmuxClientFixture tmux;
  tmux.start({"@1\t1\t0,80x24,0,0{40x24,0,0,1,39x24,41,0,2}\tw"},
             {"%1\t@1\t1\t0,0\t0\t0\tbash", "%2\t@1\t0\t0,0\t0\t0\tbash"});
  // The layout loses pane 2 and gives pane 1 the whole window.
  const auto out = tmux.feed("%layout-change @1 0,80x24,0,0,1 0,80x24,0,0,1 *\n");
  EXPECT_EQ(of_kind<tmux_output::Resize>(out), (std::vector<tmux_output::Resize>{{1, 80, 24}}));
  EXPECT_EQ(of_kind<tmux_output::PaneClosed>(out), (std::vector<tmux_output::PaneClosed>{{2}}));
  EXPECT_TRUE(commands_of(out).empty());  // every pane known: no new lists
  // Closing a pane through a layout leaves its command name in the map; further down, the answer
  // to a pane list is what removes the name of pane 1.
  EXPECT_TRUE(tmux.control.commands.contains(2));

  // Pane 5 is in the layout but not known, and a layout tells only its size and place, so both
  // lists are asked for again.
  const auto unknown = tmux.feed("%layout-change @1 0,80x24,0,0{40x24,0,0,1,39x24,41,0,5} x *\n");
  EXPECT_EQ(commands_of(unknown),
            (std::vector<std::string>{kListWindowsCommand, kListPanesCommand}));

  // A pane list without pane 1 closes it; a failed list closes nothing.
  tmux.feed(tmux.reply({}) + tmux.reply({}) + tmux.reply({}) + tmux.reply({}));  // two captures
  // The four blocks before this one used up the captures of panes 1 and 2. Pane 2 is closed, yet
  // its two entries were still queued; without answers for them this error would count as part of
  // a capture.
  tmux.feed(tmux.reply({}, true));  // the window list fails
  const auto listed = tmux.feed(tmux.reply({"%5\t@1\t1\t0,0\t0\t0\tsh"}));
  // Pane 2 is missing from the list too, but it was reported closed before and is not reported
  // twice.
  EXPECT_EQ(of_kind<tmux_output::PaneClosed>(listed), (std::vector<tmux_output::PaneClosed>{{1}}));
  EXPECT_FALSE(tmux.control.commands.contains(1));
}

TEST(TmuxClient, NotificationsUpdateThePicture) {
  TmuxClientFixture tmux;
  tmux.start({"@1\t1\tb25f,80x24,0,0,1\tw"}, {"%1\t@1\t1\t0,0\t0\t0\tbash"});
  struct Case {
    std::string line;
    size_t changes;
    size_t commands;
  };
  // The rows share one client and depend on their order. The second session report lists again
  // because one came before it, and the repeated vim line changes nothing because the first
  // already stored that name. A new window gives no change by itself, only the two list commands
  // that will describe it.
  const Case cases[] = {
      {"%window-renamed @1 my window", 1, 0},
      {"%window-renamed @7 nobody", 0, 0},
      {"%session-changed $0 first", 1, 0},  // the first report does not re-list
      {"%session-changed $1 second", 1, 2},
      {"%session-window-changed $1 @1", 1, 0},
      {"%window-pane-changed @1 %1", 1, 0},
      {"%window-pane-changed @9 %1", 0, 0},
      {"%subscription-changed marlinth-command $0 @1 0 %1 : vim", 1, 0},
      {"%subscription-changed marlinth-command $0 @1 0 %1 : vim", 0, 0},
      {"%subscription-changed other $0 @1 0 %1 : top", 0, 0},
      {"%subscription-changed marlinth-command $0 @1 0 %8 : top", 0, 0},  // not a known pane
      {"%window-add @2", 0, 2},
      {"%exit", 0, 0},
  };
  for (const auto& c : cases) {
    const auto out = tmux.feed(c.line + "\n");
    EXPECT_EQ(of_kind<tmux_output::Changed>(out).size(), c.changes) << c.line;
    EXPECT_EQ(commands_of(out).size(), c.commands) << c.line;
  }
  EXPECT_EQ(tmux.control.windows[0].name, "my window");
  EXPECT_EQ(tmux.control.session_name, "second");
  EXPECT_EQ(tmux.control.commands.at(1), "vim");
  // The name is kept even for a pane that is not known, though no change was reported for it.
  EXPECT_EQ(tmux.control.commands.at(8), "top");

  const auto closed = tmux.feed("%window-close @1\n");
  EXPECT_EQ(of_kind<tmux_output::PaneClosed>(closed), (std::vector<tmux_output::PaneClosed>{{1}}));
  EXPECT_TRUE(tmux.control.windows.empty());
}

TEST(TmuxClient, LeavingControlModeClosesEveryPane) {
  TmuxClientFixture tmux;
  tmux.start({"@1\t1\t0,80x24,0,0{40x24,0,0,1,39x24,41,0,2}\tw"},
             {"%1\t@1\t1\t0,0\t0\t0\tbash", "%2\t@1\t0\t0,0\t0\t0\tbash"});
  const auto out = tmux.feed("%exit\n\x1b\\$ ");
  // The whole list is compared, so the order counts: the panes close before Ended. The escape and
  // backslash that end control mode are taken out, and "$ " goes on as the terminal's own bytes.
  EXPECT_EQ(out, (TmuxOutputs{tmux_output::PaneClosed{1}, tmux_output::PaneClosed{2},
                              tmux_output::Ended{"$ "}}));
  EXPECT_TRUE(tmux.control.panes.empty());
}

TEST(TmuxClient, RepliesWithNothingQueuedAreIgnored) {
  // Built without the subscription, so nothing is awaited. The block looks like a window list, but
  // a reply is read by what was asked, not by its content.
  TmuxControl control;
  const auto out =
      feed_tmux_output(control, "%begin 1 1 1\n@1\t1\tb25f,80x24,0,0,1\tw\n%end 1 1 1\n");
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(control.windows.empty());
}

TEST(TmuxClient, KeysAreSentInHexadecimalChunks) {
  TmuxControl control;
  std::string typed(600, 'a');
  typed[0] = '\x1b';
  const auto commands = commands_of(send_tmux_keys(control, 3, typed));
  ASSERT_EQ(commands.size(), 3u);
  // 600 bytes are split as 256 + 256 + 88.
  const std::vector<size_t> chunk_bytes{256, 256, 88};
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_TRUE(commands[i].starts_with("send-keys -t %3 -H ")) << commands[i];
    // Each byte is written as a space and two hexadecimal digits, so the length after "-H" divided
    // by three is the number of bytes.
    EXPECT_EQ((commands[i].size() - std::string("send-keys -t %3 -H").size()) / 3, chunk_bytes[i]);
  }
  EXPECT_TRUE(commands[0].starts_with("send-keys -t %3 -H 1b 61 61"));
  EXPECT_TRUE(send_tmux_keys(control, 3, "").empty());
  // One awaited reply for each chunk; the empty input above added none.
  EXPECT_EQ(control.awaiting.size(), 3u);
}

TEST(TmuxClient, ActionsBecomeCommands) {
  TmuxClientFixture tmux;
  // The pane list is empty, so the window of a pane can only be found through the layouts: panes 3
  // and 4 are in window 2.
  tmux.start({"@1\t1\tb25f,80x24,0,0,1\tw", "@2\t0\t0,80x24,0,0{40x24,0,0,3,39x24,41,0,4}\tv"}, {});
  struct Case {
    ipc::session::TmuxAction action;
    std::vector<std::string> commands;
  };
  // The rows run in order on one client. 1x0 is raised to 2x2, so the request for 2x2 that follows
  // is no change and writes nothing. Focusing pane 4 first selects window 2, which holds it; pane
  // 7 has no window to select.
  const Case cases[] = {
      {action::ResizeClient{1, 0}, {"refresh-client -C 2x2"}},
      {action::ResizeClient{2, 2}, {}},  // the same size again
      {action::ResizeClient{120, 40}, {"refresh-client -C 120x40"}},
      {action::SplitPane{3, true}, {"split-window -h -t %3"}},
      {action::SplitPane{3, false}, {"split-window -v -t %3"}},
      {action::NewWindow{}, {"new-window"}},
      {action::KillPane{4}, {"kill-pane -t %4"}},
      {action::KillWindow{2}, {"kill-window -t @2"}},
      {action::FocusPane{4}, {"select-window -t @2", "select-pane -t %4"}},
      {action::FocusPane{7}, {"select-pane -t %7"}},  // in no layout
      {action::Detach{}, {"detach-client"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commands_of(tmux_command(tmux.control, c.action)), c.commands) << c.commands.size();
}

}  // namespace
}  // namespace marlinth::session::tmux
