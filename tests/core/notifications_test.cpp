/*
 * Checks how notification sequences are turned into notices, how their text is cleaned and how
 * progress reports are read. The caller owns the list of unfinished notices and passes it to each
 * parse_notification call, so a notice sent in pieces exists only in that list until its last
 * piece arrives. The remaining functions keep no state and are tested from their inputs alone.
 */
#include "core/notifications.hpp"

#include <gtest/gtest.h>

namespace marlinth::core {
namespace {

// OSC 9 text whose first field is a plain number is not a message, so "12" gives nothing, but
// "12a" and ";x" do. For OSC 777 everything after the second ';' belongs to the body. In OSC 99
// the text is a title by default and e=1 marks it as base64: "SGk=" is "Hi", and "/w==" is the
// single byte 0xff, which is repaired and not refused.
TEST(Notifications, OneShotForms) {
  struct Case {
    uint16_t osc;
    std::string_view payload;
    std::optional<Notice> expected;
  };
  const Case cases[] = {
      {777, "notify;Build;Done", Notice{"Build", "Done"}},
      {777, "notify;Hello", Notice{"Hello", ""}},
      {777, "notify;;x", Notice{"", "x"}},
      {777, "notify;a;b;c", Notice{"a", "b;c"}},
      {777, "Notify;a;b", std::nullopt},
      {777, "notify;", std::nullopt},
      {9, "Hello", Notice{"", "Hello"}},
      {9, "4;1;50", std::nullopt},
      {9, "12", std::nullopt},
      {9, "12a", Notice{"", "12a"}},
      {9, ";x", Notice{"", ";x"}},
      {9, "", std::nullopt},
      {9, "line\none\x07", Notice{"", "line\none"}},
      {99, ";Hi", Notice{"Hi", ""}},
      {99, "e=1;SGk=", Notice{"Hi", ""}},
      {99, "e=1;SG*k", std::nullopt},
      {99, "p=icon;x", std::nullopt},
      {99, "p=?;x", std::nullopt},
      {99, "e=1;/w==", Notice{"\ufffd", ""}},
      {98, "x", std::nullopt},
  };
  for (const auto& c : cases) {
    // A new list for each row, which must still be empty afterwards: a complete or rejected notice
    // leaves nothing behind.
    std::vector<PendingNotice> pending;
    EXPECT_EQ(parse_notification(pending, c.osc, c.payload), c.expected) << c.payload;
    EXPECT_TRUE(pending.empty());
  }
}

// d=0 says that more follows. A piece without it ends the notice, which is then returned and taken
// off the list.
TEST(Notifications, KittyChunks) {
  std::vector<PendingNotice> pending;
  EXPECT_EQ(parse_notification(pending, 99, "i=1:d=0;Hel"), std::nullopt);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(parse_notification(pending, 99, "i=1;lo"), (Notice{"Hello", ""}));
  EXPECT_TRUE(pending.empty());

  parse_notification(pending, 99, "i=2:d=0;Title");
  EXPECT_EQ(parse_notification(pending, 99, "i=2:p=body;Text"), (Notice{"Title", "Text"}));

  // Five unfinished notices with ids 0 to 4, one more than the list holds, so 0 has to go. The
  // keys may stand in either order.
  for (int id = 0; id < 5; ++id) {
    parse_notification(pending, 99, "d=0:i=" + std::to_string(id) + ";t" + std::to_string(id));
  }
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending.front().id, "1");  // the oldest was pushed out
  EXPECT_EQ(pending.back().id, "4");

  pending.clear();
  // 8190 + 3 = 8193 bytes is over the limit, while 8190 + 2 = 8192 just fits. A piece that is too
  // long is dropped alone; the text gathered so far stays and can still grow.
  const std::string big(8190, 'x');
  parse_notification(pending, 99, "i=b:d=0;" + big);
  parse_notification(pending, 99, "i=b:d=0;yyy");  // would pass 8192 bytes: dropped
  parse_notification(pending, 99, "i=b:d=0;zz");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].title, big + "zz");
}

