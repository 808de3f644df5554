// The pre-scanner: what each sequence leaves pending and where the scan
// stops. Every case also runs cut at every byte boundary into two chunks,
// which must give the same result.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "vt/scanner.hpp"

namespace marlinth::vt {
namespace {

using test_support::PrintTo;

// Writes the numbers with commas between them and none at the ends: {0, 1} gives "0,1" and an
// empty list gives "".
std::string join(const std::vector<uint16_t>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i)
    out += fmt::format("{}{}", i ? "," : "", values[i]);
  return out;
}

// Merges several lambdas into one callable for `std::visit`, which picks the one taking the
// variant's current type. The `using` line is needed to make the inherited call operators compete
// as overloads. None of the lambdas used here is generic, so a new alternative without its own
// lambda fails to compile instead of being skipped.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Turns a request into text so that the tables can state it as a string. The branches all return
// `std::string`, as `std::visit` requires one common type; that is why fixed names are wrapped
// explicitly.
std::string describe(const Request& r) {
  return std::visit(
      Overloaded{
          [](const request::Checksum& c) {
            return fmt::format("Checksum({},{},{},{},{})", c.id, c.top, c.left, c.bottom, c.right);
          },
          [](const request::SoftReset&) { return std::string("SoftReset"); },
          [](const request::StatusString& s) { return "StatusString(" + s.bytes + ")"; },
          [](const request::CapabilityQuery& s) { return "CapabilityQuery(" + s.bytes + ")"; },
          [](const request::ColorSchemeQuery&) { return std::string("ColorSchemeQuery"); },
          [](const request::CursorReport&) { return std::string("CursorReport"); },
          [](const request::KittyGraphics& k) { return "KittyGraphics(" + k.bytes + ")"; },
          [](const request::Clear& c) {
            // Prints the number of the kind: the tables expect 0 for clearing the screen, 1 for
            // the scrollback and 2 for a full reset. Reordering the enum would change these
            // expectations.
            return fmt::format("Clear({})", static_cast<int>(c.kind));
          },
          [](const request::AlternateScreen&) { return std::string("AlternateScreen"); },
          [](const request::Sixel& s) { return "Sixel(" + join(s.params) + "|" + s.data + ")"; },
          [](const request::GraphicsAttributes& g) {
            return "GraphicsAttributes(" + join(g.values) + ")";
          },
          [](const request::InlineFile& f) { return "InlineFile(" + f.text + ")"; },
          [](const request::StatusQuery& q) {
            return std::string(q.end == QueryEnd::Bell ? "StatusQuery(bell)" : "StatusQuery(st)");
          },
      },
      r);
}

// The same for marks. A prompt mark is shown by the index of its variant alternative, 0 to 3 for
// the letters A to D, so the values that come with it, such as an exit status, are not compared
// here.
std::string describe(const core::Mark& m) {
  return std::visit(
      Overloaded{
          [](const core::mark::Prompt& p) { return fmt::format("Prompt({})", p.kind.index()); },
          [](const core::mark::WorkingDirectory& w) { return "WorkingDirectory(" + w.url + ")"; },
          [](const core::mark::Notification& n) {
            return fmt::format("Notification({};{})", n.osc, n.payload);
          },
          [](const core::mark::ProgramStatus&) { return std::string("ProgramStatus"); },
          [](const core::mark::Reset&) { return std::string("Reset"); },
      },
      m);
}

// Drives the scanner the way the feed does; records, at each stop, its byte
// offset and what was pending there.
std::vector<std::string> run(Scanner& scanner, const std::vector<std::string_view>& chunks) {
  std::vector<std::string> events;
  // Counts bytes over all the chunks, so an event has the same offset however the input was cut,
  // and one expected list serves each split.
  std::size_t base = 0;
  for (std::string_view chunk : chunks) {
    std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    while (!rest.empty()) {
      // Returns how many bytes were consumed: up to and including the one that left something
      // pending, or the whole rest.
      const std::size_t n = scanner.scan(rest);
      EXPECT_GT(n, 0u);
      // `EXPECT_GT` only records the failure. Without this return, a scan that consumes nothing
      // would keep the loop running forever.
      if (n == 0) return events;
      base += n;
      rest = rest.subspan(n);
      // Marks are taken before requests, which fixes the order when one sequence leaves both: a
      // full reset gives "2:mark Reset" and then "2:Clear(2)".
      scanner.take_mark([&](core::Mark&& mark) {
        events.push_back(fmt::format("{}:mark {}", base, describe(mark)));
      });
      // Taking the request is also what lets the scanner go on; while one is pending, the next
      // scan consumes nothing.
      if (auto req = scanner.take_request())
        events.push_back(fmt::format("{}:{}", base, describe(*req)));
    }
  }
  return events;
}

// `events` holds strings of the form "offset:description", where the offset counts the bytes up to
// the end of the sequence. An empty list means that the input passes with nothing left pending.
struct ScanCase {
  const char* name;
  std::string input;
  std::vector<std::string> events;
  ChecksumQueries checksum = ChecksumQueries::Ignored;
};

// Offsets include the final byte: "ab" (2), ESC [ (2), eleven bytes of parameters and "*y" (2)
// make 17 for the first checksum, whose second parameter is not carried over. A string ended by
// CAN or SUB stops right after that byte, so the following "x" is not counted. The
// sixteen-parameter case keeps "9" and the fifteen letters a to o. The full reset is written as
// two literals because "\x1bc" would be read as one hexadecimal escape.
const ScanCase kCases[] = {
    {"plain text passes whole", "hello\r\nworld \xc3\xa9\x1b[1;31mred\x1b[0m", {}},
    {"checksum when enabled",
     "ab\x1b[7;1;2;3;4;5*y",
     {"17:Checksum(7,2,3,4,5)"},
     ChecksumQueries::Answered},
    {"checksum with missing values",
     "\x1b[9*y",
     {"5:Checksum(9,0,0,0,0)"},
     ChecksumQueries::Answered},
    {"checksum ignored by default", "\x1b[7;1;2;3;4;5*y", {}},
    {"soft reset", "\x1b[!p", {"4:SoftReset"}},
    {"status string", "\x1bP$qm\x1b\\", {"7:StatusString(m)"}},
    {"status string keeps 16 bytes",
     "\x1bP$q0123456789abcdefghij\x1b\\",
     {"26:StatusString(0123456789abcdef)"}},
    {"capability query", "\x1bP+q544e;436f\x1b\\", {"15:CapabilityQuery(544e;436f)"}},
    {"status string cancelled by CAN", "\x1bP$qm\x18x", {"6:StatusString(m)"}},
    {"status string cancelled by SUB", "\x1bP$q q\x1ax", {"7:StatusString( q)"}},
    {"capability query cancelled", "\x1bP+q544e\x18x", {}},
    {"sixel cancelled", "\x1bPq#0~~\x18x", {}},
    {"mark cancelled by CAN", "\x1b]133;A\x18x", {"8:mark Prompt(0)"}},
    {"colour scheme query", "\x1b[?996n", {"7:ColorSchemeQuery"}},
    {"cursor report", "x\x1b[?6ny", {"6:CursorReport"}},
    {"plain cursor position report is the engine's", "\x1b[6n", {}},
    {"kitty graphics", "\x1b_Ga=q\x1b\\", {"8:KittyGraphics(Ga=q)"}},
    {"apc not kitty", "\x1b_a=q\x1b\\", {}},
    {"empty apc", "\x1b_\x1b\\", {}},
    {"apc cancelled", "\x1b_Ga=q\x18", {}},
    {"clear screen", "\x1b[2J", {"4:Clear(0)"}},
    {"clear scrollback", "\x1b[3J", {"4:Clear(1)"}},
    {"erase below is the engine's", "\x1b[J\x1b[1J", {}},
    {"full reset",
     "\x1b"
     "c",
     {"2:mark Reset", "2:Clear(2)"}},
    {"alternate screen", "\x1b[?1049h", {"8:AlternateScreen"}},
    {"alternate screen among modes", "\x1b[?1;47h", {"8:AlternateScreen"}},
    {"leaving the alternate screen", "\x1b[?1049l", {}},
    {"sixel", "\x1bP0;1q#0~~\x1b\\", {"12:Sixel(0,1|#0~~)"}},
    {"graphics attributes", "\x1b[?2;1S", {"7:GraphicsAttributes(2,1)"}},
    {"inline file", "\x1b]1337;File=inline=1:QUJD\x07", {"26:InlineFile(File=inline=1:QUJD)"}},
    {"inline file end", "\x1b]1337;FileEnd\x1b\\", {"16:InlineFile(FileEnd)"}},
    {"inline file part with semicolons",
     "\x1b]1337;FilePart=a;b\x07",
     {"20:InlineFile(FilePart=a;b)"}},
    {"other 1337 is no mark", "\x1b]1337;SetMark\x07", {}},
    {"status query with bell", "\x1b]7501;?\x07", {"9:StatusQuery(bell)"}},
    {"status query with st, spaces trimmed", "\x1b]7501; ? \x1b\\", {"12:StatusQuery(st)"}},
    {"prompt mark", "$ \x1b]133;A\x07", {"10:mark Prompt(0)"}},
    {"folder mark", "\x1b]7;file://h/tmp\x1b\\", {"18:mark WorkingDirectory(file://h/tmp)"}},
    {"notification mark", "\x1b]9;hi\x07", {"7:mark Notification(9;hi)"}},
    {"mark keeping bytes from 0x7f up",
     "\x1b]9;\x7f\xc3\xa9\x07",
     {"8:mark Notification(9;\x7f\xc3\xa9)"}},
    {"mark with an empty last parameter", "\x1b]9;a;\x07", {"7:mark Notification(9;a;)"}},
    {"mark parameters past the sixteenth dropped",
     "\x1b]9;a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q\x07",
     {"38:mark Notification(9;a;b;c;d;e;f;g;h;i;j;k;l;m;n;o)"}},
    {"mark ended by st then text", "\x1b]133;B\x1b\\ls", {"9:mark Prompt(1)"}},
    {"two marks stop twice",
     "\x1b]133;C\x07out\x1b]133;D;0\x07",
     {"8:mark Prompt(2)", "21:mark Prompt(3)"}},
    {"modes are the engine's", "\x1b[?2031h\x1b[?2026;2031l\x1b[?80;8452;9001h\x1b[>4;2m", {}},
    {"8-bit CSI in ground is not recognised", "\x9b?6n", {}},
    {"CSI as a UTF-8 C1 code point is not recognised", "\xc2\x9b?6n\xc2\x90$qm\x1b\\", {}},
    {"clear after long parameter runs",
     "\x1b[38;2;10;20;30;48;5;100mx\x1b[H\x1b[2J\x1b[1;1Habc",
     {"33:Clear(0)"}},
    {"private marker after the parameters is ignored", "\x1b[12345678<2Jx\x1b[2J", {"18:Clear(0)"}},
};

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, WholeAndSplitAtEveryByte) {
  const ScanCase& c = GetParam();
  {
    // A new scanner for each run, since parser state left by one input could hide or cause a
    // failure in the next.
    Scanner scanner(c.checksum);
    EXPECT_EQ(run(scanner, {c.input}), c.events) << "whole";
  }
  // Runs from 1 to size - 1, so both chunks hold at least one byte; an input of 17 bytes is tried
  // at 16 cuts. State must therefore survive between calls even in the middle of an escape or a
  // UTF-8 character.
  for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
    Scanner scanner(c.checksum);
    const std::string_view in(c.input);
    EXPECT_EQ(run(scanner, {in.substr(0, cut), in.substr(cut)}), c.events) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Scanner, ScanTable, ::testing::ValuesIn(kCases), test_support::CaseName());

