// The image-file receiver on its own: ImageMagick's files, written as they
// are or through a pty's LF to CR LF translation, with text around them and
// cut into offers every way; damaged, truncated and overlong files come
// back as the bytes they were. Whatever happens, the text and the files as
// written join up to exactly the bytes offered.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "vt/images/image_file_receiver.hpp"
#include "vt_images/image_fixtures.hpp"

namespace marlinth::vt::images {
namespace {

using Bytes = std::vector<uint8_t>;

// Values above 0x7F keep their bits even where char is signed. A literal passed here ends at its
// first NUL unless the view is given a length.
Bytes bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// What a pty with ONLCR makes of the bytes.
Bytes through_pty(const Bytes& bytes) {
  // A CR already before the LF is kept, so CR LF becomes CR CR LF; the 8-byte PNG signature, with
  // its two LFs, grows to 10 bytes.
  Bytes out;
  for (const uint8_t b : bytes) {
    if (b == '\n') out.push_back('\r');
    out.push_back(b);
  }
  return out;
}

// The output as a terminal sees it after the receiver: text and files in
// order, and everything as written.
struct ReceivedOutput {
  struct Piece {
    bool file = false;
    Bytes bytes;
    friend bool operator==(const Piece&, const Piece&) = default;
  };
  std::vector<Piece> pieces;
  // The bytes as they arrived, a pty's CRs included; comparing this with the input shows that
  // nothing was lost, doubled or moved.
  Bytes written;

  void text(std::span<const uint8_t> bytes) {
    // An empty span must not add a piece or split one, since the tests count pieces.
    if (bytes.empty()) return;
    if (pieces.empty() || pieces.back().file) pieces.push_back({false, {}});
    pieces.back().bytes.insert(pieces.back().bytes.end(), bytes.begin(), bytes.end());
    written.insert(written.end(), bytes.begin(), bytes.end());
  }
  // A file gets a piece of its own, even right behind another. Its two forms go different ways:
  // the restored file to pieces, the bytes as they came to written.
  void file(const receiver::Complete& complete) {
    pieces.push_back({true, Bytes(complete.file().begin(), complete.file().end())});
    written.insert(written.end(), complete.written_file().begin(), complete.written_file().end());
  }
};

ReceivedOutput::Piece text_piece(const Bytes& bytes) {
  return {false, bytes};
}
ReceivedOutput::Piece file_piece(const Bytes& bytes) {
  return {true, bytes};
}

// Offers `input` in pieces of `offer_size` bytes as the terminal does while
// it watches a command's output: the watch ends on `Pass` and `GiveUp`, the
// bytes after a file are offered again, and at the end a held file is
// given up as the timeout would.
ReceivedOutput receive_in_offers(const Bytes& input, std::size_t offer_size) {
  ImageFileReceiver receiver;
  ReceivedOutput out;
  // PassPrefix, Complete and a hold leave this set, so a file can still be found after a colour or
  // another file.
  bool watching = true;
  const ImageFileReceiver::Clock::time_point now{};
  // With the largest size the first offer is the whole input, because the min below caps it, and
  // adding the size to 0 ends the loop without overflow.
  for (std::size_t at = 0; at < input.size(); at += offer_size) {
    Bytes offered(
        input.begin() + static_cast<std::ptrdiff_t>(at),
        input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), at + offer_size)));
    std::span<const uint8_t> rest = offered;
    while (!rest.empty()) {
      // Once the watch has ended, bytes go straight to text, but not while the receiver holds
      // earlier ones that must come out first.
      if (!watching && !receiver.holding()) {
        out.text(rest);
        break;
      }
      auto outcome = receiver.offer(rest, now);
      if (std::holds_alternative<receiver::Pass>(outcome)) {
        watching = false;
        out.text(rest);
        break;
      }
      if (const auto* prefix = std::get_if<receiver::PassPrefix>(&outcome)) {
        // A zero length would leave rest as it is and offer the same bytes again; one past the end
        // would make the span calls below undefined.
        EXPECT_GT(prefix->length, 0u);
        EXPECT_LE(prefix->length, rest.size());
        out.text(rest.first(prefix->length));
        rest = rest.subspan(prefix->length);
        continue;
      }
      if (const auto* given_up = std::get_if<receiver::GiveUp>(&outcome)) {
        watching = false;
        // These are the held bytes and the current offer together, so adding rest as well would
        // double it.
        out.text(given_up->bytes);
        break;
      }
      if (const auto* complete = std::get_if<receiver::Complete>(&outcome)) {
        out.file(*complete);
        // What follows the file becomes the new offer, so a second file right behind is found. The
        // span is set again because assign changes the vector it points into.
        offered.assign(complete->rest().begin(), complete->rest().end());
        rest = offered;
        continue;
      }
      break;  // held
    }
  }
  // Brings out a file whose end never came, as in the truncated cases.
  out.text(receiver.give_up());
  return out;
}

