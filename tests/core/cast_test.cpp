/*
 * Checks the writer of terminal recordings, from single strings and colours up to a whole file
 * played by asciinema. Several tests build screens by hand, turn them into replay frames with
 * frames_of, pass those to write_cast and look at the text line by line: a header first, then
 * events. The style test calls cast_header and cast_frame itself, in that order, because the
 * header call creates the writer that the frame is added to. The last test needs asciinema on the
 * PATH and runs it as a child process through play.
 */
#include "core/cast.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "screen_builders.hpp"

namespace marlinth::core {
namespace {

using testing::push_screen;
using testing::text_row;
using testing::text_screen;

// A ring holding these screens, one push each, 1 s apart from `start_ms`.
std::vector<ReplayFrame> frames_of(const std::vector<Screen>& screens,
                                   uint64_t start_ms = 1700000000000) {
  ReplayRing ring;
  uint64_t t = start_ms;
  for (const auto& s : screens) {
    push_screen(ring, s, t);
    t += 1000;
  }
  // The frames are taken from the ring only after the last push, so a test gets them as one
  // finished recording in push order.
  return replay_clone(ring);
}

// Splits at newlines and drops them. The newline that ends the text adds no empty entry, so
// "a\nb\n" gives two lines and a line count equals the header plus the events.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Builds one expected event line. The data goes through json_string, the same escaping the
// writer's output is compared against, so a fault in the escaping would not show here; JsonStrings
// checks that with literal text.
std::string event(std::string_view time, std::string_view code, std::string_view data) {
  return fmt::format("[{}, \"{}\", {}]", time, code, json_string(data));
}

// Three frames give four events: a full first draw, a bare cursor move, then a size change
// followed by a full redraw, both at 2.000.
TEST(Cast, EmptyScreenThenCursorMoveThenResize) {
  Screen first = blank_screen({24, 80, 8, 16});
  Screen moved = first;
  // Columns count from 0 in the cursor and from 1 in the escape sequence, so column 4 is expected
  // as "1;5H".
  moved.cursor.col = 4;
  Screen wider = blank_screen({30, 100, 8, 16});
  wider.rows[0] = text_row("hi", 100);
  const auto text = write_cast(frames_of({first, moved, wider}), "Marlinth", kMaxCastBytes);
  ASSERT_TRUE(text);
  const auto lines = lines_of(*text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "{\"version\": 2, \"width\": 80, \"height\": 24, \"timestamp\": 1700000000, "
            "\"idle_time_limit\": 3.0, \"title\": \"Marlinth\", \"env\": {\"TERM\": "
            "\"xterm-256color\"}}");
  // A first frame clears the screen and then still writes each of the 24 rows, blank ones
  // included: move to the row, reset, reset again before the erase, erase to the end of the line.
  std::string clear = "\x1b[0m\x1b[H\x1b[2J";
  for (int k = 1; k <= 24; ++k) clear += fmt::format("\x1b[{};1H\x1b[0m\x1b[0m\x1b[K", k);
  EXPECT_EQ(lines[1], event("0.000", "o", clear + "\x1b[?25h\x1b[1;1H"));
  EXPECT_EQ(lines[2], event("1.000", "o", "\x1b[1;5H"));
  EXPECT_EQ(lines[3], event("2.000", "r", "100x30"));
  // After the resize nothing of the old picture is relied on, so all 30 rows are written again.
  // The cursor position follows, but "?25h" does not, because the cursor was already visible in
  // the frame before.
  std::string redraw = "\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[0mhi\x1b[0m\x1b[K";
  for (int k = 2; k <= 30; ++k) redraw += fmt::format("\x1b[{};1H\x1b[0m\x1b[0m\x1b[K", k);
  EXPECT_EQ(lines[4], event("2.000", "o", redraw + "\x1b[1;1H"));
  EXPECT_EQ(text->back(), '\n');
}

TEST(Cast, StylesAreWrittenWhereTheyChange) {
  Screen s = blank_screen({1, 10, 0, 0});
  s.rows[0] = text_row("abcde", 10);
  s.rows[0].cells[1].attrs = attr::kBold;
  s.rows[0].cells[1].fg = CellColor::indexed(1);
  s.rows[0].cells[3].fg = CellColor::indexed(200);
  s.rows[0].cells[3].bg = CellColor::rgb(1, 2, 3);
  s.rows[0].cells[4].attrs = attr::kDoubleUnderline | attr::kUnderline | attr::kInverse;
  // Cell 5 has default colours but lies before this one, so it must be written as a space. Cells 7
  // to 9 are plain and are left to the final erase.
  s.rows[0].cells[6].bg = CellColor::indexed(9);  // coloured blank: not trailing
  CastWriter w = cast_header(0, s.size, "x");
  cast_frame(w, 0, s);
  const auto lines = lines_of(w.text);
  // Each SGR begins with 0, so no style leaks from the cell before. Index 1 as foreground is 31,
  // index 200 needs the 38;5 form, and index 9 as background is 101. Cell 4 has both underline
  // bits, yet only 21 (double) is written, with no 4.
  const std::string row =
      "\x1b[1;1H\x1b[0ma\x1b[0;1;31mb\x1b[0mc\x1b[0;38;5;200;48;2;1;2;3md\x1b[0;7;21me"
      "\x1b[0m \x1b[0;101m \x1b[0m\x1b[K";
  EXPECT_EQ(lines[1], event("0.000", "o", "\x1b[0m\x1b[H\x1b[2J" + row + "\x1b[?25h\x1b[1;1H"));

  // Only the underline colour changes: a new SGR, the colour itself unwritten.
  Screen u = blank_screen({1, 3, 0, 0});
  u.rows[0] = text_row("ab", 3);
  u.rows[0].cells[1].underline_color = CellColor::indexed(3);
  CastWriter w2 = cast_header(0, u.size, "x");
  cast_frame(w2, 0, u);
  EXPECT_EQ(lines_of(w2.text)[1],
            event("0.000", "o",
                  "\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[0ma\x1b[0mb\x1b[0m\x1b[K\x1b[?25h\x1b[1;1H"));
}

// An empty result means the colour is the role's default and needs no code of its own. Indexes 0
// to 7 count from 30 or 40, and 8 to 15 from 90 or 100, so 15 as background is 100 + 7 = 107. From
// 16 on the long form is used. A dim index 3 gives the same code as plain 3, while dim 12 comes
// out as 47, the code of index 7.
TEST(Cast, SgrColors) {
  struct Case {
    CellColor color;
    ColorRole role;
    std::optional<std::string> sgr;
  };
  const Case cases[] = {
      {CellColor::foreground(), ColorRole::Foreground, std::nullopt},
      {CellColor::of(ColorKind::CursorColor), ColorRole::Background, std::nullopt},
      {CellColor::indexed(7), ColorRole::Foreground, "37"},
      {CellColor::indexed(0), ColorRole::Background, "40"},
      {CellColor::indexed(8), ColorRole::Foreground, "90"},
      {CellColor::indexed(15), ColorRole::Background, "107"},
      {CellColor::indexed(16), ColorRole::Background, "48;5;16"},
      {CellColor::dim_indexed(3), ColorRole::Foreground, "33"},
      {CellColor::dim_indexed(12), ColorRole::Background, "47"},
      {CellColor::rgb(9, 8, 7), ColorRole::Foreground, "38;2;9;8;7"},
  };
  for (const auto& c : cases) EXPECT_EQ(sgr_color(c.color, c.role), c.sgr);
}

// Quotes, backslashes and control bytes are escaped, 0x7f among them. Valid characters beyond
// ASCII stay as they are, and a byte that is not UTF-8 becomes U+FFFD, so the result is valid JSON
// text.
TEST(Cast, JsonStrings) {
  EXPECT_EQ(json_string("a\"b\nc\\d\te\r"), "\"a\\\"b\\nc\\\\d\\te\\r\"");
  EXPECT_EQ(json_string("\x1b[0m\x7f\x01"), "\"\\u001b[0m\\u007f\\u0001\"");
  EXPECT_EQ(json_string("\u00e9\U0001F600"), "\"\u00e9\U0001F600\"");
  EXPECT_EQ(json_string("\xff"), "\"\ufffd\"");

  Screen s = blank_screen({1, 2, 0, 0});
  const auto text = write_cast(frames_of({s}), "say \"hi\"\nnow", kMaxCastBytes);
  EXPECT_NE(text->find("\"title\": \"say \\\"hi\\\"\\nnow\""), std::string::npos);
  // Without frames there is no size or time for a header, so the result is empty and not a file
  // with a header alone.
  EXPECT_EQ(write_cast({}, "x", kMaxCastBytes), std::nullopt);
}

// A recording that is too long loses its oldest half, again and again, until it fits. Each frame
// here uses another letter, so every row changes and the size grows steadily with the frame count.
TEST(Cast, OverTheLimitStartsLater) {
  std::vector<Screen> screens;
  for (int i = 0; i < 16; ++i) {
    // The height goes from 4 to 5 at frame 12, so the header's height tells whether the recording
    // starts before that frame or not.
    Screen s = blank_screen({static_cast<uint16_t>(i < 12 ? 4 : 5), 20, 0, 0});
    for (auto& row : s.rows) row = text_row(std::string(20, static_cast<char>('a' + i)), 20);
    screens.push_back(s);
  }
  const auto frames = frames_of(screens, 5000);
  const auto whole = write_cast(frames, "t", kMaxCastBytes);
  ASSERT_TRUE(whole);
  // With a third of the full size as the limit, the last 8 frames (36 of 68 rows) are still too
  // much, and the last 4 (20 of 68) fit.
  const uint64_t limit = whole->size() / 3;
  const auto cut = write_cast(frames, "t", limit);
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->size(), limit);
  const auto lines = lines_of(*cut);
  // 16 frames -> from 8 -> from 12: the header takes frame 12's size and time.
  EXPECT_NE(lines[0].find("\"height\": 5"), std::string::npos);
  // Frame 12 was pushed at 5000 + 12 * 1000 = 17000 ms, which is 17 s. Event times are counted
  // from the new first frame, so they start at 0.000 again.
  EXPECT_NE(lines[0].find("\"timestamp\": 17,"), std::string::npos);
  EXPECT_TRUE(lines[1].starts_with("[0.000, \"o\""));
  // The header and four output events. A fifth event would be a resize, which cannot occur as the
  // four frames share one size.
  EXPECT_EQ(lines.size(), 5u);
}

// A single frame cannot be halved, so the limit has to cut events instead. Events are kept or left
// out whole, which keeps each line valid JSON.
TEST(Cast, CutWhenHalvingCannotFit) {
  Screen s = blank_screen({40, 200, 0, 0});
  for (auto& row : s.rows) row = text_row(std::string(200, 'x'), 200);
  const auto frames = frames_of({s});
  const auto whole = write_cast(frames, "t", kMaxCastBytes);
  // The count includes the header's newline, so a limit of header - 1 has no room for the complete
  // line and yields nothing.
  const size_t header = whole->find('\n') + 1;
  const auto cut = write_cast(frames, "t", header + 10);
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, whole->substr(0, header));  // the event did not fit: header alone
  EXPECT_EQ(write_cast(frames, "t", header - 1), std::nullopt);
}

