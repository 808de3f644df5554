// Bounded inflation of real zlib streams, and kitty graphics through the
// terminal: transfers written by hand (raw and PNG data from ImageMagick,
// zlib from the real library, Base64), chunked transfers, replies,
// placements and the cursor after them, virtual placements shown by
// placeholder cells, every delete target, clears, and what chafa sends.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "child_process.hpp"
#include "core/screen.hpp"
#include "support/case_name.hpp"
#include "vt/images/inflate.hpp"
#include "vt/vt_terminal.hpp"
#include "vt_images/image_fixtures.hpp"

namespace marlinth::vt::images {
namespace {

using test_support::PrintTo;

// ESC _ G control ; Base64 of the data ESC \.
std::string kitty_apc(std::string_view control, std::string_view data = {}) {
  std::string apc = "\x1b_G" + std::string(control);
  // Empty data leaves out the semicolon as well, so commands such as a=p and a=d consist of
  // control data alone.
  if (!data.empty()) apc += ";" + base::base64_encode(data);
  return apc + "\x1b\\";
}

// compressBound gives the largest size the output can need. compress2 then overwrites size with
// the length really used, and the string is cut to it; otherwise zero bytes would trail the
// stream.
std::string kitty_zlib(std::string_view bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6),
            Z_OK);
  out.resize(size);
  return out;
}

TEST(Inflate, StopsAtItsLimitAndRefusesDamagedStreams) {
  const std::string zeros(1 << 20, '\0');
  const std::string stream = kitty_zlib(zeros);
  // Checks that the input is worth the name: under 2000 bytes here grow to 1,048,576, more than
  // 500 times as many. That is why the limit applies to the output and not to the input.
  ASSERT_LT(stream.size(), 2000u);
  EXPECT_EQ(inflate_limited(stream, zeros.size()), zeros);
  // Reading ends where the zlib stream does, so bytes after it are ignored and don't count as
  // damage.
  EXPECT_EQ(inflate_limited(stream + "trailing", zeros.size()), zeros);
  // One byte too few is an error; the output isn't cut to fit.
  EXPECT_EQ(inflate_limited(stream, zeros.size() - 1), std::unexpected(InflateError::TooLarge));
  // A zlib stream ends in a four-byte checksum, so taking five bytes off removes it and one byte
  // of the compressed data. An unfinished stream counts as damaged even if most of its output
  // could be had.
  EXPECT_EQ(inflate_limited(stream.substr(0, stream.size() - 5), zeros.size()),
            std::unexpected(InflateError::Damaged));
  EXPECT_EQ(inflate_limited("not zlib at all", 100), std::unexpected(InflateError::Damaged));
  EXPECT_EQ(inflate_limited("", 100), std::unexpected(InflateError::Damaged));
  // A valid stream of nothing fits a limit of 0, so the limit is about going over and not about
  // reaching it. An empty input differs: it is no stream at all.
  EXPECT_EQ(inflate_limited(kitty_zlib(""), 0), std::string());
}

// width × height RGBA pixels, each byte telling its index apart.
std::string kitty_rgba(uint32_t width, uint32_t height) {
  std::string pixels(std::size_t{width} * height * 4, '\0');
  // 7 is odd, so the values repeat only after 256 bytes. The 16 bytes of a 2 × 2 image run from 1
  // to 106 without a repeat, and a swapped or shifted byte shows up.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7 + 1);
  return pixels;
}

// Feeds `bytes` and returns the replies they got.
std::string kitty_feed(VtTerminal& t, std::string_view bytes) {
  // The output is new for each call, so replies to earlier feeds are not mixed in.
  FeedOutput out;
  t.feed(bytes, out);
  return out.replies;
}

// A 24 × 80 terminal with 10 × 20 pixel cells.
VtTerminal kitty_terminal() {
  return VtTerminal({24, 80, 10, 20}, {});
}

// Returns null when no image has the id. The pointer leads into the terminal's own list, so use it
// before feeding more data.
const StoredImage* stored_with_id(const VtTerminal& t, uint32_t id) {
  const auto& images = t.images().images();
  const auto it = std::ranges::find(images, id, &StoredImage::id);
  return it == images.end() ? nullptr : &*it;
}

// The setup and command are strings because the helpers build them at run time. An empty reply
// means that the command must stay unanswered.
struct KittyAnswerCase {
  std::string_view name;
  std::string setup;  // fed first, its replies not checked
  std::string command;
  std::string_view reply;
};

// The tables below use this while they are being initialized. Within one source file that runs
// from top to bottom, so it has to stay above them.
const std::string kKittyTwoByTwo = kitty_rgba(2, 2);

