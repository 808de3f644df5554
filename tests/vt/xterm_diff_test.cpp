// Differential tests against a real xterm: the same bytes go through xterm
// (under xvfb-run) and through the terminal object, and the screen text, the
// cursor position report, the window title and the answers to the bytes'
// own queries must agree.
//
// xterm prints its screen without attributes; after a wide character it
// writes a U+FFFF pad, and it precomposes a base character with its
// combining marks. Both screens are normalised the same way: pads dropped,
// characters fully decomposed, trailing blanks and empty rows trimmed.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "base/utf8.hpp"
#include "support/case_name.hpp"
#include "support/vt_diff/dump.hpp"
#include "support/vt_diff/shared_cases.hpp"
#include "vt/vt_terminal.hpp"
#include "vt/xterm_peer.hpp"

namespace marlinth::vt {
namespace {

using testing::numbered_lines;
using testing::XtermPeer;

// Canonical decompositions from the Unicode character database.
class Decompositions {
 public:
  static const Decompositions& instance() {
    static const Decompositions table;
    return table;
  }
  void append(std::u32string& out, char32_t c) const {
    const auto it = map_.find(c);
    if (it == map_.end()) {
      out.push_back(c);
      return;
    }
    for (char32_t part : it->second) append(out, part);
  }

 private:
  Decompositions() {
    std::ifstream in("/usr/share/unicode/UnicodeData.txt");
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream split(line);
      for (std::string f; std::getline(split, f, ';');) fields.push_back(f);
      if (fields.size() < 6 || fields[5].empty() || fields[5][0] == '<') continue;
      std::u32string parts;
      std::istringstream hex(fields[5]);
      for (std::string h; hex >> h;)
        parts.push_back(static_cast<char32_t>(std::stoul(h, nullptr, 16)));
      map_[static_cast<char32_t>(std::stoul(fields[0], nullptr, 16))] = parts;
    }
  }
  std::unordered_map<char32_t, std::u32string> map_;
};

std::string normalise(std::string_view text) {
  constexpr char32_t kXtermPad = 0xFFFF;
  std::u32string decoded;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = base::next_char(text, pos);
    if (c != kXtermPad) Decompositions::instance().append(decoded, c);
  }
  std::string out;
  std::string line;
  const auto end_line = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    line.clear();
  };
  for (char32_t c : decoded) {
    if (c == U'\n') {
      end_line();
    } else {
      base::append_utf8(line, c);
    }
  }
  if (!line.empty()) end_line();
  while (out.ends_with("\n\n")) out.pop_back();
  if (out == "\n") out.clear();
  return out;
}

struct XtermCase {
  const char* name;
  std::string bytes;
  int rows = 24;
  int cols = 80;
  // Set where our answer departs from xterm's on purpose: then our replies
  // must be exactly these and xterm's are not compared.
  std::optional<std::string> own_replies = std::nullopt;
};

void PrintTo(const XtermCase& c, std::ostream* os) {
  *os << c.name;
}

// Left/right margins 5..10 (DECLRMM and DECSLRM) and origin mode on.
const std::string kMarginsOrigin = "\x1b[?69h\x1b[5;10s\x1b[?6h";