// asciinema reads its controlling terminal while it plays, so it runs on a
// pseudo-terminal of its own; its standard output goes to a file, byte exact.
struct PlayResult {
  bool exited_ok = false;
  std::string output;
  std::string terminal;  // what it wrote to the terminal (errors)
};

// Runs "asciinema cat" on replay.cast in `dir` and waits for it to end. When the fork fails, the
// time runs out or the program ends badly, exited_ok stays false; after a timeout the terminal
// text says so.
PlayResult play(const std::filesystem::path& dir) {
  PlayResult result;
  const std::string cast = (dir / "replay.cast").string();
  const std::string out = (dir / "played").string();
  const std::string home = dir.string();
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // forkpty has put all three standard streams on the terminal. Only standard output is moved to
    // the file, so error messages still reach the parent. The copy made by dup2 lacks the
    // close-on-exec flag and survives execlp, while `fd` itself is closed.
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    // Both point into the test's own directory, so the user's settings for asciinema cannot change
    // the result.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    execlp("asciinema", "asciinema", "cat", cast.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit skips the exit handlers and stream buffers inherited
    // from the test process, which would otherwise run or be flushed twice.
    _exit(127);
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // Generous: a loaded CI machine under sanitizers starts Python slowly.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  bool exited = false;
  while (!exited) {
    pollfd p{master, POLLIN, 0};
    // The 100 ms wait lets the loop look at the child and the deadline even when the terminal is
    // silent. Reading what arrives keeps the child from blocking on a full terminal buffer.
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) result.terminal.append(buffer, static_cast<size_t>(n));
    }
    exited = waitpid(pid, &status, WNOHANG) == pid;
    if (!exited && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Waits for the killed child so that it does not stay behind as a zombie.
      waitpid(pid, &status, 0);
      close(master);
      result.terminal += "\n(asciinema did not finish in time)";
      return result;
    }
  }
  close(master);
  // The exit code has a meaning only if the child exited by itself, so WIFEXITED is tested first.
  // The file is read after this point, when the child can no longer write to it.
  result.exited_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::ifstream played(out, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(played), {});
  return result;
}