// `lengths` has one entry per mark. A 0 means the mark was recognised but its bytes can't be
// pointed to as one piece of the current scan.
struct MarkStringCase {
  const char* name;
  std::vector<std::string> chunks;   // each scanned on its own, in order
  std::vector<std::size_t> lengths;  // at each mark, its string's length as the scan gives it
};

// GoogleTest finds this by the argument's type and uses it in failure messages; its default for
// such a struct is a dump of raw bytes.
void PrintTo(const MarkStringCase& c, std::ostream* out) {
  *out << c.name;
}

class MarkStringTable : public ::testing::TestWithParam<MarkStringCase> {};

// The length is given only for a mark's string written whole within one
// scan's bytes, exactly as the engine would read it.
TEST_P(MarkStringTable, IsGivenOnlyForAStringWrittenWholeInOneScan) {
  const MarkStringCase& c = GetParam();
  Scanner scanner(ChecksumQueries::Ignored);
  std::vector<std::size_t> lengths;
  for (const std::string& chunk : c.chunks) {
    std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
    while (!rest.empty()) {
      const std::size_t n = scanner.scan(rest);
      ASSERT_GT(n, 0u);
      rest = rest.subspan(n);
      // The mark's content is dropped, as only the length is under test. The length is read after
      // the mark is taken and before the next scan.
      if (scanner.take_mark([](core::Mark&&) {})) {
        lengths.push_back(scanner.mark_string_length());
        // The string ends where the scan stopped and lies within its bytes, so it can't be longer
        // than what this scan consumed.
        EXPECT_LE(lengths.back(), n);
      } else {
        // When a scan leaves no mark, the length must read 0, not the value of an earlier mark.
        EXPECT_EQ(scanner.mark_string_length(), 0u);
      }
      // The result is not needed, but a request left pending would make the next scan return 0 and
      // fail the check above.
      scanner.take_request();
    }
  }
  EXPECT_EQ(lengths, c.lengths);
}