// Ways of cutting output into offers.
constexpr std::size_t kOfferSizes[] = {std::numeric_limits<std::size_t>::max(), 1, 2, 7, 61, 4096};

// The sample files are made once for the suite and kept in memory. Tests share them, so a test
// that damages one works on a copy.
class ImageFileReceiving : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test_images::ImageFolder;
    const std::string source = folder_->path("source.png");
    folder_->convert({"-size", "31x17", "-seed", "5", "plasma:", source});
    const std::pair<const char*, std::vector<std::string>> made[] = {
        {"PNG32:rgba.png", {}},
        {"PNG8:grey.png", {"-colorspace", "Gray"}},
        {"PNG8:palette.png", {"-colors", "16"}},
        {"PNG64:deep.png", {"-depth", "16"}},
        {"PNG32:interlaced.png", {"-interlace", "PNG"}},
        {"baseline.jpg", {"-quality", "90"}},
        {"progressive.jpg", {"-interlace", "JPEG"}},
        {"still.gif", {"-colors", "32"}},
    };
    for (const auto& [output, options] : made) {
      std::vector<std::string> args{source};
      args.insert(args.end(), options.begin(), options.end());
      // PNG32:rgba.png gives rgba.png. Without a colon find returns npos, and npos + 1 wraps to 0,
      // so still.gif is taken whole.
      const std::string name = std::string(output).substr(std::string(output).find(':') + 1);
      args.push_back(std::string(output).find(':') == std::string::npos
                         ? folder_->path(name)
                         : std::string(output).substr(0, std::string(output).find(':') + 1) +
                               folder_->path(name));
      folder_->convert(args);
      files_[name] = folder_->read(name);
    }
    folder_->convert({"-size", "20x10", "xc:red", "xc:blue", "-loop", "0", folder_->path("a.gif")});
    files_["animated.gif"] = folder_->read("a.gif");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // A name that was not made throws here, where the map's index operator would quietly add an
  // empty file.
  static const Bytes& file(const std::string& name) { return files_.at(name); }

  static test_images::ImageFolder* folder_;
  static std::map<std::string, Bytes> files_;
};

test_images::ImageFolder* ImageFileReceiving::folder_ = nullptr;
std::map<std::string, Bytes> ImageFileReceiving::files_;

TEST(ImageSniffing, SignaturesAndTheirBeginnings) {
  // Maybe is for input that matches a signature as far as it goes, the empty input included. GIF8
  // may still become GIF87a or GIF89a, while GIF88a fails at its fifth byte.
  const std::pair<std::string_view, Sniffed> cases[] = {
      {"\x89PNG\r\n\x1a\n", Sniffed::Png},
      {"\x89PNG\r\n\x1a\nmore", Sniffed::Png},
      {"GIF87a", Sniffed::Gif},
      {"GIF89a;", Sniffed::Gif},
      {"\xff\xd8\xff", Sniffed::Jpeg},
      {"\x89PNG\r", Sniffed::Maybe},
      {"GIF8", Sniffed::Maybe},
      {"\xff", Sniffed::Maybe},
      {"", Sniffed::Maybe},
      {"GIF88a", Sniffed::NotImage},
      {"\x89PNG\n", Sniffed::NotImage},
      {"\xff\xd8\xfe", Sniffed::NotImage},
      {"hello", Sniffed::NotImage},
  };
  for (const auto& [text, sniffed] : cases) {
    EXPECT_EQ(sniff_image(bytes_of(text)), sniffed) << text;
  }
}

TEST_F(ImageFileReceiving, EveryFormatIsFoundWhateverTheOffers) {
  for (const auto& [name, bytes] : files_) {
    for (const bool pty : {false, true}) {
      // Translated on its own, which gives the same bytes as translating the whole output, since
      // each LF is handled alone. Its LF checks that CRs are taken out of the file only: the text
      // must keep its CR LF.
      const Bytes after = pty ? through_pty(bytes_of("$ \n")) : bytes_of("$ \n");
      const Bytes input = joined({pty ? through_pty(bytes) : bytes, after});
      for (const std::size_t size : kOfferSizes) {
        SCOPED_TRACE(name + (pty ? " through a pty" : "") + ", offers of " + std::to_string(size));
        const auto out = receive_in_offers(input, size);
        ASSERT_EQ(out.pieces.size(), 2u);
        EXPECT_EQ(out.pieces[0], file_piece(bytes));
        EXPECT_EQ(out.pieces[1], text_piece(after));
        EXPECT_EQ(out.written, input);
      }
    }
  }
}

