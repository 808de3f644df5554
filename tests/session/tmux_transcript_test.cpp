// A control-mode transcript recorded from a real tmux driven from outside,
// read by the parser whole and at random cuts.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/tmux_layout.hpp"
#include "pty_support.hpp"
#include "session/start_program.hpp"
#include "session/tmux/tmux_lines.hpp"
#include "tmux_support.hpp"

namespace marlinth::session {
namespace {

using testing::collect_until;
using testing::Collected;
using testing::contains;

// Records everything a `tmux -CC` client writes while the test drives its
// server with tmux's own client, until the server is killed.
class TranscriptRecorder {
 public:
  // Delegates so that the client is started first and its three parts are then moved out of the
  // one StartedSession by the private constructor.
  explicit TranscriptRecorder(const testing::TmuxServer& server)
      : TranscriptRecorder(start_control_client(server)) {}
  ~TranscriptRecorder() {
    // This body runs before the members are destroyed, so the client is reaped while both ends of
    // its channel still exist.
    if (program_) reap_program(*program_);
  }

  void type(std::string_view bytes) {
    // A failed ASSERT only leaves this function; the caller goes on, and the waits that follow
    // then fail as well.
    ASSERT_EQ(input_.type(std::string(bytes)), InputQueued::Yes);
  }
  bool wait_for(std::string_view text) {
    // The search covers everything collected so far, not only new output, so a text that already
    // came in an earlier wait is found again at once.
    collect_until(output_, seen_,
                  [text](const Collected& c) { return c.text.find(text) != std::string::npos; });
    return contains(seen_, text);
  }
  bool wait_end() {
    // The condition is never true, so collecting goes on until the stream ends or collect_until
    // gives up; `ended` tells the two apart.
    collect_until(output_, seen_, [](const Collected&) { return false; });
    return seen_.ended;
  }
  const std::string& text() const { return seen_.text; }

 private:
  // Static because it runs as an argument of the delegated constructor, before any member exists.
  // The pty gets 24 rows and 80 columns, the size that control_client also passes with -x and -y.
  // A failed start throws, since a constructor has no result to return.
  static StartedSession start_control_client(const testing::TmuxServer& server) {
    StartOptions options = start_options({24, 80, 0, 0});
    options.command = server.control_client();
    auto started = start_program(std::move(options));
    if (!started) throw std::runtime_error(started.error().chain());
    return std::move(*started);
  }
  explicit TranscriptRecorder(StartedSession started)
      : program_(std::move(started.program)),
        input_(std::move(started.input_sender)),
        output_(std::move(started.program_receiver)) {}

