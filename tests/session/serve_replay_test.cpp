// Instant Replay as clients of a real host use it: seeks of every kind and
// range, copying from the frame shown, budgets from off to the largest, and
// recordings asked for in floods.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "core/screen.hpp"
#include "session_client_support.hpp"
#include "support/harness/wait_for.hpp"
#include "support/text_files.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;
namespace replay_target = ipc::session::replay_target;
using test_support::ChildProcess;
using test_support::read_file;
using test_support::wait_for;

// Each ask makes the host answer at once: pause between asks.
constexpr std::chrono::milliseconds kReplayAskPause{20};

// Takes the first ReplayInfo the client yields after the request. Nothing ties that event to this
// target, so an answer to an earlier ask can be returned instead. Drain those first with
// take_pending_answers where the exact answer matters. Empty when the send fails or no event
// comes.
std::optional<core::ReplayInfo> seek(TestClient& client, ipc::session::ReplayTarget target) {
  if (!client.send(request::ReplaySeek{target})) return std::nullopt;
  auto info = client.wait_for(is<event::ReplayInfo>);
  if (!info) return std::nullopt;
  return std::get<event::ReplayInfo>(*info).info;
}

// For text that is empty or all blanks the search gives npos, and npos + 1 wraps to 0, so
// everything is erased. For "ab  " it finds index 1 and erases from 2. Tabs are kept.
std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// An empty string stands both for a blank row and for a client that is shown nothing yet, so
// callers can't tell the two apart.
std::string first_row(const TestClient& client) {
  if (!client.shown() || client.shown()->screen.rows.empty()) return {};
  return trimmed(core::row_text(client.shown()->screen.rows[0]));
}

// Copies the first row of what the client is shown.
std::optional<std::string> copy_first_row(TestClient& client, uint32_t id) {
  if (!client.shown()) return std::nullopt;
  const auto& screen = client.shown()->screen;
  // The request names lines by the screen's own top line, not by row 0. Line and last column are
  // read before the wait, since updates taken in meanwhile can change what is shown.
  const auto line = screen.top_line;
  // The end column is part of the copied range, so 80 columns give 79. A screen of zero columns
  // would wrap to 65535.
  const auto last = static_cast<uint16_t>(screen.size.cols - 1);
  if (!client.send(request::Copy{id, {line, 0}, {line, last}, false})) return std::nullopt;
  // Events other than the answer with this id are passed over. Ids must therefore differ between
  // the copies of one client, or an older answer could match.
  auto copied = client.wait_for([&](const auto& e) {
    const auto* answer = std::get_if<event::Copied>(&e);
    return answer && answer->id == id;
  });
  if (!copied) return std::nullopt;
  return trimmed(std::get<event::Copied>(*copied).text);
}

// Answers to earlier asks, and notes of frames recorded meanwhile, may still
// be on their way: the answer to a copy asked now comes after all of them.
bool take_pending_answers(TestClient& client, uint32_t copy_id) {
  return copy_first_row(client, copy_id).has_value();
}

// One row of the seek table. The expectation is a function of the frame count because the host
// decides how many frames it keeps. Positions count from 0.
struct SeekCase {
  const char* name;
  ipc::session::ReplayTarget target;
  // The position expected from the frame count, or none for live.
  std::optional<uint32_t> (*position)(uint32_t count);
};

std::optional<uint32_t> first(uint32_t) {
  return 0;
}
std::optional<uint32_t> second(uint32_t) {
  return 1;
}
// With 6 frames this is position 5. The count is unsigned, so 0 would wrap; the test asserts a
// count of at least 3 before calling it.
std::optional<uint32_t> newest(uint32_t count) {
  return count - 1;
}
// A step of -1 from live counts from the newest frame, not from a place after it: with 6 frames it
// lands on 4, not 5.
std::optional<uint32_t> below_newest(uint32_t count) {
  return count - 2;
}
std::optional<uint32_t> live(uint32_t) {
  return std::nullopt;
}

