// Kitty graphics control data and the reply texts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/case_name.hpp"
#include "vt/images/kitty_command.hpp"

namespace marlinth::vt::images {
namespace {

using test_support::PrintTo;

// A null check means that the row is only about being accepted or refused. The rows' lambdas
// capture nothing, which lets them convert to this plain function pointer.
struct KittyParseCase {
  std::string_view name;
  std::string_view bytes;
  bool valid;
  // Checked on a valid command: the fields a row is about.
  void (*check)(const GraphicsCommand&) = nullptr;
};

// Valid rows come first, then refused ones. One bad piece refuses the whole command. Numbers are
// tested at their edges: 4294967295 fits an unsigned key and 4294967296 doesn't, z goes from
// -2147483648 to 2147483647, and q stops at 255. Unknown upper-case keys are ignored, while an
// unknown lower-case one such as e is an error.
const KittyParseCase kKittyParseCases[] = {
    {"defaults", "", true,
     [](const GraphicsCommand& c) {
       // Empty control data is a valid command, so these defaults are what a sequence without keys
       // runs with.
       EXPECT_EQ(c.action, 'T');
       EXPECT_EQ(c.medium, 'd');
       EXPECT_EQ(c.format, 32u);
       EXPECT_EQ(c.delete_target, 'a');
       EXPECT_FALSE(c.has_other_keys);
       EXPECT_TRUE(c.payload.empty());
     }},
    {"keys and payload", "a=T,f=100,i=5;QUJD", true,
     [](const GraphicsCommand& c) {
       EXPECT_EQ(c.format, 100u);
       EXPECT_EQ(c.image_id, 5u);
       EXPECT_EQ(c.payload, "QUJD");
       // Any key besides m and q sets this flag, whether or not the terminal makes use of the key.
       EXPECT_TRUE(c.has_other_keys);
     }},
    {"payload keeps later semicolons", "i=1;a;b", true,
     [](const GraphicsCommand& c) { EXPECT_EQ(c.payload, "a;b"); }},
    {"empty pieces skipped", ",,a=t,,", true,
     [](const GraphicsCommand& c) { EXPECT_EQ(c.action, 't'); }},
    {"plus sign", "i=+7", true, [](const GraphicsCommand& c) { EXPECT_EQ(c.image_id, 7u); }},
    {"largest u32", "i=4294967295", true,
     [](const GraphicsCommand& c) { EXPECT_EQ(c.image_id, 4294967295u); }},
    {"negative z", "z=-2147483648", true,
     [](const GraphicsCommand& c) { EXPECT_EQ(c.z, INT32_MIN); }},
    {"m and q only", "m=1,q=2", true,
     [](const GraphicsCommand& c) {
       EXPECT_TRUE(c.more);
       EXPECT_EQ(c.quiet, 2);
       // A later chunk of a transfer carries just m and perhaps q, so a clear flag tells a
       // continuation from a command of its own.
       EXPECT_FALSE(c.has_other_keys);
     }},
    {"flags only for 1", "m=2,C=1,U=0", true,
     [](const GraphicsCommand& c) {
       // A number other than 1 is accepted but doesn't set the flag, so m=2 counts as no more
       // data.
       EXPECT_FALSE(c.more);
       EXPECT_TRUE(c.keep_cursor);
       EXPECT_FALSE(c.virtual_placement);
     }},
    {"o other than z", "o=x", true, [](const GraphicsCommand& c) { EXPECT_FALSE(c.compressed); }},
    {"o=z", "o=z", true, [](const GraphicsCommand& c) { EXPECT_TRUE(c.compressed); }},
    {"unused keys checked and kept apart", "S=10,O=0,H=-3,V=+4,Q=9,N=anything", true,
     [](const GraphicsCommand& c) { EXPECT_TRUE(c.has_other_keys); }},
    {"unknown upper case ignored", "K=whatever,i=3", true,
     [](const GraphicsCommand& c) { EXPECT_EQ(c.image_id, 3u); }},
    {"u ignored", "u=1", true, nullptr},
    {"unknown lower case", "e=1", false},
    {"piece too short", "a", false},
    {"no equals sign", "ab=1", false},
    {"minus in u32", "i=-1", false},
    {"empty value", "i=", false},
    {"past 32 bits", "i=4294967296", false},
    {"z past 32 bits", "z=2147483648", false},
    {"q at 256", "q=256", false},
    {"S negative", "S=-1", false},
    {"H not a number", "H=x", false},
    {"unknown action", "a=x", false},
    {"two-character action", "a=TT", false},
    {"two-character delete target", "d=ab", false},
    {"empty medium", "t=", false},
};

class KittyParse : public ::testing::TestWithParam<KittyParseCase> {};

TEST_P(KittyParse, ReadsTheControlData) {
  const auto& c = GetParam();
  const auto command = parse_graphics_command(c.bytes);
  // Stops on a mismatch, so that a refused command never reaches the row's check.
  ASSERT_EQ(command.has_value(), c.valid);
  if (command && c.check) c.check(*command);
}

INSTANTIATE_TEST_SUITE_P(Cases, KittyParse, ::testing::ValuesIn(kKittyParseCases),
                         test_support::CaseName());

// An empty failure means success, and an empty reply means that nothing is sent. The image id is
// given apart from the control data because the terminal may have chosen it itself.
struct KittyReplyCase {
  std::string_view name;
  std::string_view control;
  uint32_t image_id;
  std::optional<GraphicsError> failure;
  std::optional<std::string_view> reply;
};

// With I=7 the control data has no i, so the reply's i comes from the id passed in: 0x80000001 is
// 2147483649 in decimal. Without an id or number even a failure stays silent, since the program
// couldn't match the answer. q=1 drops successes only and q=2 drops failures too. Invalid and
// Unsupported put the detail they carry into the message; the other kinds have fixed texts.
const KittyReplyCase kKittyReplyCases[] = {
    {"ok", "i=5", 5, std::nullopt, "\x1b_Gi=5;OK\x1b\\"},
    {"number and placement", "I=7,p=3", 0x80000001, std::nullopt,
     "\x1b_Gi=2147483649,I=7,p=3;OK\x1b\\"},
    {"no id nor number", "", 0, GraphicsError{GraphicsErrorKind::NotFound, {}}, std::nullopt},
    {"quiet 1 success", "i=5,q=1", 5, std::nullopt, std::nullopt},
    {"quiet 1 failure", "i=5,q=1", 5, GraphicsError{GraphicsErrorKind::NotFound, {}},
     "\x1b_Gi=5;ENOENT:no image with that id or number\x1b\\"},
    {"quiet 2 failure", "i=5,q=2", 5, GraphicsError{GraphicsErrorKind::NotFound, {}}, std::nullopt},
    {"invalid", "i=1", 1, GraphicsError{GraphicsErrorKind::Invalid, "both i and I given"},
     "\x1b_Gi=1;EINVAL:both i and I given\x1b\\"},
    {"bad medium", "i=1", 1, GraphicsError{GraphicsErrorKind::BadMedium, {}},
     "\x1b_Gi=1;EBADF:only data sent in the escape code is taken\x1b\\"},
    {"short data", "i=1", 1, GraphicsError{GraphicsErrorKind::ShortData, {}},
     "\x1b_Gi=1;ENODATA:less data than the image's size\x1b\\"},
    {"too large", "i=1", 1, GraphicsError{GraphicsErrorKind::TooLarge, {}},
     "\x1b_Gi=1;EFBIG:larger than the terminal keeps\x1b\\"},
    {"unsupported", "i=1", 1, GraphicsError{GraphicsErrorKind::Unsupported, "animation"},
     "\x1b_Gi=1;ENOTSUP:animation not supported\x1b\\"},
};

class KittyReply : public ::testing::TestWithParam<KittyReplyCase> {};

TEST_P(KittyReply, IsTheProtocolsText) {
  const auto& c = GetParam();
  const auto command = parse_graphics_command(c.control);
  ASSERT_TRUE(command);
  // The parsed command supplies the number, the placement id and the quiet level, so a reply needs
  // the control data it answers and not just the id.
  const auto reply = graphics_reply(*command, c.image_id, c.failure);
  // Compares presence first: the text can be read only when both the reply and the expectation
  // exist.
  ASSERT_EQ(reply.has_value(), c.reply.has_value());
  if (reply) {
    EXPECT_EQ(*reply, *c.reply);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KittyReply, ::testing::ValuesIn(kKittyReplyCases),
                         test_support::CaseName());

}  // namespace
}  // namespace marlinth::vt::images
