// The parser alone, driven with a recording handler: what it reports for a
// byte stream, and that the report does not depend on how the stream is cut.

#include <gtest/gtest.h>

#include <string>

#include "vt/engine/parser.hpp"

namespace marlinth::vt::engine {
namespace {

// Writes every action as a short line: "print:abc", "exec:0a",
// "csi:?|1;2:3|$|p" (leader, params with ':' before sub-parameters,
// intermediates, final), "osc:payload|bel", "dcs:q||data", "esc:(|0".
class Recorder : public ParserHandler {
 public:
  std::string log;
  bool stop_on_csi = false;

  void print_ascii(std::string_view run) override { text_ += run; }
  void print(char32_t ch) override {
    if (ch == 0xFFFD) {
      text_ += "<?>";
      return;
    }
    text_ += '<';
    text_ += std::to_string(static_cast<uint32_t>(ch));
    text_ += '>';
  }
  void execute(uint8_t c) override {
    flush();
    char buf[16];
    std::snprintf(buf, sizeof buf, "exec:%02x\n", c);
    log += buf;
  }
  Flow esc_dispatch(const Sequence& s) override {
    flush();
    log += "esc:" + intermediates(s) + "|" + s.final + "\n";
    return Flow::Continue;
  }
  Flow csi_dispatch(const Sequence& s) override {
    flush();
    log += "csi:" + (s.leader ? std::string(1, s.leader) : "") + "|" + params(s.params) + "|" +
           intermediates(s) + "|" + s.final + "\n";
    return stop_on_csi ? Flow::Stop : Flow::Continue;
  }
  static const char* end_name(StringEnd end) {
    switch (end) {
      case StringEnd::Bell:
        return "bel";
      case StringEnd::St:
        return "st";
      case StringEnd::Cancelled:
        return "cancelled";
    }
    return "";
  }
  Flow osc_dispatch(std::string_view payload, StringEnd end) override {
    flush();
    log += "osc:" + std::string(payload) + "|" + end_name(end) + "\n";
    return Flow::Continue;
  }
  Flow dcs_dispatch(const Sequence& s, std::string_view data, StringEnd end) override {
    flush();
    log += "dcs:" + params(s.params) + "|" + intermediates(s) + "|" + s.final + "|" +
           std::string(data) + (end == StringEnd::Cancelled ? "|cancelled" : "") + "\n";
    return Flow::Continue;
  }
  Flow string_dispatch(StringKind kind, std::string_view data) override {
    flush();
    log += "str:" + std::to_string(static_cast<int>(kind)) + "|" + std::string(data) + "\n";
    return Flow::Continue;
  }
  std::string finish() {
    flush();
    return log;
  }