// A length runs from the ESC that opens the string to the end of its terminator: ESC ] (2),
// "133;A" (5) and BEL (1) make 8, without the "ab" before it. ST counts as two bytes, so the
// folder mark has 18. In the case cut short, the unfinished CSI sequence in front is left out,
// which again gives 8.
INSTANTIATE_TEST_SUITE_P(
    Scanner, MarkStringTable,
    ::testing::Values(
        MarkStringCase{"ended_by_bell_after_text",
                       {"ab\x1b]133;A\x07"
                        "cd"},
                       {8}},
        MarkStringCase{"ended_by_st", {"\x1b]7;file://h/tmp\x1b\\"}, {18}},
        MarkStringCase{"two_in_one_chunk", {"\x1b]133;C\x07out\x1b]133;D;0\x07"}, {8, 10}},
        MarkStringCase{"with_parameters", {"\x1b]133;C;cmdline_url=ls%20-l\x07"}, {28}},
        MarkStringCase{"cancelled_by_can", {"\x1b]133;A\x18x"}, {0}},
        MarkStringCase{"a_control_inside_left_out_by_the_parser", {"\x1b]133;\nA\x07"}, {0}},
        MarkStringCase{"esc_followed_by_another_sequence", {"\x1b]133;A\x1b[mx"}, {0}},
        MarkStringCase{"begun_in_an_earlier_chunk", {"\x1b]13", "3;A\x07"}, {0}},
        MarkStringCase{"ended_in_a_later_chunk", {"\x1b]133;A\x1b", "\\x"}, {0}},
        // Whether the engine reads it from rest is the engine's to say.
        MarkStringCase{"after_a_sequence_cut_short", {"\x1b[1;\x1b]133;B\x07"}, {8}},
        MarkStringCase{"a_request_is_no_mark", {"\x1b]7501;?\x07\x1b]0;title\x07"}, {}}),
    test_support::CaseName());