// RGB of 2 × 2 needs 12 bytes: 11 is an error, and a 13th is ignored. RGBA of 4 × 4 needs 64, so
// the 4 bytes inflated from "1234" are too few. With x=2 the source starts past the right edge of
// a 2 pixel wide image and nothing is left to show. A put by an unknown number answers with i=0,
// as no image was found to take an id from. The unknown lower-case key makes the whole command
// unreadable, so it isn't answered even though it names an id.
const KittyAnswerCase kKittyAnswerCases[] = {
    {"transmit and display", "", kitty_apc("a=T,f=32,s=2,v=2,i=5", kKittyTwoByTwo),
     "\x1b_Gi=5;OK\x1b\\"},
    {"quiet 1 hides success", "", kitty_apc("a=T,f=32,s=2,v=2,i=5,q=1", kKittyTwoByTwo), ""},
    {"quiet 1 keeps errors", "", kitty_apc("a=T,f=32,i=5,q=1", kKittyTwoByTwo),
     "\x1b_Gi=5;EINVAL:RGB and RGBA need s and v\x1b\\"},
    {"quiet 2 hides errors", "", kitty_apc("a=T,f=32,i=5,q=2", kKittyTwoByTwo), ""},
    {"no id nor number, no reply", "", kitty_apc("a=T,f=32", kKittyTwoByTwo), ""},
    {"RGB one byte short", "", kitty_apc("a=t,f=24,s=2,v=2,i=1", std::string(11, 'x')),
     "\x1b_Gi=1;ENODATA:less data than the image's size\x1b\\"},
    {"RGB exact", "", kitty_apc("a=t,f=24,s=2,v=2,i=1", std::string(12, 'x')),
     "\x1b_Gi=1;OK\x1b\\"},
    {"RGB one byte over", "", kitty_apc("a=t,f=24,s=2,v=2,i=1", std::string(13, 'x')),
     "\x1b_Gi=1;OK\x1b\\"},
    {"side past 10000", "", kitty_apc("a=t,f=32,s=10001,v=1,i=1", "abcd"),
     "\x1b_Gi=1;EFBIG:larger than the terminal keeps\x1b\\"},
    {"file medium", "", kitty_apc("a=t,t=f,i=1", "/etc/passwd"),
     "\x1b_Gi=1;EBADF:only data sent in the escape code is taken\x1b\\"},
    {"put unknown id", "", kitty_apc("a=p,i=9"),
     "\x1b_Gi=9;ENOENT:no image with that id or number\x1b\\"},
    {"put unknown number", "", kitty_apc("a=p,I=9"),
     "\x1b_Gi=0,I=9;ENOENT:no image with that id or number\x1b\\"},
    {"relative placement", kitty_apc("a=t,f=32,s=2,v=2,i=3", kKittyTwoByTwo),
     kitty_apc("a=p,i=3,P=3"), "\x1b_Gi=3;ENOTSUP:relative placements not supported\x1b\\"},
    {"animation", "", kitty_apc("a=f,i=3"), "\x1b_Gi=3;ENOTSUP:animation not supported\x1b\\"},
    {"both i and I", "", kitty_apc("a=t,f=32,s=2,v=2,i=5,I=7", kKittyTwoByTwo),
     "\x1b_Gi=5,I=7;EINVAL:both i and I given\x1b\\"},
    {"nothing shown", "", kitty_apc("a=T,f=32,s=2,v=2,i=5,x=2", kKittyTwoByTwo),
     "\x1b_Gi=5;EINVAL:nothing of the image is shown\x1b\\"},
    {"not base64", "", "\x1b_Ga=t,i=4;QUJD!\x1b\\", "\x1b_Gi=4;EINVAL:the data isn't base64\x1b\\"},
    {"not zlib", "", kitty_apc("a=t,o=z,f=32,s=2,v=2,i=4", kKittyTwoByTwo),
     "\x1b_Gi=4;EINVAL:the data isn't zlib-compressed\x1b\\"},
    {"zlib short of the size", "", kitty_apc("a=t,o=z,f=32,s=4,v=4,i=4", kitty_zlib("1234")),
     "\x1b_Gi=4;ENODATA:less data than the image's size\x1b\\"},
    {"zlib RGBA", "", kitty_apc("a=t,o=z,f=32,s=2,v=2,i=4", kitty_zlib(kKittyTwoByTwo)),
     "\x1b_Gi=4;OK\x1b\\"},
    {"not PNG", "", kitty_apc("a=t,f=100,i=4", "GIF89a not a png"),
     "\x1b_Gi=4;EINVAL:the data isn't a PNG image\x1b\\"},
    {"unknown format", "", kitty_apc("a=t,f=7,i=4", "abcd"),
     "\x1b_Gi=4;EINVAL:unknown format\x1b\\"},
    {"query", "", kitty_apc("a=q,f=32,s=2,v=2,i=31", kKittyTwoByTwo), "\x1b_Gi=31;OK\x1b\\"},
    {"query failure", "", kitty_apc("a=q,f=24,s=2,v=2,i=31", "x"),
     "\x1b_Gi=31;ENODATA:less data than the image's size\x1b\\"},
    {"placement id in the reply", "", kitty_apc("a=T,f=32,s=2,v=2,i=5,p=3", kKittyTwoByTwo),
     "\x1b_Gi=5,p=3;OK\x1b\\"},
    {"unknown lower-case key", "", kitty_apc("a=T,f=32,s=2,v=2,i=5,e=1", kKittyTwoByTwo), ""},
    {"unknown upper-case key", "", kitty_apc("a=T,f=32,s=2,v=2,i=5,K=1", kKittyTwoByTwo),
     "\x1b_Gi=5;OK\x1b\\"},
    {"delete never replies", kitty_apc("a=t,f=32,s=2,v=2,i=5", kKittyTwoByTwo),
     kitty_apc("a=d,d=I,i=5"), ""},
};