TEST(ServeReplaySeek, EveryKindAndRangeLandsOnAKeptFrameAndCopiesFromIt) {
  // Each round homes the cursor and clears the screen before printing, so the first row alone
  // tells the frames apart. The final sleep keeps the session alive with no more output, which
  // holds the frame count still for the table below.
  auto served = serve_script(
      "for n in 1 2 3 4 5 6; do printf '\\033[H\\033[2Jframe %s' $n; sleep 0.15; done; "
      "exec sleep 600");
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  std::optional<core::ReplayInfo> latest;
  // Recording lags behind the output, so the latest frame is asked for again until the row shown
  // is the script's last one.
  ASSERT_TRUE(wait_for(
      "the last frame recorded",
      [&] {
        latest = seek(*client, replay_target::Latest{});
        return latest && latest->at_time && client->wait_for(is<event::Update>) &&
               first_row(*client) == "frame 6";
      },
      kPatience, kReplayAskPause));
  uint32_t copy_id = 1;
  // The polling above may have left answers unread. Without this the next seek could return one of
  // them, with an older count.
  ASSERT_TRUE(take_pending_answers(*client, copy_id++));
  latest = seek(*client, replay_target::Latest{});
  ASSERT_TRUE(latest && latest->at_time);
  const uint32_t count = latest->count;
  // Three frames are the fewest for which the first, second and newest positions all differ: 0, 1
  // and 2.
  ASSERT_GE(count, 3u);
  const uint64_t first_time = *latest->first_time;
  const uint64_t last_time = *latest->last_time;
  constexpr auto kMaxU64 = std::numeric_limits<uint64_t>::max();
  constexpr auto kMaxI32 = std::numeric_limits<int32_t>::max();
  constexpr auto kMinI32 = std::numeric_limits<int32_t>::min();

  // The order matters: a Step starts from where the row before it left the client. Frame 1 goes to
  // 0 by -1, back to 1 by +1, then to 0 and to the newest by the extreme steps. The last row needs
  // Live just before it. Moving or adding a row changes what the steps after it should give.
  const SeekCase cases[] = {
      {"time before the first frame", replay_target::Time{0}, first},
      {"time of the first frame", replay_target::Time{first_time}, first},
      {"time after the last frame", replay_target::Time{kMaxU64}, newest},
      {"time of the last frame", replay_target::Time{last_time}, newest},
      {"frame 0", replay_target::Frame{0}, first},
      {"frame past the end", replay_target::Frame{std::numeric_limits<uint32_t>::max()}, newest},
      {"frame 1", replay_target::Frame{1}, second},
      {"step back from frame 1 to 0", replay_target::Step{-1}, first},
      {"step forward from frame 0 to 1", replay_target::Step{1}, second},
      {"step back past the start", replay_target::Step{kMinI32}, first},
      {"step forward past the end", replay_target::Step{kMaxI32}, newest},
      {"step back 1000 stops at the first frame", replay_target::Step{-1000}, first},
      {"latest", replay_target::Latest{}, newest},
      {"live", replay_target::Live{}, live},
      {"a step back from live starts at the newest", replay_target::Step{-1}, below_newest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto info = seek(*client, c.target);
    ASSERT_TRUE(info);
    // Output has ended, so a changed count would mean that seeking itself added or dropped frames.
    EXPECT_EQ(info->count, count);
    // An empty expectation means the live screen, which the host reports by leaving at_time unset;
    // the position is not checked then.
    const auto expected = c.position(count);
    if (expected) {
      EXPECT_TRUE(info->at_time.has_value());
      EXPECT_EQ(info->position, *expected);
    } else {
      EXPECT_FALSE(info->at_time.has_value());
    }
    // The answer and the new screen are separate events. Reading the first row before the Update
    // would compare against the screen of the previous seek.
    ASSERT_TRUE(client->wait_for(is<event::Update>));
    const auto copied = copy_first_row(*client, copy_id++);
    ASSERT_TRUE(copied);
    // The copied text comes from the host and the row from the client's own screen, so equality
    // shows that both are on the same frame.
    EXPECT_EQ(*copied, first_row(*client));
    // What the first kept frame holds depends on timing, so it is only required not to be the last
    // picture.
    if (expected && *expected == 0) {
      EXPECT_NE(*copied, "frame 6");
    }
    if (expected && *expected == count - 1) {
      EXPECT_EQ(*copied, "frame 6");
    }
  }
}

TEST(ServeReplayBudget, OffRecordsNothingAndTheLargestStillRecords) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // The shell works out the sum, so "one-2" occurs in the output but not in the echoed command
  // line. Waiting for it can't be satisfied by the typing alone.
  ASSERT_TRUE(client->type_line("echo one-$((1+1))"));
  ASSERT_TRUE(client->wait_for_text("one-2"));
  ASSERT_TRUE(wait_for(
      "a frame",
      [&] {
        auto info = seek(*client, replay_target::Latest{});
        return info && info->count > 0;
      },
      kPatience, kReplayAskPause));
  // An answer left over from the polling would carry a count above 0 and be mistaken for the one
  // after the budget is set to 0.
  ASSERT_TRUE(take_pending_answers(*client, 1));

  ASSERT_TRUE(client->send(request::SetReplayBudget{0}));
  auto off = seek(*client, replay_target::Latest{});
  ASSERT_TRUE(off);
  // Frames recorded before the budget went to 0 must be gone too, not merely followed by no new
  // ones.
  EXPECT_EQ(off->count, 0u);
  EXPECT_FALSE(off->at_time.has_value());
  ASSERT_TRUE(client->type_line("echo two-$((1+1))"));
  ASSERT_TRUE(client->wait_for_text("two-2"));
  // The text has reached the client by now, yet even the latest possible time must find no frame,
  // so output printed while off left nothing behind.
  off = seek(*client, replay_target::Time{std::numeric_limits<uint64_t>::max()});
  ASSERT_TRUE(off);
  EXPECT_EQ(off->count, 0u);
  EXPECT_FALSE(off->at_time.has_value());

  // The largest value checks that arithmetic on the budget does not overflow into a tiny one.
  // Recording must also start again after having been off.
  ASSERT_TRUE(client->send(request::SetReplayBudget{std::numeric_limits<uint64_t>::max()}));
  ASSERT_TRUE(client->type_line("echo three-$((1+1))"));
  ASSERT_TRUE(client->wait_for_text("three-2"));
  EXPECT_TRUE(wait_for(
      "recording again",
      [&] {
        auto info = seek(*client, replay_target::Latest{});
        return info && info->at_time && info->count > 0;
      },
      kPatience, kReplayAskPause));
}