TEST_F(ImageFileReceiving, WhatIsNoImageFileComesBackAsItWas) {
  const Bytes& png = file("rgba.png");
  const Bytes& gif = file("still.gif");
  const Bytes& jpeg = file("baseline.jpg");
  Bytes not_ihdr = png;
  // The signature takes 8 bytes and the chunk's length 4, so the type starts at offset 12.
  not_ihdr[12] = 'X';  // the first chunk's type
  Bytes bad_block = gif;
  bad_block[bad_block.size() - 1] = 0x3A;  // the trailer
  Bytes bad_segment = jpeg;
  bad_segment[2] = 0x00;  // the first marker's FF
  // The truncated files are good up to the cut, so no byte shows them to be bad; the give_up at
  // the end brings them back.
  const std::pair<const char*, Bytes> cases[] = {
      {"text", bytes_of("hello\nworld\n")},
      {"a word like a signature", bytes_of("GIF is a format\n")},
      {"coloured text", bytes_of("\x1b[31mred\x1b[0m\n")},
      {"a first chunk other than IHDR", not_ihdr},
      {"a bad GIF block", joined({bad_block, bytes_of("!\n")})},
      {"a bad JPEG segment", bad_segment},
      {"a lone CR", bytes_of("\r")},
      {"a truncated PNG", Bytes(png.begin(), png.begin() + 100)},
      {"a truncated JPEG", Bytes(jpeg.begin(), jpeg.end() - 2)},
      {"a truncated GIF", Bytes(gif.begin(), gif.end() - 1)},
  };
  for (const auto& [name, input] : cases) {
    for (const std::size_t size : kOfferSizes) {
      SCOPED_TRACE(std::string(name) + ", offers of " + std::to_string(size));
      const auto out = receive_in_offers(input, size);
      ASSERT_EQ(out.pieces.size(), 1u);
      EXPECT_EQ(out.pieces[0], text_piece(input));
    }
  }
}