class KittyAnswers : public ::testing::TestWithParam<KittyAnswerCase> {};

TEST_P(KittyAnswers, ReplyIsTheProtocolsText) {
  const auto& c = GetParam();
  VtTerminal t = kitty_terminal();
  // The setup's replies are discarded, so the comparison below sees only those to the command
  // under test.
  kitty_feed(t, c.setup);
  EXPECT_EQ(kitty_feed(t, c.command), c.reply);
}

INSTANTIATE_TEST_SUITE_P(Cases, KittyAnswers, ::testing::ValuesIn(kKittyAnswerCases),
                         test_support::CaseName());

TEST(KittyGraphics, StoresRawDataAsRgba) {
  VtTerminal t = kitty_terminal();
  const std::string rgb = "\x01\x02\x03\x04\x05\x06";
  // Two RGB pixels take six bytes, and "extra" lies beyond them. Each pixel gains an alpha of 255,
  // so the store holds one layout whatever the format sent.
  kitty_feed(t, kitty_apc("a=t,f=24,s=2,v=1,i=1", rgb + "extra"));
  kitty_feed(t, kitty_apc("a=t,f=32,s=2,v=2,i=2,o=z", kitty_zlib(kKittyTwoByTwo)));
  const auto* one = stored_with_id(t, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(*one->pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  const auto* two = stored_with_id(t, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(std::string(two->pixels->begin(), two->pixels->end()), kKittyTwoByTwo);
  // Nothing is placed by a=t, and a query stores nothing.
  EXPECT_TRUE(t.placements().empty());
  // A query is checked and answered like a transmission, but the count stays at the two images
  // stored before it.
  kitty_feed(t, kitty_apc("a=q,f=32,s=2,v=2,i=3", kKittyTwoByTwo));
  EXPECT_EQ(t.images().images().size(), 2u);
}

TEST(KittyGraphics, PngFromImageMagickDecodesToItsPixels) {
  test_images::ImageFolder folder;
  folder.convert({"-size", "30x17", "gradient:red-blue", folder.path("g.png")});
  const auto png = folder.read("g.png");
  const auto expected = folder.reading("g.png");
  VtTerminal t = kitty_terminal();
  const std::string bytes(png.begin(), png.end());
  EXPECT_EQ(kitty_feed(t, kitty_apc("a=T,f=100,i=5", bytes)), "\x1b_Gi=5;OK\x1b\\");
  const auto* image = stored_with_id(t, 5);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 30u);
  EXPECT_EQ(image->height, 17u);
  // Two decoders may round a channel differently, so a difference of 1 is accepted.
  EXPECT_LE(test_images::largest_difference(*image->pixels, expected.pixels), 1);
  const SharedPixels pixels = image->pixels;  // the store's list may move
  // And the same compressed, in chunks cut inside Base64 quads.
  const std::string text = base::base64_encode(kitty_zlib(bytes));
  // Only the first chunk carries the format, the compression and the id. Seven characters end
  // inside a group of four, and the later step of 101 is 4 × 25 + 1, so the cut moves on by one
  // character each time.
  std::string chunks = "\x1b_Ga=t,f=100,o=z,i=6,m=1;" + text.substr(0, 7) + "\x1b\\";
  for (std::size_t at = 7; at < text.size(); at += 101) {
    // Using >= makes a chunk that ends exactly at the text's end the last one. With > such a text
    // would finish on m=1 and the transfer would never complete.
    const bool last = at + 101 >= text.size();
    chunks += "\x1b_Gm=" + std::string(last ? "0" : "1") + ";" + text.substr(at, 101) + "\x1b\\";
  }
  // All the chunks together get one reply, under the first chunk's id.
  EXPECT_EQ(kitty_feed(t, chunks), "\x1b_Gi=6;OK\x1b\\");
  ASSERT_TRUE(stored_with_id(t, 6));
  // Both transfers carry the same PNG, so the pixels must match exactly here, with no tolerance.
  EXPECT_EQ(*stored_with_id(t, 6)->pixels, *pixels);
}

TEST(KittyGraphics, ChunkedTransferIsStoredOnceAfterItsLastChunk) {
  VtTerminal t = kitty_terminal();
  // 16 bytes become 24 characters, sent as 5, 6 and 13, so neither cut falls between groups of
  // four.
  const std::string text = base::base64_encode(kKittyTwoByTwo);
  const std::string first = "\x1b_Ga=T,f=32,s=2,v=2,i=8,m=1;" + text.substr(0, 5) + "\x1b\\";
  const std::string middle = "\x1b_Gm=1,q=2;" + text.substr(5, 6) + "\x1b\\";
  const std::string last = "\x1b_Gm=0;" + text.substr(11) + "\x1b\\";
  EXPECT_EQ(kitty_feed(t, first), "");
  // A transfer survives between feeds, and a chunk may be cut between them.
  EXPECT_EQ(kitty_feed(t, middle.substr(0, 4)), "");
  EXPECT_EQ(kitty_feed(t, middle.substr(4)), "");
  // Nothing may be stored before the last chunk, or an unfinished image could be placed.
  EXPECT_TRUE(t.images().images().empty());
  // The continuation's q=2 is not used: the first chunk's command answers.
  EXPECT_EQ(kitty_feed(t, last), "\x1b_Gi=8;OK\x1b\\");
  ASSERT_EQ(t.images().images().size(), 1u);
  // The first chunk's a=T still holds at the end: the image is placed as well as stored.
  EXPECT_EQ(t.placements().size(), 1u);

  // A chunk with another key in the middle cancels the transfer and runs
  // as a command of its own.
  VtTerminal u = kitty_terminal();
  kitty_feed(u, first);
  // The put is answered as a separate command, and it fails because the cancelled transfer never
  // stored image 8.
  EXPECT_EQ(kitty_feed(u, kitty_apc("a=p,i=8")),
            "\x1b_Gi=8;ENOENT:no image with that id or number\x1b\\");
  // This chunk has no transfer to continue and names no id, so it stores nothing and gets no
  // reply.
  EXPECT_EQ(kitty_feed(u, last), "");
  EXPECT_TRUE(u.images().images().empty());
}

TEST(KittyGraphics, ChunksPaddedEachOnTheirOwnJoinUp) {
  // Programs encode each chunk apart, '=' padding included: the padding
  // ends that chunk's text only.
  VtTerminal t = kitty_terminal();
  // The 16 bytes are split into 5, 10 and 1, which encode with one, two and two padding
  // characters. A decoder that stopped at the first padding would keep 5 bytes and report short
  // data.
  const std::string pixels = kitty_rgba(2, 2);
  const std::string chunks = "\x1b_Ga=t,f=32,s=2,v=2,i=8,m=1;" +
                             base::base64_encode(pixels.substr(0, 5)) + "\x1b\\\x1b_Gm=1;" +
                             base::base64_encode(pixels.substr(5, 10)) + "\x1b\\\x1b_Gm=0;" +
                             base::base64_encode(pixels.substr(15)) + "\x1b\\";
  EXPECT_EQ(kitty_feed(t, chunks), "\x1b_Gi=8;OK\x1b\\");
  ASSERT_EQ(t.images().images().size(), 1u);
  EXPECT_EQ(
      std::string(t.images().images()[0].pixels->begin(), t.images().images()[0].pixels->end()),
      pixels);
}

// The columns and rows are the cells the placement covers, counting cells it only partly fills.
// The final cursor is normally on the last covered row, just right of the last covered column.
struct KittyPlaceCase {
  std::string_view name;
  uint32_t width;
  uint32_t height;
  std::string control;       // besides a=T,f=32,s,v,i=1
  NormalPlacement expected;  // line and column: the cursor's, at (2, 3)
  uint16_t columns;
  uint16_t rows;
  int cursor_row;  // where the cursor ends
  int cursor_col;
};

// The line and column are the zero-based form of the position that the test moves to.
NormalPlacement kitty_drawn(uint32_t width, uint32_t height, uint16_t x = 0, uint16_t y = 0) {
  NormalPlacement n;
  n.line = 2;
  n.column = 3;
  n.x_offset = x;
  n.y_offset = y;
  // Packs both sides of a cell into one number, the width in the low 16 bits and the height above
  // it: 10 + 20 × 65536 = 1310730.
  n.cell_size = 10 | (20u << 16);
  n.width = width;
  n.height = height;
  return n;
}

// In the first row the box is 40 × 80 pixels; 100 × 50 is scaled by 0.4 to 40 × 20, and (80 - 20)
// / 2 = 30 centres it. With c=6 alone, 30 × 10 doubles to 60 × 20. X=15 is held to 9, the last
// pixel of a cell, so 9 + 10 = 19 pixels touch two columns. The source rectangle is cut at the
// image's edge: 40 - 10 = 30 wide and 40 - 30 = 10 high. A width of 100 cells leaves the cursor in
// the last column, 79.
const KittyPlaceCase kKittyPlaceCases[] = {
    {"fitted and centred in the box", 100, 50, "c=4,r=4", kitty_drawn(40, 20, 0, 30), 4, 4, 5, 7},
    {"own size", 25, 45, "", kitty_drawn(25, 45), 3, 3, 4, 6},
    {"columns only", 30, 10, "c=6", kitty_drawn(60, 20), 6, 1, 2, 9},
    {"rows only", 30, 10, "r=2", kitty_drawn(120, 40), 12, 2, 3, 15},
    {"offsets inside the first cell", 10, 20, "X=15,Y=5", kitty_drawn(10, 20, 9, 5), 2, 2, 3, 5},
    {"source rectangle", 40, 40, "x=10,y=30,w=100", kitty_drawn(30, 10), 3, 1, 2, 6},
    {"cursor kept", 25, 45, "C=1", kitty_drawn(25, 45), 3, 3, 2, 3},
    {"past the right edge", 1000, 20, "", kitty_drawn(1000, 20), 100, 1, 2, 79},
};

class KittyPlacement : public ::testing::TestWithParam<KittyPlaceCase> {};

TEST_P(KittyPlacement, DrawsAtTheCursorAndMovesIt) {
  const auto& c = GetParam();
  VtTerminal t = kitty_terminal();
  // Escape sequences count from 1, so this is row 2, column 3. Starting away from the corner shows
  // that the cursor's place is used and not the origin.
  kitty_feed(t, "\x1b[3;4H");
  const std::string control = "a=T,f=32,i=1,s=" + std::to_string(c.width) +
                              ",v=" + std::to_string(c.height) +
                              (c.control.empty() ? "" : "," + c.control);
  EXPECT_EQ(kitty_feed(t, kitty_apc(control, kitty_rgba(c.width, c.height))), "\x1b_Gi=1;OK\x1b\\");
  ASSERT_EQ(t.images().placements().size(), 1u);
  const auto& placement = t.images().placements()[0];
  // Compares the whole placement, so a field that the row isn't about must keep its expected value
  // too.
  EXPECT_EQ(std::get<NormalPlacement>(placement.kind), c.expected);
  EXPECT_EQ(placement.cell_columns, c.columns);
  EXPECT_EQ(placement.cell_rows, c.rows);
  EXPECT_EQ(t.engine().cursor().row.value, c.cursor_row);
  EXPECT_EQ(t.engine().cursor().col.value, c.cursor_col);
}

INSTANTIATE_TEST_SUITE_P(Cases, KittyPlacement, ::testing::ValuesIn(kKittyPlaceCases),
                         test_support::CaseName());

TEST(KittyGraphics, CursorMoveScrollsAtTheBottom) {
  VtTerminal t({5, 20, 0, 0}, {});  // no cell size: 10 × 20 pixels
  kitty_feed(t, "\x1b[5;1H");
  // Three rows starting at row 4 would end on row 6, but the screen ends at row 4. It scrolls by
  // 2, so the top line becomes 2 while the cursor stays in the bottom row, at column 2 after the
  // two columns.
  kitty_feed(t, kitty_apc("a=T,f=32,s=1,v=1,i=1,c=2,r=3", kitty_rgba(1, 1)));
  EXPECT_EQ(t.engine().top_line().value, 2u);
  EXPECT_EQ(t.engine().cursor().row.value, 4);
  EXPECT_EQ(t.engine().cursor().col.value, 2);
  const auto& normal = std::get<NormalPlacement>(t.images().placements()[0].kind);
  // Lines are counted from the start of the output and not from the screen's top, so scrolling
  // doesn't change them. The image now starts at screen row 4 - 2 = 2.
  EXPECT_EQ(normal.line, 4u);  // where the cursor was: the screen's last row then
}

TEST(KittyGraphics, SameImageAndPlacementIdLeaveOnePlacement) {
  VtTerminal t = kitty_terminal();
  kitty_feed(t, kitty_apc("a=t,f=32,s=2,v=2,i=4", kKittyTwoByTwo));
  // A 2 × 2 pixel image takes one cell, so each put moves the cursor one column. The puts land at
  // columns 0, 1 and 2, and the second replaces the first because both its image and its placement
  // id are the same.
  kitty_feed(t, kitty_apc("a=p,i=4,p=1") + kitty_apc("a=p,i=4,p=1") + kitty_apc("a=p,i=4,p=2"));
  ASSERT_EQ(t.images().placements().size(), 2u);
  EXPECT_EQ(t.images().placements()[0].placement_id, 1u);
  EXPECT_EQ(t.images().placements()[1].placement_id, 2u);
  // The second put moved the cursor from where the first left it.
  EXPECT_EQ(std::get<NormalPlacement>(t.images().placements()[0].kind).column, 1u);
}

TEST(KittyGraphics, NumberedImagesGetIdsOfTheirOwnAndPutsFindTheNewest) {
  VtTerminal t = kitty_terminal();
  // The terminal picks the id for an image sent by number, counting up from 0x80000001. The reply
  // names it so that the program can use it afterwards.
  EXPECT_EQ(kitty_feed(t, kitty_apc("a=t,f=32,s=2,v=2,I=7", kKittyTwoByTwo)),
            "\x1b_Gi=2147483649,I=7;OK\x1b\\");
  EXPECT_EQ(kitty_feed(t, kitty_apc("a=t,f=32,s=2,v=2,I=7", kKittyTwoByTwo)),
            "\x1b_Gi=2147483650,I=7;OK\x1b\\");
  // Both images are numbered 7. The earlier one stays stored, but the number now leads to the
  // later one.
  EXPECT_EQ(kitty_feed(t, kitty_apc("a=p,I=7")), "\x1b_Gi=2147483650,I=7;OK\x1b\\");
  ASSERT_EQ(t.images().placements().size(), 1u);
  EXPECT_EQ(t.images().placements()[0].image_id, 0x80000002u);
  // A number-only transmission that fails before storing names id 0.
  EXPECT_EQ(kitty_feed(t, kitty_apc("a=t,f=32,I=7", kKittyTwoByTwo)),
            "\x1b_Gi=0,I=7;EINVAL:RGB and RGBA need s and v\x1b\\");
}

TEST(KittyGraphics, ResendingAnIdReplacesTheImageAndItsPlacements) {
  VtTerminal t = kitty_terminal();
  kitty_feed(t, kitty_apc("a=T,f=32,s=2,v=2,i=4", kKittyTwoByTwo));
  // The key is kept before the resend. It tells this picture from its successor, which has the
  // same id.
  const uint64_t first = t.images().images()[0].key;
  kitty_feed(t, kitty_apc("a=t,f=32,s=1,v=1,i=4", kitty_rgba(1, 1)));
  ASSERT_EQ(t.images().images().size(), 1u);
  EXPECT_EQ(t.images().images()[0].width, 1u);
  // The old placement goes with the old image, and a=t makes no new one. Otherwise the new picture
  // would appear where the old one had been put.
  EXPECT_TRUE(t.placements().empty());
  // Reports the replaced image's key once it is gone, so that whoever keeps something under that
  // key can let it go.
  EXPECT_EQ(t.images().take_removed_keys(), std::vector<uint64_t>{first});
}

TEST(KittyGraphics, DeletingPlacementsKeepsTheImageUnlessUpperCase) {
  VtTerminal t = kitty_terminal();
  kitty_feed(t, kitty_apc("a=T,f=32,s=2,v=2,i=4", kKittyTwoByTwo));
  // The lower-case target removes what is shown and keeps the data, so the put that follows works
  // without sending the image again.
  kitty_feed(t, kitty_apc("a=d,d=i,i=4"));
  EXPECT_TRUE(t.placements().empty());
  EXPECT_EQ(kitty_feed(t, kitty_apc("a=p,i=4")), "\x1b_Gi=4;OK\x1b\\");
  // The upper-case target removes the new placement and then frees the image, which nothing shows
  // any longer.
  kitty_feed(t, kitty_apc("a=d,d=I,i=4"));
  EXPECT_TRUE(t.images().images().empty());
  EXPECT_EQ(kitty_feed(t, kitty_apc("a=p,i=4")),
            "\x1b_Gi=4;ENOENT:no image with that id or number\x1b\\");
}

// The placements of the delete table, named "image id/placement id":
//   1/1 at row 0, column 0, one cell, z 0;
//   2/1 at row 2, column 5, two by two cells, z 5;
//   3/1 virtual;
//   1/2 at row 4, column 0, one cell, z 5;
//   the image numbered 7 (id 0x80000001) placed as 7/0 at row 6, column 10.
std::string kitty_delete_setup() {
  // Every put here has C=1 except the virtual one, which doesn't move the cursor either, so the
  // positions come from the explicit moves alone. The last move leaves the cursor at row 2, column
  // 6: inside 2/1 but not at its corner, which the targets c and C rely on.
  const std::string cell = kitty_rgba(10, 20);
  return kitty_apc("a=t,f=32,s=10,v=20,i=1", cell) +
         kitty_apc("a=t,f=32,s=20,v=40,i=2", kitty_rgba(20, 40)) +
         kitty_apc("a=t,f=32,s=10,v=20,i=3", cell) + "\x1b[1;1H" + kitty_apc("a=p,i=1,p=1,C=1") +
         "\x1b[3;6H" + kitty_apc("a=p,i=2,p=1,z=5,C=1") + kitty_apc("a=p,i=3,p=1,U=1") +
         "\x1b[5;1H" + kitty_apc("a=p,i=1,p=2,z=5,C=1") + "\x1b[7;11H" +
         kitty_apc("a=T,f=32,s=10,v=20,I=7,C=1", cell) + "\x1b[3;7H";
}

std::string kitty_placement_names(const VtTerminal& t) {
  std::string names;
  for (const auto& p : t.images().placements()) {
    // Writes the id chosen by the terminal as the number that the program sent, which keeps the
    // tables short.
    const uint32_t id = p.image_id == 0x80000001 ? 7 : p.image_id;
    if (!names.empty()) names += ' ';
    names += std::to_string(id);
    names += '/';
    names += std::to_string(p.placement_id);
  }
  return names;
}

// The names come in the order of storing, and the tables depend on that order.
std::string kitty_image_names(const VtTerminal& t) {
  std::string names;
  for (const auto& image : t.images().images()) {
    const uint32_t id = image.id == 0x80000001 ? 7 : image.id;
    if (!names.empty()) names += ' ';
    names += std::to_string(id);
  }
  return names;
}

// Both results are what remains and not what was removed, so a row also fails when a delete takes
// too much.
struct KittyDeleteCase {
  std::string_view name;
  std::string_view control;     // besides a=d
  std::string_view placements;  // left
  std::string_view images;      // left
};

// Positions count from 1: x=7, y=4 is column 6, row 3, the far corner of 2/1. For r and R, x and y
// are the ends of a range of image ids, so x=1, y=2 takes the placements of images 1 and 2. Upper
// case frees an image only when no placement is left: Z with z=5 removes 2/1 and 1/2, yet image 1
// stays because 1/1 shows it. A keeps image 3 for its virtual placement, which a, c, p, q, x, y
// and z never touch.
const KittyDeleteCase kKittyDeleteCases[] = {
    {"default is a", "", "3/1", "1 2 3 7"},
    {"a", "d=a", "3/1", "1 2 3 7"},
    {"A frees what nothing shows", "d=A", "3/1", "3"},
    {"i", "d=i,i=1", "2/1 3/1 7/0", "1 2 3 7"},
    {"i with a placement id", "d=i,i=1,p=2", "1/1 2/1 3/1 7/0", "1 2 3 7"},
    {"i of a virtual placement", "d=i,i=3", "1/1 2/1 1/2 7/0", "1 2 3 7"},
    {"I", "d=I,i=1", "2/1 3/1 7/0", "2 3 7"},
    {"I with a placement id keeps a shown image", "d=I,i=1,p=2", "1/1 2/1 3/1 7/0", "1 2 3 7"},
    {"i of 0 names nothing", "d=I", "1/1 2/1 3/1 1/2 7/0", "1 2 3 7"},
    {"n", "d=n,I=7", "1/1 2/1 3/1 1/2", "1 2 3 7"},
    {"N", "d=N,I=7", "1/1 2/1 3/1 1/2", "1 2 3"},
    {"c at the cursor", "d=c", "1/1 3/1 1/2 7/0", "1 2 3 7"},
    {"C", "d=C", "1/1 3/1 1/2 7/0", "1 3 7"},
    {"p", "d=p,x=7,y=4", "1/1 3/1 1/2 7/0", "1 2 3 7"},
    {"p of 0 counts as 1", "d=p,x=0,y=0", "2/1 3/1 1/2 7/0", "1 2 3 7"},
    {"p off every placement", "d=p,x=9,y=3", "1/1 2/1 3/1 1/2 7/0", "1 2 3 7"},
    {"q with the z", "d=q,x=6,y=3,z=5", "1/1 3/1 1/2 7/0", "1 2 3 7"},
    {"q with another z", "d=q,x=6,y=3,z=4", "1/1 2/1 3/1 1/2 7/0", "1 2 3 7"},
    {"r", "d=r,x=1,y=2", "3/1 7/0", "1 2 3 7"},
    {"R takes virtual placements too", "d=R,x=2,y=3", "1/1 1/2 7/0", "1 7"},
    {"x", "d=x,x=1", "2/1 3/1 7/0", "1 2 3 7"},
    {"y", "d=y,y=4", "1/1 3/1 1/2 7/0", "1 2 3 7"},
    {"z", "d=z,z=5", "1/1 3/1 7/0", "1 2 3 7"},
    {"Z", "d=Z,z=5", "1/1 3/1 7/0", "1 3 7"},
    {"unknown target", "d=e", "1/1 2/1 3/1 1/2 7/0", "1 2 3 7"},
};

class KittyDelete : public ::testing::TestWithParam<KittyDeleteCase> {};

TEST_P(KittyDelete, RemovesWhatItsTargetNames) {
  const auto& c = GetParam();
  VtTerminal t = kitty_terminal();
  kitty_feed(t, kitty_delete_setup());
  // A wrong setup stops the test here, so it can't be mistaken for a wrong delete.
  ASSERT_EQ(kitty_placement_names(t), "1/1 2/1 3/1 1/2 7/0");
  const uint64_t before = t.images().generation();
  // An empty control must not leave a comma behind, as that row is about a=d with nothing after
  // it.
  const std::string control = c.control.empty() ? "a=d" : "a=d," + std::string(c.control);
  EXPECT_EQ(kitty_feed(t, kitty_apc(control)), "");
  EXPECT_EQ(kitty_placement_names(t), c.placements);
  EXPECT_EQ(kitty_image_names(t), c.images);
  // The generation has to grow exactly when placements changed. Growing without a change would
  // cause needless redrawing, and a missed change would leave a stale picture on the screen.
  EXPECT_EQ(t.images().generation() > before, c.placements != "1/1 2/1 3/1 1/2 7/0");
}

INSTANTIATE_TEST_SUITE_P(Cases, KittyDelete, ::testing::ValuesIn(kKittyDeleteCases),
                         test_support::CaseName());

TEST(KittyGraphics, DeletesOnTheAlternateScreenLeaveThePrimarysPlacements) {
  VtTerminal t = kitty_terminal();
  kitty_feed(t, kitty_delete_setup());
  kitty_feed(t, "\x1b[?1049h" + kitty_apc("a=p,i=2,p=9,C=1"));
  // The target a works on the screen in use, so it removes 2/9 and leaves the primary's placements
  // as they were.
  kitty_feed(t, kitty_apc("a=d,d=a"));
  EXPECT_EQ(kitty_placement_names(t), "1/1 2/1 3/1 1/2 7/0");
  // The target z isn't bound to one screen: besides the new 2/9, it takes 2/1 and 1/2 from the
  // primary, since they have z 5 too.
  kitty_feed(t, kitty_apc("a=p,i=2,p=9,z=5,C=1") + kitty_apc("a=d,d=z,z=5"));
  EXPECT_EQ(kitty_placement_names(t), "1/1 3/1 7/0");
}

TEST(KittyGraphics, EnteringTheAlternateScreenAgainFindsItWithoutImages) {
  VtTerminal t = kitty_terminal();
  kitty_feed(t, kitty_delete_setup());
  kitty_feed(t, "\x1b[?1049h" + kitty_apc("a=p,i=2,p=9,C=1"));
  // Placements of both screens are kept in one list, so 2/9 stands behind the primary's own.
  EXPECT_EQ(kitty_placement_names(t), "1/1 2/1 3/1 1/2 7/0 2/9");
  const uint64_t before = t.images().generation();
  // Going back and entering again drops what was placed on the alternate screen; the primary's
  // placements last through both switches.
  kitty_feed(t, "\x1b[?1049l\x1b[?1049h");
  EXPECT_EQ(kitty_placement_names(t), "1/1 2/1 3/1 1/2 7/0");
  EXPECT_GT(t.images().generation(), before);
}

TEST(KittyGraphics, ClearsRemovePlacementsButNotVirtualOnes) {
  VtTerminal t = kitty_terminal();
  kitty_feed(t, kitty_delete_setup());
  // Erasing the display removes the four placements bound to screen positions. The images
  // themselves remain and can be put again.
  kitty_feed(t, "\x1b[2J");
  EXPECT_EQ(kitty_placement_names(t), "3/1");
  EXPECT_EQ(kitty_image_names(t), "1 2 3 7");
}

TEST(KittyGraphics, VirtualPlacementIsShownByPlaceholderCells) {
  VtTerminal t = kitty_terminal();
  // 25 × 45 pixels need 3 columns of 10 and 3 rows of 20, both rounded up, which gives the virtual
  // placement its size.
  EXPECT_EQ(kitty_feed(t, kitty_apc("a=T,U=1,f=32,s=25,v=45,i=5,p=2", kitty_rgba(25, 45))),
            "\x1b_Gi=5,p=2;OK\x1b\\");
  ASSERT_EQ(t.placements().size(), 1u);
  EXPECT_EQ(std::get<VirtualPlacement>(t.placements()[0].kind), (VirtualPlacement{3, 3}));
  EXPECT_EQ(t.engine().cursor().col.value, 0);  // a virtual placement does not move the cursor
  // The program writes the cells: the image id in the foreground, the
  // placement id in the underline colour, row and column in diacritics.
  const auto diacritics = base::placeholder_diacritics();
  std::string cells = "\x1b[38;5;5m\x1b[58;5;2m";
  for (uint32_t row = 0; row < 3; ++row) {
    for (uint32_t col = 0; col < 3; ++col) {
      base::append_utf8(cells, core::kPlaceholderChar);
      base::append_utf8(cells, diacritics[row]);
      base::append_utf8(cells, diacritics[col]);
    }
    // Returns to column 0 as well as moving down, so each row of placeholders starts at the left
    // edge.
    cells += "\r\n";
  }
  kitty_feed(t, cells);
  for (std::size_t row = 0; row < 3; ++row) {
    const auto refs = core::placeholder_refs(t.snapshot().rows[row]);
    ASSERT_EQ(refs.size(), 3u) << row;
    // The third reference in a row is checked because its column, 2, differs from a default of 0;
    // the row number changes with the loop.
    EXPECT_EQ(refs[2].image_id, 5u);
    EXPECT_EQ(refs[2].placement_id, 2u);
    EXPECT_EQ(refs[2].image_row, row);
    EXPECT_EQ(refs[2].image_col, 2u);
  }
  // Virtual placements go with their cells, not with the screen.
  kitty_feed(t, "\x1b[2J");
  EXPECT_EQ(t.placements().size(), 1u);
}

TEST(KittyGraphics, ChafaOutputShowsItsImage) {
  test_images::ImageFolder folder;
  folder.convert({"-size", "64x48", "plasma:fractal", folder.path("p.png")});
  // The arguments after the script become $0 and $1. Passing the paths that way, in quotes, keeps
  // the shell from splitting or expanding them.
  test_support::ChildProcess chafa("bash", {"-c", "chafa -f kitty --size 8x4 \"$0\" > \"$1\"",
                                            folder.path("p.png"), folder.path("p.kitty")});
  ASSERT_EQ(chafa.wait_exit(), 0) << chafa.read_stderr();
  const auto bytes = folder.read("p.kitty");
  const std::string output(bytes.begin(), bytes.end());
  // Makes sure the tool really wrote kitty graphics; with other output the checks below would fail
  // for a less obvious reason.
  ASSERT_NE(output.find("\x1b_G"), std::string::npos);
  VtTerminal t = kitty_terminal();
  // chafa names no image id, so no reply comes.
  EXPECT_EQ(kitty_feed(t, output), "");
  ASSERT_EQ(t.images().images().size(), 1u);
  const auto& image = t.images().images()[0];
  EXPECT_GT(image.width, 0u);
  EXPECT_GT(image.height, 0u);
  // Whatever pixel format was sent, the store holds four bytes a pixel.
  EXPECT_EQ(image.pixels->size(), std::size_t{image.width} * image.height * 4);
  ASSERT_EQ(t.images().placements().size(), 1u);
  const auto& placement = t.images().placements()[0];
  const auto& normal = std::get<NormalPlacement>(placement.kind);
  EXPECT_EQ(normal.line, 0u);
  EXPECT_EQ(normal.column, 0u);
  // The requested 8 × 4 cells are an upper bound, since the tool may use fewer to keep the image's
  // shape.
  EXPECT_LE(placement.cell_columns, 8u);
  EXPECT_LE(placement.cell_rows, 4u);
  // The source covers the whole image, so nothing was cropped on the way.
  EXPECT_EQ(placement.source, (SourceRect{0, 0, image.width, image.height}));
}

}  // namespace
}  // namespace marlinth::vt::images