TEST(ServeReplayRecording, EveryRequestOfAFloodIsAnswered) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line("echo recorded-$((6*6))"));
  ASSERT_TRUE(client->wait_for_text("recorded-36"));
  // Fewer at once than a client's queue holds, so no answer is lost to it.
  constexpr int kRounds = 4;
  constexpr int kAtOnce = 10;
  int answered = 0;
  int with_text = 0;
  for (int round = 0; round < kRounds; ++round) {
    // All ten requests go out before any answer is read, so they pile up at the host. Over the
    // four rounds that makes 40.
    for (int i = 0; i < kAtOnce; ++i) ASSERT_TRUE(client->send(request::WriteRecording{}));
    for (int i = 0; i < kAtOnce; ++i) {
      auto written = client->wait_for(is<event::Recording>);
      ASSERT_TRUE(written) << "answers so far: " << answered;
      ++answered;
      // Adds 1 for an answer that carries a recording and 0 for one without. Answers without text
      // are accepted, as long as one of the 40 has it.
      with_text += std::get<event::Recording>(*written).asciicast.has_value();
    }
  }
  EXPECT_EQ(answered, kRounds * kAtOnce);
  EXPECT_GE(with_text, 1);
  // After the flood, the same connection must still get ordinary requests answered.
  ASSERT_TRUE(client->send(request::Describe{}));
  EXPECT_TRUE(client->wait_for(is<event::Description>));
}

// The number N of "frame N" on the first row the client is shown; -1 for none.
int frame_number(const TestClient& client) {
  const std::string row = first_row(client);
  // The row comes trimmed, so a bare "frame " with no number yet arrives as "frame" and also gives
  // -1.
  if (!row.starts_with("frame ")) return -1;
  // Skips the six characters of "frame ", so "frame 12" gives 12.
  return std::atoi(row.c_str() + 6);
}