  std::optional<ProgramHandle> program_;
  InputSender input_;
  ProgramReceiver output_;
  Collected seen_;
};

// Each action on the server is followed by a wait for a text it should cause, so that the stream
// holds the notifications before the server is killed. The checks are EXPECT because ASSERT can't
// be used in a function that returns a value; on a missing start sequence the result is empty, and
// the test stops on that.
std::string record_transcript(const testing::TmuxServer& server) {
  TranscriptRecorder tmux(server);
  EXPECT_TRUE(tmux.wait_for("%session-changed"));
  // What the session writes at the start, so that the transcript has replies.
  tmux.type(
      "list-windows -F '#{window_id}\t#{window_active}\t#{window_layout}\t#{window_name}'\n"
      "list-panes -s -F '#{pane_id}\t#{window_id}\t#{pane_active}\t#{cursor_x},#{cursor_y}\t"
      "#{alternate_on}\t#{keypad_cursor_flag}\t#{pane_current_command}'\n"
      "refresh-client -B 'marlinth-command:%*:#{pane_current_command}'\n"
      "capture-pane -p -e -t %0 -S -2000\n");
  EXPECT_TRUE(tmux.wait_for("%end"));
  // On a fresh server ids count from zero: the first window is @0 with pane %0, this split makes
  // %1, and the later new window is @1. The commands below rely on these numbers.
  EXPECT_TRUE(server.run({"split-window", "-h"}));
  EXPECT_TRUE(tmux.wait_for("%layout-change"));
  // Only the command's output holds "42x"; its echo holds the sum.
  EXPECT_TRUE(server.run({"send-keys", "-t", "%0", "printf '\\033[1m%sx\\n' $((6*7))", "Enter"}));
  EXPECT_TRUE(tmux.wait_for("42x"));
  EXPECT_TRUE(server.run({"new-window"}));
  EXPECT_TRUE(tmux.wait_for("%window-add"));
  EXPECT_TRUE(server.run({"rename-window", "-t", "@1", "my window"}));
  EXPECT_TRUE(tmux.wait_for("%window-renamed"));
  EXPECT_TRUE(server.run({"kill-pane", "-t", "%1"}));
  EXPECT_TRUE(tmux.wait_for("%window-pane-changed"));
  server.run({"kill-server"});
  EXPECT_TRUE(tmux.wait_end());
  const size_t start = tmux.text().find(tmux::kTmuxControlStart);
  // The parser takes the stream after the start sequence, so the sequence and whatever the
  // terminal showed before it are cut off.
  EXPECT_NE(start, std::string::npos);
  return start == std::string::npos ? ""
                                    : tmux.text().substr(start + tmux::kTmuxControlStart.size());
}

template <class Line>
std::vector<Line> control_lines_of(const std::vector<tmux::ControlLine>& lines) {
  // Stream order is kept, so front() is the earliest line of its kind.
  std::vector<Line> out;
  for (const auto& line : lines)
    if (const auto* of = std::get_if<Line>(&line)) out.push_back(*of);
  return out;
}

TEST(TmuxTranscript, RealTmuxStreamReadsTheSameAtAnyCut) {
  testing::TmuxServer server;
  const std::string transcript = record_transcript(server);
  ASSERT_FALSE(transcript.empty());

  tmux::ControlParser parser;
  const std::vector<tmux::ControlLine> whole = tmux::parse_control_line(parser, transcript);
  using namespace tmux::control_line;
  const auto replies = control_lines_of<Reply>(whole);
  // One reply for each of the four commands typed by the recorder. Blocks whose last word is 0
  // give no Reply, so the window list comes first.
  ASSERT_GE(replies.size(), 4u);
  ASSERT_FALSE(replies[0].lines.empty());
  EXPECT_TRUE(replies[0].lines[0].starts_with("@0\t1\t"));  // the window list
  const auto layouts = control_lines_of<LayoutChange>(whole);
  ASSERT_FALSE(layouts.empty());
  for (const auto& change : layouts)
    EXPECT_TRUE(core::parse_window_layout(change.layout).has_value()) << change.layout;
  const auto split = core::parse_window_layout(layouts.front().layout);
  ASSERT_TRUE(split.has_value());
  // The earliest layout change is the one made by the split, so it holds both panes; after
  // kill-pane a layout would no longer have pane 1.
  EXPECT_EQ(core::tmux_layout_panes(*split), (std::vector<uint32_t>{0, 1}));
  EXPECT_FALSE(control_lines_of<WindowAdd>(whole).empty());
  // tmux's automatic renaming may come before the test's own.
  const auto renames = control_lines_of<WindowRenamed>(whole);
  EXPECT_TRUE(std::ranges::any_of(renames, [](const auto& r) { return r.name == "my window"; }));
  bool bold = false;
  // The parser has already turned the octal escapes into bytes. The search looks at one Output at
  // a time, so the bold sequence and the 42x must arrive in the same notification.
  for (const auto& output : control_lines_of<Output>(whole))
    bold = bold || (output.pane == 0 && output.data.find("\x1b[1m42x") != std::string::npos);
  EXPECT_TRUE(bold);
  EXPECT_FALSE(control_lines_of<Exit>(whole).empty());

  std::mt19937 random(38);  // fixed, so that a failure can be replayed
  for (int round = 0; round < 300; ++round) {
    std::vector<size_t> cuts(1 + random() % 40);
    // A cut may be 0, the full size or equal to another one, which also tries empty pieces.
    for (auto& cut : cuts) cut = random() % (transcript.size() + 1);
    std::ranges::sort(cuts);
    tmux::ControlParser cut_parser;
    std::vector<tmux::ControlLine> lines;
    size_t from = 0;
    // Added after the sort: it is the largest possible offset, so the order holds and the last
    // piece reaches the end of the transcript.
    cuts.push_back(transcript.size());
    for (size_t cut : cuts) {
      // A cut can fall after the end of control mode, where the parser itself returns nothing
      // more; the helper joins those bytes to the Passthrough, as the whole parse has them.
      testing::feed_like_a_session(cut_parser,
                                   std::string_view(transcript).substr(from, cut - from), lines);
      from = cut;
    }
    ASSERT_EQ(lines, whole) << "round " << round;
  }
}

}  // namespace
}  // namespace marlinth::session
