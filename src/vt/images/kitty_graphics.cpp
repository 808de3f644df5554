// Kitty graphics commands carried out: transmit, put, query and the refusal
// of animation; decoding of the image data.

#include "vt/images/kitty_graphics.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "vt/images/inflate.hpp"

namespace marlinth::vt::images {

namespace {

// Ids of images sent with only a number: this bit and a counter.
constexpr uint32_t kNumberIdBit = 0x80000000;

// The messages fill the "{}" of the reply's text, so this one reads "EINVAL:the data isn't
// base64". `TooLarge` and `NotFound` have fixed texts and need none.
constexpr GraphicsError kNotBase64{GraphicsErrorKind::Invalid, "the data isn't base64"};
constexpr GraphicsError kNotZlib{GraphicsErrorKind::Invalid, "the data isn't zlib-compressed"};
constexpr GraphicsError kNoSize{GraphicsErrorKind::Invalid, "RGB and RGBA need s and v"};
constexpr GraphicsError kNotPng{GraphicsErrorKind::Invalid, "the data isn't a PNG image"};
constexpr GraphicsError kUnknownFormat{GraphicsErrorKind::Invalid, "unknown format"};
constexpr GraphicsError kBothIds{GraphicsErrorKind::Invalid, "both i and I given"};
constexpr GraphicsError kGraphicsTooLarge{GraphicsErrorKind::TooLarge, {}};
constexpr GraphicsError kGraphicsNotFound{GraphicsErrorKind::NotFound, {}};

// What a command came to: the image id its reply names, and the failure.
struct GraphicsResult {
  // Stays 0 when no id applies; `graphics_reply` then answers only if the command gave a number.
  uint32_t image_id = 0;
  std::optional<GraphicsError> failure;
  std::optional<CursorMove> move;
};

// Raw RGB (3 bytes a pixel) or RGBA (4) data of data_width × data_height.
[[nodiscard]] std::expected<RgbaImage, GraphicsError> decode_raw(const GraphicsCommand& command,
                                                                 const std::string& bytes,
                                                                 PixelsWanted wanted) {
  const uint32_t width = command.data_width;
  const uint32_t height = command.data_height;
  // Raw data doesn't carry its own dimensions, so the command must give both.
  if (width == 0 || height == 0) return std::unexpected(kNoSize);
  if (width > kMaxImageSide || height > kMaxImageSide) return std::unexpected(kGraphicsTooLarge);
  const uint64_t pixels = uint64_t{width} * height;
  const uint64_t size = command.format == 24 ? 3 : 4;
  // Too little data is refused, surplus bytes are ignored: 2 × 2 pixels of RGB need 4 * 3 = 12
  // bytes.
  if (bytes.size() < pixels * size)
    return std::unexpected(GraphicsError{GraphicsErrorKind::ShortData, {}});
  RgbaImage image{width, height, {}};
  // A query ends here with the size alone, before pixel memory is allocated.
  if (wanted == PixelsWanted::No) return image;
  // Measured as stored, four bytes a pixel, because RGB data grows by a third when alpha is added.
  if (pixels * 4 > kImageStoreLimit) return std::unexpected(kGraphicsTooLarge);
  const auto* from = reinterpret_cast<const uint8_t*>(bytes.data());
  if (size == 4) {
    image.pixels.assign(from, from + pixels * 4);
    return image;
  }
  image.pixels.resize(pixels * 4);
  uint8_t* to = image.pixels.data();
  for (uint64_t i = 0; i < pixels; ++i, from += 3, to += 4) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
    to[3] = 0xFF;
  }
  return image;
}

// The id for an image sent with only a number: the next of the counter's
// ids that no stored image has.
uint32_t next_number_id(const ImageStore& store, KittyGraphics& state) {
  // The counter moves on before each try, so from 0 the first candidate is 0x80000001. A program
  // may have picked such an id itself, hence the search through the store.
  for (;;) {
    const uint32_t id = kNumberIdBit | ++state.number_ids;
    if (std::ranges::none_of(store.images(), [&](const StoredImage& i) { return i.id == id; }))
      return id;
  }
}

GraphicsResult transmit_graphics_image(ImageStore& store, KittyGraphics& state,
                                       const GraphicsCommand& command, GraphicsData data,
                                       const GraphicsContext& context) {
  GraphicsResult result{command.image_id, {}, {}};
  if (command.image_id != 0 && command.image_number != 0) return {command.image_id, kBothIds, {}};
  // Decoding comes before any change to the store, so bad data leaves an older image with the same
  // id in place.
  auto image = decode_graphics_payload(command, std::move(data), PixelsWanted::Yes);
  if (!image) return {command.image_id, image.error(), {}};
  const uint32_t id = command.image_number != 0 ? next_number_id(store, state) : command.image_id;
  if (id != 0) {
    // An image sent again under its id replaces the old one and its placements.
    std::vector<uint64_t> replaced;
    // The keys are gathered first, so the list isn't changed while the loop walks it. Images with
    // id 0 skip this and don't replace one another.
    for (const auto& stored : store.images())
      if (stored.id == id) replaced.push_back(stored.key);
    if (!replaced.empty()) store.remove_images(replaced);
  }
  auto pixels = std::make_shared<const std::vector<uint8_t>>(std::move(image->pixels));
  const uint64_t key =
      store.add_image(std::move(pixels), image->width, image->height, id, command.image_number);
  // For an image sent by number this is the id just made, which the program learns from the reply.
  result.image_id = id;
  // 't' only stores the image; 'T' goes on to place it.
  if (command.action == 't') return result;
  auto placed = place_graphics_image(store, command, key, context);
  if (!placed) {
    // Nothing here takes the stored image back when placing fails, so the reply carries the error
    // together with the image's id.
    result.failure = placed.error();
  } else {
    result.move = *placed;
  }
  return result;
}

GraphicsResult put_graphics_image(ImageStore& store, const GraphicsCommand& command,
                                  const GraphicsContext& context) {
  const StoredImage* image = nullptr;
  const auto& images = store.images();
  // A number takes precedence over an id here, whereas transmitting with both is an error.
  if (command.image_number != 0) {
    // The newest image with the number.
    const auto it = std::ranges::find(images.rbegin(), images.rend(), command.image_number,
                                      &StoredImage::number);
    if (it != images.rend()) image = &*it;
  } else if (command.image_id != 0) {
    const auto it = std::ranges::find(images, command.image_id, &StoredImage::id);
    if (it != images.end()) image = &*it;
  }
  // Also reached when the command gives neither id nor number; the reply is then dropped, as
  // nothing names an image.
  if (!image) return {command.image_id, kGraphicsNotFound, {}};
  // A put by number answers with the id of the image it found.
  const uint32_t id = command.image_number != 0 ? image->id : command.image_id;
  auto placed = place_graphics_image(store, command, image->key, context);
  if (!placed) return {id, placed.error(), {}};
  return {id, {}, *placed};
}

GraphicsResult run_graphics_command(ImageStore& store, KittyGraphics& state,
                                    const GraphicsCommand& command, GraphicsData data,
                                    const GraphicsContext& context) {
  switch (command.action) {
    case 'T':
    case 't':
      return transmit_graphics_image(store, state, command, std::move(data), context);
    case 'p':
      return put_graphics_image(store, command, context);
    case 'q': {
      // A query goes through the same decoding as a transmission, but the result is dropped and
      // the store stays as it was.
      auto image = decode_graphics_payload(command, std::move(data), PixelsWanted::No);
      if (!image) return {command.image_id, image.error(), {}};
      return {command.image_id, {}, {}};
    }
    case 'd':
      delete_graphics(store, command, context);
      return {};
    // `set_action` admits no letters beyond these, so the default needs no case for unknown ones.
    default:  // a, c and f
      return {command.image_id, GraphicsError{GraphicsErrorKind::Unsupported, "animation"}, {}};
  }
}

}  // namespace

