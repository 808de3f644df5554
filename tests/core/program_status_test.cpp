/*
 * Checks the parser for program status reports and the text rules it relies on. A payload is a
 * list of key=value fields parted by ':', and the table shows which mistakes cost one field and
 * which cost the whole report. Expected reports are written as Expect values and converted, so
 * each comparison covers the entire report. The later tests call the base64 text decoder and the
 * character and name checks directly.
 */
#include "core/program_status.hpp"

#include <gtest/gtest.h>

namespace marlinth::core {
namespace {

// A compact picture of a report for table rows.
struct Expect {
  // Empty stands for state=clear, which is a valid report and not a parse failure. The fields are
  // filled by position, so their order matters to the table rows.
  std::optional<ProgramState> state;
  std::optional<std::string> id = {};
  std::optional<BlockedKind> kind = {};
  std::optional<uint8_t> progress = {};
  std::optional<std::string> app = {};
  std::optional<std::string> title = {};
  std::optional<std::string> message = {};

  Report report() const {
    Report r;
    r.state = state;
    r.id = id;
    r.kind = kind;
    r.progress = progress;
    r.app = app;
    r.title = title;
    r.message = message;
    return r;
  }
};

constexpr auto kWorking = ProgramState::Working;
constexpr auto kBlocked = ProgramState::Blocked;

TEST(ParseReport, Table) {
  // One byte over the longest key allowed. Such a key rejects the report, while an unknown key of
  // 16 bytes is skipped.
  const std::string key17(17, 'k');
  const std::string upper16 = "STATEXXXXXXXXXXX";
  struct Case {
    std::string payload;
    // Empty means the payload is rejected, in contrast to Expect{std::nullopt}, which is an
    // accepted clear.
    std::optional<Expect> expected;
  };
  // Progress outside 0 to 100 or with more than three digits loses only that field, so "007" is 7
  // but "0050" is ignored. Kind counts only when blocked, and progress is ignored when done.
  // Broken base64, an app name of 33 bytes or a ninth id segment rejects everything. When a key is
  // repeated, the last one wins. "state=idle:" is 11 bytes long, so the two last rows have 4087
  // and 4088 bytes, on either side of the limit.
  const Case cases[] = {
      {"state=working:progress=50", Expect{kWorking, {}, {}, 50}},
      {"state=done:progress=50", Expect{ProgramState::Done}},
      {"state=working:progress=101", Expect{kWorking}},
      {"state=working:progress=0050", Expect{kWorking}},
      {"state=working:progress=5%", Expect{kWorking}},
      {"state=blocked:progress=007", Expect{kBlocked, {}, {}, 7}},
      {"state=blocked:kind=question", Expect{kBlocked, {}, BlockedKind::Question}},
      {"state=blocked:kind=nope", Expect{kBlocked}},
      {"state=working:kind=question", Expect{kWorking}},
      {"state=clear", Expect{std::nullopt}},
      {"state=clear:id=build", Expect{std::nullopt, "build"}},
      {"id=x", std::nullopt},
      {"STATE=working", std::nullopt},
      {" state = idle : id = a ", Expect{ProgramState::Idle, "a"}},
      {"state=working:" + key17 + "=1", std::nullopt},
      {key17 + ":state=working", Expect{kWorking}},  // no '=': skipped before the key test
      {"state=working:" + upper16 + "=1", Expect{kWorking}},
      {"state=working;x=1", std::nullopt},
      {"state=working:app=my app", Expect{kWorking}},
      {"state=working:app=a/b", Expect{kWorking}},
      {"state=working:app=Tool-1.2_x+", Expect{kWorking, {}, {}, {}, "Tool-1.2_x+"}},
      {"state=working:app=" + std::string(33, 'a'), std::nullopt},
      {"state=working:title=", Expect{kWorking}},
      {"state=working:title=aGk", Expect{kWorking, {}, {}, {}, {}, "hi"}},
      {"state=working:title=aGk=", Expect{kWorking, {}, {}, {}, {}, "hi"}},
      {"state=working:title=aGk==", std::nullopt},
      {"state=working:title=a", std::nullopt},
      {"state=working:title=YQpi", std::nullopt},      // "a\nb"
      {"state=working:title=ICAg", Expect{kWorking}},  // three spaces
      {"state=working:msg=aGk=", Expect{kWorking, {}, {}, {}, {}, {}, "hi"}},
      {"state=working:msg=/w==", std::nullopt},  // not UTF-8
      {"state=working:id=a/b/c/d/e/f/g/h", Expect{kWorking, "a/b/c/d/e/f/g/h"}},
      {"state=working:id=a/b/c/d/e/f/g/h/i", std::nullopt},
      {"state=working:id=a//b", std::nullopt},
      {"state=working:id=a/", std::nullopt},
      {"state=working:state=done", Expect{ProgramState::Done}},
      {"state=Working", std::nullopt},
      {"state=error:x=1:other=2", Expect{ProgramState::Error}},
      {"", std::nullopt},
      {"state=working:=x", Expect{kWorking}},
      {"state=idle:" + std::string(4087 - 11, ':'), Expect{ProgramState::Idle}},
      {"state=idle:" + std::string(4088 - 11, ':'), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = parse_report(c.payload);
    // A rejected row has no Expect to convert, so it is compared on its own.
    if (!c.expected) {
      EXPECT_EQ(got, std::nullopt) << c.payload;
    } else {
      EXPECT_EQ(got, c.expected->report()) << c.payload;
    }
  }
}

// Where a value has several faults, the first check decides: twelve 'A's would also decode to too
// many bytes, but the encoded length is reported. Five characters cannot be base64, as one left
// over after a group of four holds too few bits for a byte.
TEST(DecodeTextField, FaultsInOrder) {
  struct Case {
    std::string value;
    std::optional<TextFieldError> error;
    // Empty with no error means the field is valid but blank.
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"aGk", {}, "hi"},
      {"", {}, {}},
      {std::string(12, 'A'), TextFieldError::TooLong, {}},
      {"a*Gk", TextFieldError::BadCharacter, {}},
      {"aGk=x", TextFieldError::BadPadding, {}},
      {"aG===", TextFieldError::BadPadding, {}},
      {"aGkhI", TextFieldError::BadLength, {}},
      {"aG=", TextFieldError::BadLength, {}},
      {"aGVsbG8", TextFieldError::DecodedTooLong, {}},
      {"gA", TextFieldError::NotUtf8, {}},
      {"wp8", TextFieldError::ControlCharacter, {}},  // U+009F
      {"4oCLeA", {}, "x"},                            // U+200B removed
      {"4oCo", {}, {}},                               // U+2028 alone is blank
  };
  for (const auto& c : cases) {
    // At most 10 encoded and 4 decoded bytes. "aGVsbG8" has 7 characters and passes the first
    // limit, then decodes to the 5 bytes of "hello" and fails the second.
    const auto got = decode_text_field(c.value, 10, 4);
    if (c.error) {
      // ASSERT and not EXPECT, because the error may be read only when there is no value, and the
      // value only when there is one.
      ASSERT_FALSE(got.has_value()) << c.value;
      EXPECT_EQ(got.error(), *c.error) << c.value;
      EXPECT_FALSE(describe(got.error()).empty());
    } else {
      ASSERT_TRUE(got.has_value()) << c.value;
      EXPECT_EQ(*got, c.text) << c.value;
    }
  }
}

TEST(TextChecks, ControlsAndInvisibles) {
  EXPECT_TRUE(has_control_char("a\x1b"));
  EXPECT_TRUE(has_control_char("\x7f"));
  // These two bytes are U+0085, a control character in UTF-8 form. U+00A0 in the next check has
  // the same first byte but is a space, so the test must look at characters and not bytes.
  EXPECT_TRUE(has_control_char("\xc2\x85"));
  EXPECT_FALSE(has_control_char("caf\xc3\xa9 \xc2\xa0"));
  EXPECT_EQ(strip_invisible("a\u200bb\u2028c\U000E0041\ufeffd\u061c"),
            "ab c"
            "d");
  // The length of each segment is limited too: 128 bytes in one piece are refused, while two
  // segments of 32 pass.
  EXPECT_EQ(valid_status_id(std::string(128, 'a')), std::nullopt);  // one 128-byte segment
  EXPECT_TRUE(valid_status_id(std::string(32, 'a') + "/" + std::string(32, 'b')));
  EXPECT_FALSE(valid_app_name(""));
}

}  // namespace
}  // namespace marlinth::core