 private:
  void flush() {
    if (!text_.empty()) log += "print:" + text_ + "\n";
    text_.clear();
  }
  static std::string intermediates(const Sequence& s) {
    return std::string(s.intermediates.data(), std::min<std::size_t>(s.intermediate_count, 2));
  }
  static std::string params(const Params& p) {
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (i > 0) out += p.is_sub(i) ? ":" : ";";
      if (p.present(i)) out += std::to_string(p.get(i));
    }
    return out;
  }
  std::string text_;
};

struct ParseCase {
  const char* name;
  std::string input;
  std::string log;
};

const ParseCase kParseCases[] = {
    {"text", "hello world", "print:hello world\n"},
    {"c0 inside text", "a\r\nb\x07", "print:a\nexec:0d\nexec:0a\nprint:b\nexec:07\n"},
    {"a redraw: text, controls and sequences back to back",
     "ab\x1b[1;31mc\x1b[m\x1b[K\r\n\x18\x1a\x1b[H\x1b"
     "7\x1b[\x1b[2J\x08\x1b[?25l",
     "print:ab\ncsi:|1;31||m\nprint:c\ncsi:|||m\ncsi:|||K\nexec:0d\nexec:0a\nexec:18\nexec:1a\n"
     "csi:|||H\nesc:|7\ncsi:|2||J\nexec:08\ncsi:?|25||l\n"},
    {"utf-8", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", "print:<233><20013><128512>\n"},
    {"malformed utf-8: one replacement per bad subpart", "\xff\xc3(\xe4\xb8\xed\xa0\x80",
     "print:<?><?>(<?><?><?><?>\n"},
    {"ascii between and after other characters", "\xc3\xa9 x, \xe4\xb8\xad!\x7fz",
     "print:<233> x, <20013>!z\n"},
    {"a character cut short inside text",
     "\xc3\xa9"
     "ab\xe4\xb8"
     "cd\xf0\x9f\x98\x80",
     "print:<233>ab<?>cd<128512>\n"},
    {"overlong and surrogate forms rejected", "\xc0\xaf\xf0\x80\x80\xaf",
     "print:<?><?><?><?><?><?>\n"},
    {"csi with parameters", "\x1b[1;22;333m", "csi:|1;22;333||m\n"},
    {"csi private marker and intermediate", "\x1b[?2026$p", "csi:?|2026|$|p\n"},
    {"csi empty parameters", "\x1b[;5H", "csi:|;5||H\n"},
    {"csi sub-parameters", "\x1b[38:2::10:20:30m", "csi:|38:2::10:20:30||m\n"},
    {"c0 executes inside csi", "\x1b[1\n2H", "exec:0a\ncsi:|12||H\n"},
    {"parameter values saturate", "\x1b[99999999999A", "csi:|65535||A\n"},
    {"parameters of every length up to saturation",
     "\x1b[5;0;7;42;255;4096;65535;65536;070000;1:23:456:7890:12345:;m",
     "csi:|5;0;7;42;255;4096;65535;65535;65535;1:23:456:7890:12345:;||m\n"},
    {"late private marker makes the sequence ignored", "\x1b[1?hX", "print:X\n"},
    {"esc with intermediate", "\x1b(0\x1b#8", "esc:(|0\nesc:#|8\n"},
    {"osc ended by bel", "\x1b]0;title\x07", "osc:0;title|bel\n"},
    {"osc ended by st", "\x1b]2;t\xc3\xa9\x1b\\", "osc:2;t\xc3\xa9|st\n"},
    {"osc cut by another escape", "\x1b]0;x\x1b[A", "osc:0;x|st\ncsi:|||A\n"},
    {"dcs", "\x1bP1$qm\x1b\\", "dcs:1|$|q|m\n"},
    {"apc skipped by default", "\x1b_Gdata\x1b\\z", "print:z\n"},
    {"can cuts osc off", "\x1b]0;abc\x18z", "exec:18\nosc:0;abc|cancelled\nprint:z\n"},
    {"sub cuts dcs off", "\x1bP$qm\x1az", "exec:1a\ndcs:|$|q|m|cancelled\nprint:z\n"},
    {"can drops apc", "\x1b_Gdata\x18z", "exec:18\nprint:z\n"},
    // xterm in UTF-8 neither prints nor executes U+0080-U+009F.
    {"c1 csi from utf-8 is dropped",
     "\xc2\x9b"
     "5n",
     "print:5n\n"},
    {"c1 control from utf-8 is dropped",
     "a\xc2\x84\xc2\x85"
     "b",
     "print:ab\n"},
};

TEST(Parser, Cases) {
  for (const auto& c : kParseCases) {
    Recorder whole;
    Parser p;
    EXPECT_EQ(p.feed(c.input, whole), c.input.size()) << c.name;
    EXPECT_EQ(whole.finish(), c.log) << c.name;

    Recorder split;
    Parser q;
    for (char b : c.input) q.feed(std::string_view(&b, 1), split);
    EXPECT_EQ(split.finish(), c.log) << c.name << " (byte by byte)";

    for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
      Recorder two;
      Parser r;
      r.feed(std::string_view(c.input).substr(0, cut), two);
      r.feed(std::string_view(c.input).substr(cut), two);
      EXPECT_EQ(two.finish(), c.log) << c.name << " (cut at " << cut << ")";
    }
  }
}

TEST(Parser, MoreThanThirtyTwoParametersKeepsTheFirstOnes) {
  std::string seq = "\x1b[";
  for (int i = 1; i <= 40; ++i) seq += std::to_string(i) + ";";
  seq += "m";
  Recorder r;
  Parser p;
  p.feed(seq, r);
  std::string expected = "csi:|";
  for (int i = 1; i <= 32; ++i) {
    if (i > 1) expected += ';';
    expected += std::to_string(i);
  }
  EXPECT_EQ(r.finish(), expected + "||m\n");
}

// Parameters are read several digits at a time where enough bytes remain:
// what a sequence reports must not depend on where a chunk cuts it.
TEST(Parser, ParametersReadTheSameWhereverAChunkEnds) {
  std::string many = "\x1b[";
  for (int i = 1; i <= 34; ++i) many += std::to_string(i * 1111) + (i % 3 == 0 ? ":" : ";");
  many += "7m";
  const std::string inputs[] = {
      // Saturation within and across four-digit steps, leading zeros, the
      // limit itself and one past it.
      "\x1b[000000000012;65535;65536;123456789;4294967296;99999999999999999999m",
      // Empty parameters and sub-parameters around long numbers.
      "\x1b[;38:2::1234:56789:7;;5555;m",
      // A C0 control inside the digits acts at once and the number goes on.
      "\x1b[12\r34;5678\n9H",
      // Digits past the parameter cap are read and dropped.
      many,
      // A private marker and an intermediate after long numbers.
      "\x1b[?2026;10000$p\x1b[4321 q",
  };
  for (const std::string& input : inputs) {
    Recorder whole;
    Parser p;
    p.feed(input, whole);
    const std::string expected = whole.finish();
    for (std::size_t cut = 1; cut < input.size(); ++cut) {
      Recorder split;
      Parser q;
      q.feed(std::string_view(input).substr(0, cut), split);
      q.feed(std::string_view(input).substr(cut), split);
      EXPECT_EQ(split.finish(), expected) << "cut at " << cut << " of " << input.substr(2);
    }
  }
  Recorder r;
  Parser p;
  p.feed(inputs[0], r);
  EXPECT_EQ(r.finish(), "csi:|12;65535;65535;65535;65535;65535||m\n");
  Recorder c0;
  Parser q;
  q.feed(inputs[2], c0);
  EXPECT_EQ(c0.finish(), "exec:0d\nexec:0a\ncsi:|1234;56789||H\n");
}

TEST(Parser, OversizedStringsAreDroppedWhole) {
  Parser p(ParserLimits{.osc = 8, .dcs = 4, .apc = 0});
  Recorder r;
  p.feed("\x1b]0;12345678\x07\x1b]0;1234\x07\x1bPqabcdef\x1b\\ok", r);
  EXPECT_EQ(r.finish(), "osc:0;1234|bel\nprint:ok\n");
}

TEST(Parser, ApcIsDeliveredWhenCollected) {
  Parser p(ParserLimits{.osc = 64, .dcs = 64, .apc = 64});
  Recorder r;
  p.feed("\x1b_Gi=1;AAAA\x1b\\", r);
  EXPECT_EQ(r.finish(), "str:2|Gi=1;AAAA\n");
}

TEST(Parser, StopsRightAfterTheSequenceTheHandlerAsks) {
  Parser p;
  Recorder r;
  r.stop_on_csi = true;
  const std::string input = "ab\x1b[1mcd\x1b[2mef";
  const std::size_t first = p.feed(input, r);
  EXPECT_EQ(first, std::string("ab\x1b[1m").size());
  const std::size_t second = p.feed(std::string_view(input).substr(first), r);
  EXPECT_EQ(first + second, std::string("ab\x1b[1mcd\x1b[2m").size());
  EXPECT_TRUE(p.idle());
}

// Takes OSC strings that begin with "take", once asked, and keeps the rest
// of their bytes apart; counts how often it was asked.
class Claimer : public Recorder {
 public:
  std::string taken;
  int asked = 0;