std::expected<RgbaImage, GraphicsError> decode_graphics_payload(const GraphicsCommand& command,
                                                                GraphicsData data,
                                                                PixelsWanted wanted) {
  // Tested before the data, as the payload of another medium needn't be image data at all.
  if (command.medium != 'd')
    return std::unexpected(GraphicsError{GraphicsErrorKind::BadMedium, {}});
  auto bytes = std::move(data).take();
  if (!bytes) return std::unexpected(kNotBase64);
  // Inflated before the format is looked at, so compression works for PNG data as well as raw
  // pixels.
  if (command.compressed) {
    auto inflated = inflate_limited(*bytes, kImageStoreLimit);
    if (!inflated) {
      // The two ways to fail get different replies: EFBIG for output past the limit, EINVAL for a
      // damaged stream.
      return std::unexpected(inflated.error() == InflateError::TooLarge ? kGraphicsTooLarge
                                                                        : kNotZlib);
    }
    bytes = std::move(*inflated);
  }
  switch (command.format) {
    case 24:
    case 32:
      return decode_raw(command, *bytes, wanted);
    case 100: {
      const auto* from = reinterpret_cast<const uint8_t*>(bytes->data());
      // The PNG gives its own size, so s and v aren't read. `wanted` isn't passed on either: a
      // query decodes the whole image.
      auto image = detail::decode_png(std::span(from, bytes->size()), kImageStoreLimit);
      if (!image) return std::unexpected(kNotPng);
      return *std::move(image);
    }
    default:
      return std::unexpected(kUnknownFormat);
  }
}

// Takes one command from parsing through chunk assembly to its reply. The parsed command views
// `bytes`, so the text must stay valid for the whole call.
GraphicsOutcome handle_graphics_command(ImageStore& store, KittyGraphics& state,
                                        std::string_view bytes, const GraphicsContext& context) {
  const auto command = parse_graphics_command(bytes);
  // Returns before the transfer sees the command, so an invalid one doesn't end an open transfer.
  if (!command) return {};
  auto step = state.transfer.take(*command);
  if (auto* overflow = std::get_if<GraphicsTransfer::Overflow>(&step))
    return {graphics_reply(overflow->first, overflow->first.image_id, kGraphicsTooLarge), {}};
  auto* ready = std::get_if<GraphicsTransfer::Run>(&step);
  // A kept chunk is answered only once its transfer has ended.
  if (!ready) return {};
  const GraphicsResult result =
      run_graphics_command(store, state, ready->command, std::move(ready->data), context);
  // Deletes get no reply, whether or not they matched anything.
  if (ready->command.action == 'd') return {};
  // After a chunked transfer this is the first chunk's command, so its id, number and `quiet`
  // decide the reply.
  return {graphics_reply(ready->command, result.image_id, result.failure), result.move};
}

}  // namespace marlinth::vt::images