// Seeks while frames keep coming, which also brings reports of new frames:
// a Describe sent behind the seek marks where its answer ends, and the last
// report before it names the position sought. A Copy then checks that the
// client is shown the frame the host copies from.
std::optional<core::ReplayInfo> seek_and_show(TestClient& client, ipc::session::ReplayTarget target,
                                              uint32_t& copy_id) {
  // Both requests are sent before anything is read, so the Description comes behind the seek's
  // answer and bounds the wait.
  if (!client.send(request::ReplaySeek{target}) || !client.send(request::Describe{}))
    return std::nullopt;
  std::optional<core::ReplayInfo> answer;
  if (!client.wait_for([&](const auto& e) {
        // Each report overwrites the one before, so the last one ahead of the Description is kept.
        // It stays empty if none came.
        if (const auto* info = std::get_if<event::ReplayInfo>(&e)) answer = info->info;
        return is<event::Description>(e);
      }))
    return std::nullopt;
  // The id is taken by reference and raised here, so ids stay distinct over all calls that share
  // the counter.
  const auto copied = copy_first_row(client, copy_id++);
  // A client that acknowledges updates may get the frame's update after the
  // Copy's answer; a live screen moves on meanwhile, so only frames are held
  // to it.
  if (answer && answer->at_time && copied) {
    auto shows_copied = [&] { return first_row(client) == *copied; };
    // The row is checked at once first, because the update may already have come and no further
    // event need follow.
    EXPECT_TRUE(shows_copied() || client.wait_for([&](const auto&) { return shows_copied(); }))
        << "copied " << *copied << ", shown " << first_row(client);
  }
  return answer;
}

TEST(ServeReplaySeek, SeeksWhileOutputGoesOnShowTheFramesTheyName) {
  auto served = serve_script(
      "n=0; while :; do n=$((n+1)); printf '\\033[H\\033[2Jframe %s' $n; sleep 0.06; done");
  ASSERT_TRUE(served);
  auto watching = TestClient::connect(served->socket_path());
  // This client sends no seek. It is the control that shows one client's replay does not disturb
  // another's live screen.
  auto live_client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(watching && live_client);
  ASSERT_TRUE(watching->acknowledge_updates());
  ASSERT_TRUE(live_client->acknowledge_updates());
  // Gives the recording some frames to step through before the first seek.
  ASSERT_TRUE(watching->wait_for_text("frame 10"));
  uint32_t copy_id = 1;
  int newest_seen = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const auto latest = seek_and_show(*watching, replay_target::Latest{}, copy_id);
    ASSERT_TRUE(latest && latest->at_time);
    const int at_latest = frame_number(*watching);
    // Equal numbers are allowed, since no new frame need have been recorded between two rounds.
    EXPECT_GE(at_latest, newest_seen) << "frames come in time order";
    newest_seen = at_latest;

    const auto back = seek_and_show(*watching, replay_target::Step{-5}, copy_id);
    ASSERT_TRUE(back && back->at_time);
    // The host stops at the first frame: from position 8 the step lands on 3, from 4 on 0. The
    // test is needed because 4 - 5 would wrap in unsigned arithmetic.
    EXPECT_EQ(back->position, latest->position >= 5 ? latest->position - 5 : 0);
    EXPECT_LE(*back->at_time, *latest->at_time);
    EXPECT_LE(frame_number(*watching), at_latest);

    // The step counts from where the previous seek landed, not from the newest frame: 8, then 3,
    // then 5.
    const auto forward = seek_and_show(*watching, replay_target::Step{2}, copy_id);
    ASSERT_TRUE(forward && forward->at_time);
    EXPECT_EQ(forward->position, back->position + 2);
    EXPECT_GE(*forward->at_time, *back->at_time);

    const auto second = seek_and_show(*watching, replay_target::Frame{1}, copy_id);
    ASSERT_TRUE(second && second->at_time);
    EXPECT_EQ(second->position, 1u);

    // A time keeps naming the same frame while others are added behind it, so both the time and
    // the number on screen must match those noted at the start of the round.
    const auto by_time = seek_and_show(*watching, replay_target::Time{*latest->at_time}, copy_id);
    ASSERT_TRUE(by_time && by_time->at_time);
    EXPECT_EQ(*by_time->at_time, *latest->at_time);
    EXPECT_EQ(frame_number(*watching), at_latest);

    const auto first = seek_and_show(*watching, replay_target::Step{-1000}, copy_id);
    ASSERT_TRUE(first && first->at_time);
    EXPECT_EQ(first->position, 0u);

    // Ends the round on the live screen, so each new round starts from there.
    const auto live = seek_and_show(*watching, replay_target::Live{}, copy_id);
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->at_time.has_value());
  }
  // The other client never left the live screen.
  EXPECT_TRUE(
      live_client->wait_for([&](const auto&) { return frame_number(*live_client) > newest_seen; }));
  // Reports of positions and new frames must go to the client that sought, not to one that stayed
  // live.
  EXPECT_FALSE(std::ranges::any_of(live_client->events(), is<event::ReplayInfo>));

  // Over a tiny budget only the newest segment stays: a client at the first
  // frame is moved up as older frames go.
  ASSERT_TRUE(watching->send(request::SetReplayBudget{1}));
  const auto oldest = seek_and_show(*watching, replay_target::Frame{0}, copy_id);
  ASSERT_TRUE(oldest && oldest->at_time);
  const int oldest_frame = frame_number(*watching);
  // Position 0 alone proves nothing, as the client is already there; the later time shows that the
  // first frame is now another one. An empty at_time compares below any value, so a report of the
  // live screen does not match.
  EXPECT_TRUE(watching->wait_for([&](const auto& e) {
    const auto* info = std::get_if<event::ReplayInfo>(&e);
    return info && info->info.position == 0 && info->info.at_time > oldest->at_time;
  }));
  // The report is not enough: the picture itself must move on to a newer frame as well.
  EXPECT_TRUE(
      watching->wait_for([&](const auto&) { return frame_number(*watching) > oldest_frame; }));
}