TEST(Scanner, NothingScansWhileARequestIsPending) {
  Scanner scanner(ChecksumQueries::Ignored);
  const std::string in = "\x1b[?6nabc";
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  // The query is 5 bytes long, and the scan stops right behind it even though "abc" is in the same
  // span.
  EXPECT_EQ(scanner.scan(bytes), 5u);
  // Returning 0 forces the caller to answer the request before later bytes are read, so replies
  // keep their place in the stream.
  EXPECT_EQ(scanner.scan(bytes.subspan(5)), 0u);
  EXPECT_TRUE(scanner.take_request());
  EXPECT_EQ(scanner.scan(bytes.subspan(5)), 3u);
}

TEST(Scanner, EchoWindowSwallowsTheExpectedQueries) {
  const std::string query = "\x1b]7501;?\x07";
  // Windows opened "in an hour" stay open whatever the machine's load.
  const auto later = Scanner::Clock::now() + std::chrono::hours(1);
  Scanner scanner(ChecksumQueries::Ignored);
  scanner.expect_echoed_queries(2, later);
  // Both queries are consumed without leaving a request.
  EXPECT_EQ(run(scanner, {query, query}), std::vector<std::string>{});
  // The two expected echoes are used up, so a third query is reported though the window is still
  // open in time. Its offset is 9, the length of one query, because each `run` counts from 0.
  EXPECT_EQ(run(scanner, {query}), std::vector<std::string>{"9:StatusQuery(bell)"});

  // A window whose second has passed swallows nothing.
  Scanner late(ChecksumQueries::Ignored);
  late.expect_echoed_queries(2, Scanner::Clock::now() - std::chrono::seconds(2));
  EXPECT_EQ(run(late, {query}), std::vector<std::string>{"9:StatusQuery(bell)"});

  // A window opened while one is still open adds to it.
  Scanner added(ChecksumQueries::Ignored);
  added.expect_echoed_queries(1, later);
  added.expect_echoed_queries(1, later);
  // One and one make two, so only the third query is reported, at 3 * 9 = 27. Had the second call
  // replaced the first, the report would come at 18.
  EXPECT_EQ(run(added, {query, query, query}), std::vector<std::string>{"27:StatusQuery(bell)"});
}