const XtermCase kFaultCases[] = {
    // Origin mode with left/right margins.
    {"origin mode CUP counts from the left margin", kMarginsOrigin + "\x1b[1;1HX\x1b[3;20HY"},
    {"origin mode CHA HPA and HPR stop at the right margin",
     kMarginsOrigin + "\x1b[2;1H\x1b[3GA\x1b[2`B\x1b[20aC\x1b[3;1H\x1b[20GD\x1b[4;1H\x1b[20`E"},
    {"origin mode report counts from the margins", kMarginsOrigin + "\x1b[2;3f"},
    {"origin mode extended report", kMarginsOrigin + "\x1b[1;1H\x1b[?6n", 24, 80,
     // xterm adds the page number; the answer without it is the one fixed here.
     "\x1b[?1;1R"},
    {"HPA and HPR outside origin mode ignore the margins",
     "\x1b[?69h\x1b[5;10s\x1b[3;3H\x1b[20`X\x1b[4;7H\x1b[20aY\x1b[5;17H\x1b[2`Z"},
    {"VPA and VPR in origin mode stop at the region's bottom",
     "\x1b[5;10r\x1b[?6h\x1b[2dA\x1b[20dB\x1b[3;1H\x1b[20eC"},
    {"VPR outside origin mode ignores the region", "\x1b[5;10r\x1b[7;1H\x1b[20eX\x1b[3;5H\x1b[9eY"},
    // CR, NEL, CNL and CPL with margins.
    {"CR and NEL go to the left margin from inside or right of it",
     "\x1b[?69h\x1b[2;5s\x1b[1;6H\rA\x1b[2;9H\rB\x1b[3;1H\rC\x1b[4;6H\x1b"
     "ED\x1b[7;1H\x1b"
     "EE"},
    {"CNL and CPL go to the left margin like CR",
     "\x1b[?69h\x1b[5;10s\x1b[1;7H\x1b[2EA\x1b[5;2H\x1b[2FB\x1b[8;20H\x1b[2FC"},
    // Printing and cursor movement with margins.
    {"text from left of the left margin wraps at the right margin",
     "\x1b[?69h\x1b[2;4s\x1b[1;1Habcdefgh"},
    {"text from right of the margins wraps into them", "\x1b[?69h\x1b[2;4s\x1b[1;75Habcdefghij"},
    {"wrapping at the bottom scrolls only the margins",
     numbered_lines(23) + "\x1b[?69h\x1b[3;8s\x1b[24;3Habcdefghijkl"},
    {"CUF CUB and BS stop at the margins",
     "\x1b[?69h\x1b[5;10s\x1b[3;7H\x1b[20DA\x1b[4;3H\x1b[20CB\x1b[5;7H\bC\x1b[6;5H\bD"},
    // Tabs with margins.
    {"CBT ignores the margins", "\x1b[?69h\x1b[5;20s\x1b[1;7H\x1b[ZA\x1b[2;40H\x1b[ZB"},
    {"tabs forward stop at the right margin",
     "\x1b[?69h\x1b[5;30s\x1b[3;1H\x1b[9IC\x1b[4;40H\tD\x1b[5;3H\t\t\t\t\tE\x1b[6;40H\x1b[3IF"},
    {"tabs forward at the last column", "\x1b[1;75H\x1b[9IX\r\n\x1b[3g\tY"},
    // DECSC and DECRC do not touch auto-wrap.
    {"DECRC leaves auto-wrap off",
     "\x1b"
     "7\x1b[?7l\x1b"
     "8\x1b[1;79Habcd\x1b[?7$p"},
    {"SCORC leaves auto-wrap off", "\x1b[s\x1b[?7l\x1b[u\x1b[2;79Habcd"},
    {"leaving the alternate screen leaves auto-wrap off",
     "\x1b[?1049h\x1b[?7l\x1b[?1049l\x1b[3;79Habcd"},
    {"DECRC leaves auto-wrap on",
     "\x1b[?7l\x1b"
     "7\x1b[?7h\x1b"
     "8\x1b[4;79Habcd"},
    {"DECRC restores origin mode and the pending wrap",
     "\x1b[3;10r\x1b[1;80HA\x1b"
     "7\x1b[?6h\x1b[5;5H\x1b"
     "8B\x1b[?6$p"},
    // A DECRQSS cut off by CAN: the answer is ours on purpose (xterm gives none).
    {"DECRQSS cut off by CAN",
     "\x1bP$qm\x18"
     "after",
     24, 80, "\x1bP1$r0m\x1b\\"},
    // C1 controls in UTF-8 are dropped.
    {"C1 controls in UTF-8 are dropped",
     "x\xc2\x85y\xc2\x9b"
     "31mz\r\n\xc2\x90"
     "abc\x1b\\d\xc2\x84\xc2\x8d"
     "e"},
    {"8-bit C1 bytes are malformed UTF-8",
     "x\x85y\x9b"
     "1mz"},
    // Screen reverse video.
    {"screen reverse video is kept", "text\x1b[?5$p\x1b[?5h\x1b[?5$p\x1b[?5l\x1b[?5$p"},
    // Mode reports.
    {"mode reports of ANSI modes",
     "\x1b[4h\x1b[1$p\x1b[4$p\x1b[5$p\x1b[6$p\x1b[7$p\x1b[8$p\x1b[10$p\x1b[11$p\x1b[13$p"
     "\x1b[19$p\x1b[20$p\x1b[21$p\x1b[4l"},
    {"mode reports of DEC modes",
     "\x1b[?1;6;69;1000;2004h\x1b[?1$p\x1b[?5$p\x1b[?6$p\x1b[?7$p\x1b[?25$p\x1b[?47$p\x1b["
     "?66$p\x1b[?69$p\x1b[?80$p\x1b[?1000$p\x1b[?1002$p\x1b[?1003$p\x1b[?1004$p\x1b[?1005$p"
     "\x1b[?1006$p\x1b[?1047$p\x1b[?1049$p\x1b[?2004$p\x1b[?8452$p\x1b[?9001$p\x1b[?31337$p"
     "\x1b[?1;6;69;1000;2004l"},
    // The title stack.
    {"title stack as vim uses it",
     "\x1b]2;shell\x07\x1b[22;2t\x1b[22;1t\x1b]2;vim\x07\x1b[23;2t\x1b[23;1t"},
    {"title pop of the icon title alone", "\x1b]2;A\x07\x1b[22;0t\x1b]2;B\x07\x1b[23;1t"},
    {"title stack of ten",
     [] {
       std::string s;
       for (int i = 0; i <= 11; ++i) s += "\x1b]2;t" + std::to_string(i) + "\x07\x1b[22t";
       for (int i = 0; i < 10; ++i) s += "\x1b[23t";
       return s;
     }()},
    // Where tmux departs from xterm, so only this suite covers them.
    {"IL and DL move the cursor to the left margin",
     numbered_lines(10) + "\x1b[3;5H\x1b[2LX\x1b[6;5H\x1b[MY"},
    {"an edit that splits a wide character blanks it",
     "\u4e2d\u6587\x1b[1;2HX\r\n\u4e2d\u6587\x1b[2;2H\x1b[P\r\n\u4e2d\u6587\x1b[3;1H\x1b[@"},
    {"DEC line drawing",
     "\x1b(0lqqk\r\nx  x\r\nmqqj\x1b(Bz\r\n\x1b)0a\x0elqk\x0f"
     "b"},
    // Capabilities of the xterm-256color entry the session announces.
    {"every acsc character", "\x1b(0`afgijklmnopqrstuvwxyz{|}~\x1b(B_"},
    {"one-sided margins of smglp and smgrp",
     "\x1b[?69h\x1b[5s\x1b[1;1Habc\rX\x1b[?69h\x1b[;20s\x1b[2;18Habcdef"},
    {"smcup and rmcup with their title pushes",
     "\x1b]2;before\x07main\x1b[?1049h\x1b[22;0;0t\x1b]2;inside\x07alt\x1b[?1049l\x1b["
     "23;0;0t"},
    {"flash", "text\x1b[?5h\x1b[?5l\x1b[?5$p"},
    {"is2 and rs2", "\x1b[4hab\x1b[?1h\x1b=\x1b[!p\x1b[?3;4l\x1b[4l\x1b>c\x1b[1;1Hd"},
    {"rep", "x\x1b[4b\r\n\u4e2d\x1b[2b"},
    {"sgr and sgr0 with line drawing", "\x1b(0\x1b[0;1;4;7mlqk\x1b(B\x1b[mplain"},
    {"combining marks", "e\u0301x\u0301 a\u0308\u0304\r\n\u00e9"},
    {"a small screen", "0123456789abcdef\r\n\x1b[?69h\x1b[2;4s\x1b[5;5Hxyz", 6, 12},
};