// Runs a shell command line to its end; its exit status.
std::optional<int> run_shell(const std::string& command) {
  // Stderr is inherited, so a failing tool's message appears in the test's output. An empty status
  // does not equal 0, so callers comparing with 0 fail in that case too.
  ChildProcess child("/bin/sh", {"-c", command}, {}, ChildProcess::Stderr::Inherit);
  return child.wait_exit();
}

// The text's lines without trailing blanks, and without empty lines at the end.
std::vector<std::string> shown_lines(const std::string& text) {
  // Blank lines between others are kept, so rows still line up: "a  ", "", "b", "" becomes "a",
  // "", "b". This lets screens padded in different ways be compared.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(trimmed(line));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The "o" events' data joined, as Python's json reads the recording.
constexpr const char* kOutputEvents = R"PY(
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
out = "".join(e[2] for e in map(json.loads, lines[1:]) if e[1] == "o")
open(sys.argv[2], "w", encoding="utf-8", newline="").write(out)
)PY";

TEST(ServeReplayRecording, CommonPlayersShowWhatTheLastFrameShows) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // Sets the window title, which is looked for in the recording's first line further down.
  ASSERT_TRUE(client->type_line(R"(printf '\e]0;rec-title\a'; echo titled-$((2*2)))"));
  ASSERT_TRUE(client->wait_for_text("titled-4"));
  ASSERT_TRUE(client->type_line(
      R"(for i in 1 2 3; do printf '\e[3%dm\e[1mcolour %d\e[0m plain\n' $i $i; done)"));
  ASSERT_TRUE(client->wait_for_text("colour 3 plain"));
  // Clears the screen after the coloured lines, so a player must carry out the clearing to end
  // with the same picture.
  ASSERT_TRUE(client->type_line(R"(printf '\e[H\e[2J'; echo redrawn-$((3*3)))"));
  ASSERT_TRUE(client->wait_for_text("redrawn-9"));
  ASSERT_TRUE(client->send(request::Resize{{30, 100, 8, 16}}));
  // The output of stty gives rows before columns, so "30 100" confirms that the shell sees the new
  // size before the frame is taken.
  ASSERT_TRUE(client->type_line("echo resized-$((5*5)) $(stty size)"));
  ASSERT_TRUE(client->wait_for_text("resized-25 30 100"));
  // The prompt after the command's output is the last thing the shell writes; a frame taken
  // before it arrived would lack what the recording, written later, shows.
  ASSERT_TRUE(wait_for(
      "the newest frame showing the last command and the prompt after it",
      [&] {
        if (!seek(*client, replay_target::Latest{}) || !client->wait_for(is<event::Update>))
          return false;
        const auto lines = shown_lines(client->screen_text());
        // The whole line must match, which the echoed command line does not.
        const auto output = std::ranges::find(lines, "resized-25 30 100");
        // Trailing empty lines are already removed, so any line after the output holds text: the
        // prompt.
        return output != lines.end() && std::next(output) != lines.end();
      },
      kPatience, kReplayAskPause));
  // Taken before the recording is asked for, with the shell idle at its prompt, so both describe
  // the same final screen.
  const auto last_frame = shown_lines(client->screen_text());
  ASSERT_TRUE(client->send(request::WriteRecording{}));
  auto written = client->wait_for(is<event::Recording>);
  ASSERT_TRUE(written);
  const auto& cast = std::get<event::Recording>(*written).asciicast;
  ASSERT_TRUE(cast);

  const auto folder = served->home();
  const auto rec = folder / "rec.cast";
  test_support::put_file(rec, *cast);
  test_support::put_file(folder / "events.py", kOutputEvents);
  // Arguments are the script, the recording to read and the file to write. The output lands in
  // events.out as the reference for what asciinema prints.
  ASSERT_EQ(run_shell(fmt::format("python3 '{}' '{}' '{}'", (folder / "events.py").string(),
                                  rec.string(), (folder / "events.out").string())),
            0);
  // It reads keys from the terminal while it writes: `script` gives it one.
  ASSERT_EQ(run_shell(fmt::format("script -qec \"asciinema cat '{}' > '{}'\" /dev/null "
                                  "> /dev/null < /dev/null",
                                  rec.string(), (folder / "cat.out").string())),
            0);
  const std::string played = read_file(folder / "cat.out");
  // Two independent readers of the recording must produce the same bytes.
  EXPECT_EQ(played, read_file(folder / "events.out"));
  EXPECT_NE(cast->substr(0, cast->find('\n')).find("rec-title"), std::string::npos)
      << "the title heads the recording";

  // Idle time is capped at 0.01 seconds, so playing does not take as long as the session did. The
  // -e of script passes on the player's exit status.
  EXPECT_EQ(run_shell(fmt::format("script -qec \"asciinema play -i 0.01 '{}'\" /dev/null "
                                  "> /dev/null < /dev/null",
                                  rec.string())),
            0);

  // A socket name with the session's pid keeps this server apart from others on the machine, and
  // the empty configuration keeps user settings out. TMUX is unset so that it also starts when the
  // tests run inside tmux.
  const std::string tmux =
      fmt::format("env -u TMUX tmux -L marlinth-replay-{} -f /dev/null", served->pid());
  // The size must equal the 30 rows and 100 columns set by the resize, or lines would wrap and
  // scroll differently. The sleep keeps the pane open once cat has ended.
  ASSERT_EQ(run_shell(fmt::format("{} new-session -d -x 100 -y 30 \"cat '{}'; exec sleep 600\"",
                                  tmux, (folder / "cat.out").string())),
            0);
  // Declared outside the wait so that the failure message can print the last capture.
  std::vector<std::string> captured;
  EXPECT_TRUE(wait_for("tmux to show the last frame",
                       [&] {
                         // The capture is plain text without colours, so the comparison covers
                         // characters and their places, not styles. It is repeated because tmux
                         // draws on its own time.
                         if (run_shell(fmt::format("{} capture-pane -p > '{}'", tmux,
                                                   (folder / "pane").string())) != 0)
                           return false;
                         captured = shown_lines(read_file(folder / "pane"));
                         return captured == last_frame;
                       }))
      << "tmux shows:\n"
      << fmt::format("{}", fmt::join(captured, "\n")) << "\nthe last frame:\n"
      << fmt::format("{}", fmt::join(last_frame, "\n"));
  (void)run_shell(tmux + " kill-server");
}

}  // namespace
}  // namespace marlinth::session::testing