TEST_F(ImageFileReceiving, FilesBetweenTextAndBackToBack) {
  const Bytes& gif = file("still.gif");
  const Bytes& animated = file("animated.gif");
  const Bytes colour = bytes_of("\x1b[1m");
  const Bytes prompt = bytes_of("\x1b]133;D;0\x07$ ");
  struct Case {
    const char* name;
    Bytes input;
    std::vector<ReceivedOutput::Piece> pieces;
  };
  const Case cases[] = {
      {"two GIFs", joined({gif, animated}), {file_piece(gif), file_piece(animated)}},
      {"a colour, then a file",
       joined({colour, gif, prompt}),
       {text_piece(colour), file_piece(gif), text_piece(prompt)}},
      {"a file, then text",
       joined({animated, bytes_of("done\n")}),
       {file_piece(animated), text_piece(bytes_of("done\n"))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Offered whole only, because an offer ending inside the colour sequence would end the watch,
    // as the last part shows.
    const auto out = receive_in_offers(c.input, std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(out.pieces, c.pieces);
    EXPECT_EQ(out.written, c.input);
  }
  // Cut inside the escape sequence, the watch ends there: all of it is text.
  const auto cut = receive_in_offers(joined({colour, gif}), 2);
  ASSERT_EQ(cut.pieces.size(), 1u);
  EXPECT_FALSE(cut.pieces[0].file);
}

// A PNG's beginning, with a text chunk that goes on past what is offered.
Bytes png_with_open_chunk(const Bytes& png) {
  // 8 bytes of signature and 25 of IHDR: length 4, type 4, data 13, checksum 4.
  Bytes start(png.begin(), png.begin() + 33);  // signature and IHDR
  // The view's length is given because the literal holds NULs. The chunk declares 0x1000, or 4096,
  // bytes of data and none of them are here, so the receiver has to wait.
  const Bytes chunk = bytes_of(std::string_view("\0\0\x10\0tEXt", 8));
  start.insert(start.end(), chunk.begin(), chunk.end());
  return start;
}

TEST_F(ImageFileReceiving, InlineFileIntroducerInHeldOutputGivesUpAtOnce) {
  const Bytes start = png_with_open_chunk(file("rgba.png"));
  const std::string introducer = "\x1b]1337;";
  // Cut after each of its bytes: the introducer is seen when its last byte
  // comes, however many of the others the earlier offer held.
  for (std::size_t cut = 0; cut < introducer.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut));
    ImageFileReceiver receiver;
    const ImageFileReceiver::Clock::time_point now{};
    // The x is one byte of chunk data, so the introducer starts inside the chunk the receiver is
    // still waiting for.
    const Bytes first = joined({start, bytes_of("x"), bytes_of(introducer.substr(0, cut))});
    const Bytes second = bytes_of(introducer.substr(cut) + "File=inline=1:QQ==\x07");
    ASSERT_TRUE(std::holds_alternative<receiver::Hold>(receiver.offer(first, now)));
    auto outcome = receiver.offer(second, now);
    const auto* given_up = std::get_if<receiver::GiveUp>(&outcome);
    ASSERT_TRUE(given_up);
    EXPECT_EQ(given_up->bytes, joined({first, second}));
    EXPECT_FALSE(receiver.holding());
  }
}

TEST_F(ImageFileReceiving, HeldBytesStopAtTheLimitAndRememberTheLastOffer) {
  ImageFileReceiver receiver;
  const ImageFileReceiver::Clock::time_point start{};
  const Bytes head = png_with_open_chunk(file("rgba.png"));
  ASSERT_TRUE(std::holds_alternative<receiver::Hold>(receiver.offer(head, start)));
  EXPECT_EQ(receiver.last_data(), start);
  // A chunk declaring 2 GiB: the file cannot end before the limit.
  Bytes huge = head;
  // The top byte of the big-endian length, which becomes 0x7F001000.
  huge[33] = 0x7F;
  // Empties the receiver, so the next offer starts a file of its own instead of continuing the
  // open chunk.
  receiver.give_up();
  ASSERT_TRUE(std::holds_alternative<receiver::Hold>(receiver.offer(huge, start)));
  // Plain filler without an ESC, so the inline-file introducer cannot end the hold early.
  const Bytes megabyte(1 << 20, 'z');
  std::size_t held = huge.size();
  ReceiverOutcome outcome = receiver::Hold{};
  auto now = start;
  while (std::holds_alternative<receiver::Hold>(outcome)) {
    now += std::chrono::milliseconds(1);
    outcome = receiver.offer(megabyte, now);
    held += megabyte.size();
    // Also stops the loop if the receiver goes on holding past the limit: the offer that crosses
    // it is the last one allowed.
    ASSERT_LE(held, kMaxHeldFileBytes + megabyte.size());
    if (std::holds_alternative<receiver::Hold>(outcome)) {
      EXPECT_EQ(receiver.last_data(), now);
    }
  }
  const auto* given_up = std::get_if<receiver::GiveUp>(&outcome);
  ASSERT_TRUE(given_up);
  EXPECT_GT(given_up->bytes.size(), kMaxHeldFileBytes);
  EXPECT_EQ(given_up->bytes.size(), held);
  EXPECT_FALSE(receiver.last_data());
}

TEST_F(ImageFileReceiving, LeadingEscapeSequencesPassOneAtATime) {
  // PassPrefix counts the whole sequence from ESC to its final byte: the first colour is 7 bytes,
  // and the title is 10 with BEL or 11 with ESC and a backslash. A sequence that is cut off or
  // broken by a control byte gives Pass, not Hold, which ends the watch.
  const std::pair<std::string_view, ReceiverOutcome> cases[] = {
      {"\x1b[1;31mtext", receiver::PassPrefix{7}},
      {"\x1b]0;title\x07text", receiver::PassPrefix{10}},
      {"\x1b]0;title\x1b\\text", receiver::PassPrefix{11}},
      {"\x1b(Btext", receiver::PassPrefix{3}},
      {"\x1b=", receiver::PassPrefix{2}},
      {"\x1b", receiver::Pass{}},
      {"\x1b[1;3", receiver::Pass{}},
      {"\x1b[1\x01m", receiver::Pass{}},
      {"\x1b]0;a title without its end", receiver::Pass{}},
  };
  for (const auto& [text, expected] : cases) {
    ImageFileReceiver receiver;
    EXPECT_EQ(receiver.offer(bytes_of(text), {}), expected) << text.substr(1);
  }
  // A sequence ending past the window is not looked for.
  ImageFileReceiver receiver;
  // Five bytes longer than the window, with the BEL last, so the sequence's end lies outside it.
  const std::string osc = "\x1b]2;" + std::string(kLeadingSequenceWindow, 'x') + "\x07";
  EXPECT_EQ(receiver.offer(bytes_of(osc), {}), ReceiverOutcome(receiver::Pass{}));
}

}  // namespace
}  // namespace marlinth::vt::images