// Controls right after a full row, so with a wrap pending. Each gets a row of
// its own, three apart, of a screen 48 × 20; the Z after it shows where the
// cursor went and whether the wrap still pends.
constexpr int kWrapRows = 48;
constexpr int kWrapCols = 20;
constexpr std::string_view kRowOfLetters = "abcdefghijklmnopqrst";

std::string at_pending_wrap(std::initializer_list<std::string_view> controls) {
  std::string out;
  int row = 2;
  for (std::string_view control : controls) {
    out += "\x1b[" + std::to_string(row) + ";1H" + std::string(kRowOfLetters);
    out += std::string(control) + "Z";
    row += 3;
  }
  return out;
}

// A tab backward is left out: xterm moves the cursor back but leaves the wrap
// pending, so the next character lands on the next row; the engine cancels it.
const XtermCase kPendingWrapCases[] = {
    {"TAB after a full row", std::string(80, 'a') + "\tZ"},
    {"tabs forward at a pending wrap",
     "\x1b[?69h\x1b[5;10s\x1b[30;5Habcdef\tZ\x1b[33;5Habcdef\x1b[3IY\x1b[36;15Habcdef\tX"
     "\x1b[?69l" +
         at_pending_wrap({"\t", "\x1b[I", "\x1b[3I", "\x1b[4h\t\x1b[4l", "\x1b[?7l\t\x1b[?7h"}),
     kWrapRows, kWrapCols},
    {"horizontal controls at a pending wrap",
     at_pending_wrap({"\b", "\r", "\x1b[C", "\x1b[D", "\x1b[20G", "\x1b[20`", "\x1b[a", "\x1b[@",
                      "\x1b[P", "\x1b[X", "\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b[b", "\x1bH",
                      "\x1b[g"}),
     kWrapRows, kWrapCols},
    {"vertical controls at a pending wrap",
     at_pending_wrap({"\n", "\v", "\f",
                      "\x1b"
                      "D",
                      "\x1b"
                      "E",
                      "\x1bM", "\x1b[A", "\x1b[B", "\x1b[E", "\x1b[F", "\x1b[5;20H", "\x1b[5;20f",
                      "\x1b[5d", "\x1b[e", "\x1b[L", "\x1b[M"}),
     kWrapRows, kWrapCols},
    {"state controls at a pending wrap",
     at_pending_wrap({"\x07", "\x0e\x0f", "\x18", "\x7f", "\x1b[1m",
                      "\x1b"
                      "7\x1b"
                      "8",
                      "\x1b[s\x1b[u", "\x1b[?7l\x1b[?7h", "\x1b[?6l", "\x1b[2 q", "\x1b(0\x1b(B",
                      "\x1b=\x1b>", "\x1b]2;title\x07", "\x1b[5n\x1b[6n", "\x1b[?7$p", "\x1b[4h"}),
     kWrapRows, kWrapCols},
    {"screen controls at a pending wrap",
     at_pending_wrap({"\x1b#8", "\x1b[1J", "\x1b[!p", "\x1b[?7l\x1b[?7h", "\x1b[J", "\x1b[S",
                      "\x1b[T", "\x1b[r", "\x1b[?69h\x1b[s\x1b[?69l", "\x1b[?1049h\x1b[?1049l"}),
     kWrapRows, kWrapCols},
};