// A reply needs OSC 99, p=? and an id. The id is sent back to the terminal's program, so
// characters such as '*' are removed from it first. The ';' after the keys is optional.
TEST(Notifications, QueryReply) {
  EXPECT_EQ(notification_query_reply(99, "i=abc:p=?;"),
            "\x1b]99;i=abc:p=?;a=focus:o=unfocused:p=title,body,?\x1b\\");
  EXPECT_EQ(notification_query_reply(99, "i=a*b:p=?"),
            "\x1b]99;i=ab:p=?;a=focus:o=unfocused:p=title,body,?\x1b\\");
  EXPECT_EQ(notification_query_reply(99, "p=?;x"), std::nullopt);
  EXPECT_EQ(notification_query_reply(99, "i=1"), std::nullopt);
  EXPECT_EQ(notification_query_reply(9, "p=?"), std::nullopt);
}

// The limit counts characters, not bytes: three two-byte letters fit a limit of 3. The ellipsis
// comes on top of it, so "abcd" becomes four characters. A 'z' follows the hex escapes because a
// hex digit there would be read as part of them.
TEST(Notifications, CleanText) {
  const NewlinePolicy space = NewlinePolicy::ToSpace;
  EXPECT_EQ(clean_text("a\tb", 10, space), "a b");
  EXPECT_EQ(clean_text("a\x07z\u202e!", 10, space), "az!");
  EXPECT_EQ(clean_text("  pad  ", 10, space), "pad");
  EXPECT_EQ(clean_text("a\nb", 10, space), "a b");
  EXPECT_EQ(clean_text("a\nb", 10, NewlinePolicy::Keep), "a\nb");
  EXPECT_EQ(clean_text("\u00e9\u00e9\u00e9", 3, space), "\u00e9\u00e9\u00e9");
  EXPECT_EQ(clean_text("abc", 3, space), "abc");  // plain ASCII that just fits
  EXPECT_EQ(clean_text("abcd", 3, space), "abc\u2026");
  EXPECT_EQ(clean_text("a\x7fz", 10, space), "az");
  EXPECT_EQ(clean_text("abc\x07", 3, space), "abc\u2026");  // dropped input still cuts
  EXPECT_EQ(clean_text("bad\xff", 10, space), "bad\ufffd");
  EXPECT_EQ(clean_label(7, " tag\there "), (std::pair<std::string, uint64_t>{"tag here", 7}));
  EXPECT_EQ(notice("", " \t"), std::nullopt);
  // The '!' is invalid and the 70 letters are cut to 64.
  EXPECT_EQ(filter_notice_id(std::string(70, 'a') + "!"), std::string(64, 'a'));
}

// Two levels of optional: an empty outer one means the text is no progress report, an empty inner
// one means progress is to be cleared.
TEST(Notifications, ConEmuProgress) {
  using P = std::optional<std::optional<ProgressReport>>;
  // Needs its own typed value, because a bare nullopt in the table would set the outer level.
  const std::optional<ProgressReport> clear;
  // Values above 100 are clamped, so 150 gives 100. Text, negative numbers and numbers too large
  // to read leave the kind valid but without a value, and kind 3 ignores its value.
  const std::pair<std::string_view, P> cases[] = {
      {"4;1;50", ProgressReport{ProgressKind::Normal, 50}},
      {"4;1", ProgressReport{ProgressKind::Normal, std::nullopt}},
      {"4;1;150", ProgressReport{ProgressKind::Normal, 100}},
      {"4;1;+7", ProgressReport{ProgressKind::Normal, 7}},
      {"4;1;x", ProgressReport{ProgressKind::Normal, std::nullopt}},
      {"4;1;99999999999", ProgressReport{ProgressKind::Normal, std::nullopt}},
      {"4;2;-5", ProgressReport{ProgressKind::Error, std::nullopt}},
      {"4;3;50", ProgressReport{ProgressKind::Indeterminate, std::nullopt}},
      {"4;4;10;extra", ProgressReport{ProgressKind::Paused, 10}},
      {"4; 1 ; 20 ", ProgressReport{ProgressKind::Normal, 20}},
      {"4", P{clear}},
      {"4;", P{clear}},
      {"4;0", P{clear}},
      {"4;5", std::nullopt},
      {"5;1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [payload, expected] : cases) {
    EXPECT_EQ(parse_conemu_progress(payload), expected) << payload;
  }
}

}  // namespace
}  // namespace marlinth::core