// The player's own reading of the file: `asciinema cat` prints the output
// events' data, which must be exactly what was recorded.
TEST(Cast, AsciinemaPlaysTheRecording) {
  Screen a = text_screen({"$ echo h\u00e9llo", "h\u00e9llo", ""}, 20);
  a.rows[1].cells[0].fg = CellColor::indexed(2);
  a.cursor = {2, 2, CursorShape::Block, false, true};
  Screen b = text_screen({"h\u00e9llo", "$ ls", "a  b"}, 20, 1);
  b.cursor.visible = false;
  Screen c = text_screen({"wide \u4e2d", "x"}, 30);
  // "wide " fills cells 0 to 4, so the wide character sits in cell 5 and its second half in cell
  // 6. The spacer must not add a character to the output.
  c.rows[0].cells[5].width = CellWidth::Wide;
  c.rows[0].cells[6].width = CellWidth::Spacer;
  const auto text = write_cast(frames_of({a, b, c}), "demo \"cast\"", kMaxCastBytes);
  ASSERT_TRUE(text);

  std::string expected;
  const auto lines = lines_of(*text);
  const auto header = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(header["version"], 2);
  EXPECT_EQ(header["title"], "demo \"cast\"");
  for (size_t i = 1; i < lines.size(); ++i) {
    const auto ev = nlohmann::json::parse(lines[i]);
    ASSERT_TRUE(ev.is_array());
    ASSERT_EQ(ev.size(), 3u);
    // Frame c has another size and so adds an "r" event. Those are left out of the expected text
    // because only output data is printed.
    if (ev[1] == "o") expected += ev[2].get<std::string>();
  }

  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char dir_template[] = "/tmp/marlinth-cast-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir = dir_template;
  // The stream is a temporary and is closed at the end of this statement, so the file is complete
  // before the player opens it.
  std::ofstream(dir / "replay.cast", std::ios::binary) << *text;
  const PlayResult result = play(dir);
  // Removed before the checks below, since a failing ASSERT leaves the test at once. The result
  // already holds copies of what was read.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(result.exited_ok) << result.terminal;
  const std::string& played = result.output;
  EXPECT_EQ(played, expected);
}

}  // namespace
}  // namespace marlinth::core