// Edits on either half of a wide character: a row of letters, a wide
// character over it at a column, the cursor on its left or right half, the
// edit, and a cursor report. Columns at the start, inside and at the right
// edge of a 20-column screen, with auto-wrap on (rows 1-8) and off (10-17).
struct WideSpot {
  int col;
  int half;  // 0 left, 1 right
  bool wrap;
};

// Where the engine departs from xterm at the right edge (its own tests pin
// these): xterm shows the left half of a wide character that ICH or insert
// mode pushes half past the margin, where the engine blanks it; it loses the
// last column's character when DCH deletes a wide character from the end;
// and a wide character that wraps from the right half of one at the last
// column leaves that one standing, where the engine blanks the column.
struct WideEdit {
  std::string_view op;
  std::vector<WideSpot> departures;
};

constexpr std::string_view kWide = "\u6f22";

std::string wide_edits(const WideEdit& edit) {
  std::string out;
  int row = 1;
  for (bool wrap : {true, false}) {
    out += wrap ? "\x1b[?7h" : "\x1b[?7l";
    for (int col : {0, 5, kWrapCols - 3, kWrapCols - 2}) {
      for (int half : {0, 1}) {
        const auto departs = std::ranges::any_of(edit.departures, [&](const WideSpot& d) {
          return d.col == col && d.half == half && d.wrap == wrap;
        });
        if (departs) continue;
        const std::string at = "\x1b[" + std::to_string(row) + ";";
        out += at + "1H" + std::string(kRowOfLetters) + at + std::to_string(col + 1) + "H" +
               std::string(kWide) + at + std::to_string(col + 1 + half) + "H" +
               std::string(edit.op) + "\x1b[6n";
        ++row;
      }
    }
    ++row;
  }
  return out + "\x1b[?7h";
}

constexpr int kEdge = kWrapCols - 2;

const WideEdit kIch{"\x1b[@", {{kEdge, 0, true}, {kEdge, 0, false}}};
const WideEdit kIch2{"\x1b[2@", {}};
const WideEdit kDch{"\x1b[P", {}};
const WideEdit kDch2{"\x1b[2P", {{kEdge - 1, 0, true}, {kEdge - 1, 0, false}}};
const WideEdit kEch{"\x1b[X", {}};
const WideEdit kEch2{"\x1b[2X", {}};
const WideEdit kEl{"\x1b[K", {}};
const WideEdit kEl1{"\x1b[1K", {}};
const WideEdit kNarrow{"Z", {}};
const WideEdit kNarrowTwo{"YZ", {}};
const WideEdit kWideOver{"\u5b57", {{kEdge, 1, true}}};
const WideEdit kInsertNarrow{"\x1b[4hZ\x1b[4l", {{kEdge, 0, true}, {kEdge, 0, false}}};
const WideEdit kInsertWide{"\x1b[4h\u5b57\x1b[4l", {{kEdge, 1, true}}};
const WideEdit kRepeat{"Z\x1b[b", {}};

