/*
 * Runs a table-driven reader of command-line arguments over a sample record. Each row of the table
 * ties an option name to a field or a function that fills it; arguments matching no row go to the
 * operand taker or to the function that words a refusal. Reading goes left to right and ends at
 * the first fault or stop word, so the tests compare the outcome as one string: the record's dump,
 * marked if reading stopped early, or the error's chain.
 */
#include "base/options.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlinth::base {
namespace {

// Everything a reading can fill, written out as one line to compare.
struct Record {
  bool flag = false;
  std::optional<std::string> text;
  std::vector<std::string> texts;
  // Starts at 7 rather than 0, so a dump shows whether an option wrote to it.
  uint16_t small = 7;
  uint64_t big = 0;
  std::vector<std::string> operands;
  // Stays empty when no "--" was seen; a "--" with nothing behind it gives an empty list instead.
  // The dump tells the two apart.
  std::optional<std::vector<std::string>> after;

  // An absent text prints as "-" and an empty one as nothing, so "--text" given "" is seen to have
  // replaced the earlier value.
  std::string dump() const {
    auto list = [](const std::vector<std::string>& items) {
      std::string out = "[";
      for (size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "," : "") + items[i];
      return out + "]";
    };
    return std::string(flag ? "flag " : "") + "text=" + text.value_or("-") +
           " texts=" + list(texts) + " small=" + std::to_string(small) +
           " big=" + std::to_string(big) + " operands=" + list(operands) +
           (after ? " after=" + list(*after) : "");
  }
};

// The number rows take their range from the field they point to: 65536 is refused for the 16-bit
// small, while big accepts the largest 64-bit value.
const OptionRow<Record> kRows[] = {
    flag_option("--flag", &Record::flag),
    text_option("--text", &Record::text),
    texts_option("--add", &Record::texts),
    number_option("--small", &Record::small),
    number_option("--big", &Record::big),
    {"--size", OptionKind::Value,
     [](Record& r, std::string_view v) -> Status {
       // An error from a row's own function is passed on as it stands, without the option's name
       // in front, unlike the errors of number rows.
       if (v.empty()) return std::unexpected(Error("an empty size"));
       r.text = std::string(v);
       return {};
     },
     "size"},
    stop_word<Record>("--help"),
};

Status take_operand(Record& r, std::string_view arg) {
  if (arg == "bad") return std::unexpected(Error("bad operand"));
  r.operands.emplace_back(arg);
  return {};
}

Status take_after(Record& r, Arguments after) {
  r.after.emplace(after.begin(), after.end());
  return {};
}

Error refuse(std::string_view arg) {
  return Error("no " + std::string(arg));
}

// Operands and "--" taken, or every other argument refused.
enum class Others { Taken, Refused };

// The two tables share their rows and differ in what happens to the rest. With an operand taker
// and no refusal, even "-x" becomes an operand; with a refusal alone, "--" is refused like any
// unknown argument.
OptionTable<Record> table(Others others) {
  if (others == Others::Taken)
    return {.rows = kRows, .operand = take_operand, .after_dashes = take_after};
  return {.rows = kRows, .unknown = refuse};
}

TEST(Options, ReadsArgumentsInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    Others others;
    std::string outcome;  // the record, "stopped: " and the record, or "error: " and the chain
  };
  // Several rows put a second fault behind the first to show where reading ends. In "a stop word
  // ends the reading", neither "--bogus" nor the valueless "--text" is reported, yet the flag set
  // before "--help" is kept. "+09" reads as 9, so a plus sign and leading zeros are accepted.
  const Case cases[] = {
      {"nothing", {}, Others::Refused, "text=- texts=[] small=7 big=0 operands=[]"},
      {"every kind of row",
       {"--flag", "--text", "a", "--add", "x", "--add", "y", "--small", "+09", "--big",
        "18446744073709551615"},
       Others::Refused,
       "flag text=a texts=[x,y] small=9 big=18446744073709551615 operands=[]"},
      {"values are taken verbatim",
       {"--text", "--flag"},
       Others::Refused,
       "text=--flag texts=[] small=7 big=0 operands=[]"},
      {"the last value wins",
       {"--text", "a", "--text", ""},
       Others::Refused,
       "text= texts=[] small=7 big=0 operands=[]"},
      {"operands between options",
       {"one", "--flag", "-x", "two"},
       Others::Taken,
       "flag text=- texts=[] small=7 big=0 operands=[one,-x,two]"},
      {"everything after dashes",
       {"a", "--", "--flag", "--"},
       Others::Taken,
       "text=- texts=[] small=7 big=0 operands=[a] after=[--flag,--]"},
      {"nothing after dashes",
       {"--"},
       Others::Taken,
       "text=- texts=[] small=7 big=0 operands=[] after=[]"},
      {"a stop word ends the reading",
       {"--flag", "--help", "--bogus", "--text"},
       Others::Refused,
       "stopped: flag text=- texts=[] small=7 big=0 operands=[]"},
      {"a missing value", {"--flag", "--text"}, Others::Refused, "error: --text needs a value"},
      {"a missing value of its own name",
       {"--size"},
       Others::Refused,
       "error: --size needs a size"},
      {"a refused value", {"--size", "", "--bogus"}, Others::Refused, "error: an empty size"},
      {"a bad number",
       {"--small", "65536"},
       Others::Refused,
       "error: --small: number too large to fit in target type"},
      {"an unknown argument",
       {"--flag", "--bogus", "--text"},
       Others::Refused,
       "error: no --bogus"},
      {"dashes without a taker are unknown", {"--"}, Others::Refused, "error: no --"},
      {"a refused operand", {"ok", "bad", "--text"}, Others::Taken, "error: bad operand"},
      {"the first fault in order",
       {"--small", "x", "--bogus"},
       Others::Refused,
       "error: --small: invalid digit found in string"},
  };
  for (const auto& c : cases) {
    Record record;
    const auto end = read_options(table(c.others), c.args, record);
    std::string outcome;
    if (!end) {
      outcome = "error: " + end.error().chain();
    } else {
      // A stopped reading is a success too, so the record is dumped in both cases with what was
      // read up to that point.
      outcome = (*end == ReadEnd::Stopped ? "stopped: " : "") + record.dump();
    }
    EXPECT_EQ(outcome, c.outcome) << c.name;
  }
}

// Reading fills the record it is given without resetting it: small keeps 42 as no option names it,
// and the new operand is added after the one already there.
TEST(Options, DefaultsOfTheRecordStay) {
  Record record;
  record.small = 42;
  record.operands = {"given"};
  ASSERT_TRUE(read_options(table(Others::Taken), std::vector<std::string_view>{"more"}, record));
  EXPECT_EQ(record.small, 42);
  EXPECT_EQ(record.operands, (std::vector<std::string>{"given", "more"}));
}

}  // namespace
}  // namespace marlinth::base