// Strings up to the size at which the parser first offers one to be
// streamed as a file, and past it, are read alike, whole or cut.
TEST(Scanner, LongMarksAroundTheFirstStreamingOffer) {
  for (const std::size_t size : {engine::kOscClaimStart - 2, engine::kOscClaimStart - 1,
                                 engine::kOscClaimStart, engine::kOscClaimStart + 1}) {
    // "9;" takes 2 of the bytes, so the payload is exactly `size` bytes long and each step in the
    // list above moves it by one byte across the limit.
    const std::string payload = "9;" + std::string(size - 2, 'x');
    const std::string in = "\x1b]" + payload + "\x07z";
    // The mark ends after ESC ], the payload and BEL, which is the whole input but for the closing
    // "z".
    const std::vector<std::string> expected{
        fmt::format("{}:mark Notification({})", in.size() - 1, payload)};
    // 0 stands for no cut. The others fall right after the introducer, in the middle of the
    // payload, and between the payload and its BEL, where the string is complete but not yet
    // ended.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{2}, in.size() / 2, in.size() - 2}) {
      Scanner scanner(ChecksumQueries::Ignored);
      const std::string_view whole(in);
      const auto chunks =
          cut == 0 ? std::vector<std::string_view>{whole}
                   : std::vector<std::string_view>{whole.substr(0, cut), whole.substr(cut)};
      EXPECT_EQ(run(scanner, chunks), expected) << "payload of " << size << ", cut at " << cut;
    }
  }
}

TEST(Scanner, UnterminatedOscIsDroppedAtItsCap) {
  Scanner scanner(ChecksumQueries::Ignored);
  std::string big = "\x1b]133;A;";
  // 9 << 20 is 9 MiB of filler, enough to pass the cap before the terminator arrives.
  big.append(9u << 20, 'x');
  big += "\x07";
  // The whole mark is given up, not cut to a shorter one, even though it began as a valid prompt
  // mark and a BEL does follow. The check after this uses the same scanner on purpose, to show
  // that no state is left over.
  EXPECT_EQ(run(scanner, {big}), std::vector<std::string>{});
  // The scanner is back in ground and recognises what follows.
  EXPECT_EQ(run(scanner, {"\x1b]133;B\x07"}), std::vector<std::string>{"8:mark Prompt(1)"});
}

}  // namespace
}  // namespace marlinth::vt