const std::pair<const char*, const WideEdit*> kWideEdits[] = {
    {"ICH on either half of a wide character", &kIch},
    {"ICH 2 on either half of a wide character", &kIch2},
    {"DCH on either half of a wide character", &kDch},
    {"DCH 2 on either half of a wide character", &kDch2},
    {"ECH on either half of a wide character", &kEch},
    {"ECH 2 on either half of a wide character", &kEch2},
    {"EL on either half of a wide character", &kEl},
    {"EL 1 on either half of a wide character", &kEl1},
    {"a narrow character over either half of a wide one", &kNarrow},
    {"two narrow characters over either half of a wide one", &kNarrowTwo},
    {"a wide character over either half of a wide one", &kWideOver},
    {"insert mode on either half of a wide character", &kInsertNarrow},
    {"insert mode with a wide character on either half of a wide one", &kInsertWide},
    {"REP over either half of a wide character", &kRepeat},
};

const XtermCase kAnswerCases[] = {
    {"wide character at the last column without auto-wrap",
     "\x1b[?7l" + std::string(79, 'x') + "\u6f22\x1b[6n\r\n" + std::string(80, 'y') +
         "\u6f22\x1b[6nZ\r\n\x1b[?69h\x1b[5;10s\x1b[3;9Hab\u5b57\x1b[6n\x1b[?69l"
         "\x1b[4;79Hq\u6f22\u0301\x1b[?7h"},
    {"mode reports of modes never supported",
     "\x1b[1$p\x1b[2$p\x1b[3$p\x1b[5$p\x1b[7$p\x1b[10$p\x1b[11$p\x1b[12$p\x1b[13$p\x1b[14$p"
     "\x1b[15$p\x1b[16$p\x1b[17$p\x1b[18$p\x1b[19$p\x1b[?3$p\x1b[?4$p\x1b[?18$p\x1b[?19$p"
     "\x1b[?35$p\x1b[?42$p\x1b[?60$p\x1b[?67$p"},
    {"status strings of protection and margins",
     "\x1bP$q\"q\x1b\\\x1b[1\"q\x1b[0m\x1bP$q\"q\x1b\\\x1b"
     "7\x1b[2\"q\x1bP$q\"q\x1b\\\x1b"
     "8\x1bP$q\"q\x1b\\\x1b[!p\x1bP$q\"q\x1b\\"
     "\x1bP$qs\x1b\\\x1b[?69h\x1b[5;10s\x1bP$qs\x1b\\\x1b[?69l\x1bP$qs\x1b\\"},
};

std::vector<XtermCase> all_cases() {
  std::vector<XtermCase> cases;
  for (const auto& c : testing::shared_diff_cases()) cases.push_back({c.name, c.input});
  for (const auto& c : kFaultCases) cases.push_back(c);
  for (const auto& c : kPendingWrapCases) cases.push_back(c);
  for (const auto& [name, edit] : kWideEdits) {
    cases.push_back({name, wide_edits(*edit), kWrapRows / 2, kWrapCols});
  }
  for (const auto& c : kAnswerCases) cases.push_back(c);
  return cases;
}

class XtermDiff : public ::testing::TestWithParam<XtermCase> {};

TEST_P(XtermDiff, SameScreen) {
  const XtermCase& c = GetParam();
  auto peer = XtermPeer::get();
  if (!peer) GTEST_SKIP() << "no xterm to compare with: " << peer.error();
  const auto theirs = (*peer)->run(c.bytes, c.rows, c.cols);
  ASSERT_TRUE(theirs) << theirs.error();

  VtTerminal ours({static_cast<uint16_t>(c.rows), static_cast<uint16_t>(c.cols), 0, 0}, {});
  FeedOutput out;
  ours.feed(c.bytes, out);
  FeedOutput report;
  ours.feed("\x1b[6n", report);

  EXPECT_EQ(normalise(engine::testing::screen_text(ours.engine())), normalise(theirs->text));
  EXPECT_EQ(report.replies, theirs->cursor_report) << "cursor position report";
  EXPECT_EQ(ours.title().value_or(std::string(XtermPeer::kUntitled)), theirs->title);
  EXPECT_EQ(out.replies, c.own_replies.value_or(theirs->replies)) << "answers";
}

INSTANTIATE_TEST_SUITE_P(Cases, XtermDiff, ::testing::ValuesIn(all_cases()),
                         test_support::CaseName());

}  // namespace
}  // namespace marlinth::vt