  OscClaim osc_claim(std::string_view buffered) override {
    ++asked;
    if (!buffered.starts_with("take")) return OscClaim::Leave;
    taken = buffered;
    return OscClaim::Take;
  }
  void osc_more(std::string_view run) override { taken += run; }
};

TEST(Parser, LargeOscStringsCanBeTakenAsTheyArrive) {
  // Past the collector's cap, cut into pieces of every size.
  const std::string body(3 * kOscClaimStart, 'x');
  const std::string input = "\x1b]take" + body + "\x07\x1b]leave" + body + "\x07\x1b]0;t\x07";
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{5000}, input.size()}) {
    Parser p(ParserLimits{.osc = 2 * kOscClaimStart, .dcs = 4, .apc = 0});
    Claimer c;
    for (std::size_t at = 0; at < input.size(); at += piece)
      p.feed(std::string_view(input).substr(at, piece), c);
    EXPECT_EQ(c.taken, "take" + body) << piece;
    // The taken string ends with no payload; the left one overflows the
    // cap and is dropped; the short one is never offered.
    EXPECT_EQ(c.finish(), "osc:|bel\nosc:0;t|bel\n") << piece;
    EXPECT_EQ(c.asked, 2) << piece;
  }
}

}  // namespace
}  // namespace marlinth::vt::engine
