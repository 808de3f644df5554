// Kitty graphics control data, replies and chunk assembly.

#include "vt/images/kitty_command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <utility>

#include "base/parse_number.hpp"

namespace marlinth::vt::images {

namespace {

// Decimal, with an optional '+'; a '-' only for a signed T.
template <class T>
std::optional<T> parse_value(std::string_view text) {
  bool negative = false;
  if constexpr (std::is_signed_v<T>) {
    if (text.starts_with('-')) {
      negative = true;
      text.remove_prefix(1);
      // `parse_u64` takes a '+' itself, so "-+5" would pass as -5 without this test.
      if (text.starts_with('+')) return std::nullopt;
    }
  }
  const auto magnitude = base::parse_u64(text);
  if (!magnitude) return std::nullopt;
  if constexpr (std::is_signed_v<T>) {
    const uint64_t max = static_cast<uint64_t>(std::numeric_limits<T>::max());
    // The negative side reaches one further: for `int32_t`, 2147483648 is accepted only after a
    // '-'.
    if (*magnitude > max + (negative ? 1 : 0)) return std::nullopt;
    // Negating one less and then subtracting 1 keeps the lowest `int64_t` from overflowing on the
    // way. For "-0" the unsigned subtraction wraps, the cast gives -1, and the result is 0 again.
    if (negative) return static_cast<T>(-static_cast<int64_t>(*magnitude - 1) - 1);
    return static_cast<T>(*magnitude);
  } else {
    // Refused rather than cut down: for a `uint8_t`, 300 would otherwise become 44.
    if (*magnitude > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(*magnitude);
  }
}

using GraphicsKeySetter = bool (*)(GraphicsCommand&, std::string_view);

// The field's own type sets the accepted range, so `quiet` ends at 255 and only the signed `z`
// takes a '-'. On failure the field keeps its value and the false makes the whole command invalid.
template <auto Field>
bool set_number(GraphicsCommand& command, std::string_view value) {
  using T = std::remove_reference_t<decltype(command.*Field)>;
  const auto n = parse_value<T>(value);
  if (n) command.*Field = *n;
  return n.has_value();
}

// m, C and U: a number, true only for 1.
template <auto Field>
bool set_flag(GraphicsCommand& command, std::string_view value) {
  // Other numbers are valid and mean false, so m=2 reads like m=0; text that is no number fails
  // the command.
  const auto n = parse_value<uint32_t>(value);
  if (n) command.*Field = *n == 1;
  return n.has_value();
}

// Checks the length, not the letter: an unknown medium passes here and gets its error reply from
// `decode_graphics_payload`.
template <auto Field>
bool set_character(GraphicsCommand& command, std::string_view value) {
  if (value.size() != 1) return false;
  command.*Field = value[0];
  return true;
}

// A letter outside the list makes the command invalid, and so unanswered. The animation actions a,
// c and f are let through so that they can be refused with a reply.
bool set_action(GraphicsCommand& command, std::string_view value) {
  constexpr std::string_view kActions = "Ttpdqacf";
  return value.size() == 1 && kActions.find(value[0]) != std::string_view::npos &&
         set_character<&GraphicsCommand::action>(command, value);
}

bool set_compression(GraphicsCommand& command, std::string_view value) {
  if (value.size() != 1) return false;
  // Any other single character is accepted and means uncompressed.
  command.compressed = value[0] == 'z';
  return true;
}

// Keys read and checked but not used: S and O (u32), H, V and Q (i64), N
// (anything).
template <class T>
bool check_number(GraphicsCommand&, std::string_view value) {
  // The value is thrown away, but a malformed one still makes the command invalid.
  return parse_value<T>(value).has_value();
}
bool accept_any(GraphicsCommand&, std::string_view) {
  return true;
}

struct GraphicsKeyRow {
  char key;
  GraphicsKeySetter set;
};

// Case matters: 's' is the data width, while 'S' is only checked. A new key needs only a row here
// with a setter that returns false for a bad value.
constexpr auto kGraphicsKeys = std::to_array<GraphicsKeyRow>({
    {'a', set_action},
    {'q', set_number<&GraphicsCommand::quiet>},
    {'t', set_character<&GraphicsCommand::medium>},
    {'f', set_number<&GraphicsCommand::format>},
    {'o', set_compression},
    {'s', set_number<&GraphicsCommand::data_width>},
    {'v', set_number<&GraphicsCommand::data_height>},
    {'S', check_number<uint32_t>},
    {'O', check_number<uint32_t>},
    {'i', set_number<&GraphicsCommand::image_id>},
    {'I', set_number<&GraphicsCommand::image_number>},
    {'p', set_number<&GraphicsCommand::placement_id>},
    {'m', set_flag<&GraphicsCommand::more>},
    {'x', set_number<&GraphicsCommand::source_x>},
    {'y', set_number<&GraphicsCommand::source_y>},
    {'w', set_number<&GraphicsCommand::source_width>},
    {'h', set_number<&GraphicsCommand::source_height>},
    {'X', set_number<&GraphicsCommand::x_offset>},
    {'Y', set_number<&GraphicsCommand::y_offset>},
    {'c', set_number<&GraphicsCommand::columns>},
    {'r', set_number<&GraphicsCommand::rows>},
    {'C', set_flag<&GraphicsCommand::keep_cursor>},
    {'U', set_flag<&GraphicsCommand::virtual_placement>},
    {'z', set_number<&GraphicsCommand::z>},
    {'P', set_number<&GraphicsCommand::parent_id>},
    {'H', check_number<int64_t>},
    {'V', check_number<int64_t>},
    {'Q', check_number<int64_t>},
    {'N', accept_any},
    {'d', set_character<&GraphicsCommand::delete_target>},
});

// Keys of later versions of the protocol, ignored rather than refused.
bool ignored_key(char key) {
  return (key >= 'A' && key <= 'Z') || key == 'u';
}

bool apply_key(GraphicsCommand& command, char key, std::string_view value) {
  const auto row = std::ranges::find(kGraphicsKeys, key, &GraphicsKeyRow::key);
  // Looked up in the table first, so upper-case keys with a row, such as 'X', never count as
  // ignored.
  if (row == kGraphicsKeys.end()) return ignored_key(key);
  return row->set(command, value);
}

struct GraphicsErrorText {
  GraphicsErrorKind kind;
  std::string_view code;
  std::string_view text;  // "{}" takes the error's message
};

// Each `GraphicsErrorKind` needs a row, as `graphics_error_text` uses the row it finds without
// testing for the end. Texts without "{}" leave the message out.
constexpr auto kGraphicsErrorTexts = std::to_array<GraphicsErrorText>({
    {GraphicsErrorKind::Invalid, "EINVAL", "{}"},
    {GraphicsErrorKind::NotFound, "ENOENT", "no image with that id or number"},
    {GraphicsErrorKind::BadMedium, "EBADF", "only data sent in the escape code is taken"},
    {GraphicsErrorKind::ShortData, "ENODATA", "less data than the image's size"},
    {GraphicsErrorKind::TooLarge, "EFBIG", "larger than the terminal keeps"},
    {GraphicsErrorKind::Unsupported, "ENOTSUP", "{} not supported"},
});

}  // namespace

std::optional<GraphicsCommand> parse_graphics_command(std::string_view bytes) {
  GraphicsCommand command;
  // Only the first ';' separates; without one everything is control data and the payload is empty.
  const auto semicolon = bytes.find(';');
  std::string_view control = bytes.substr(0, semicolon);
  if (semicolon != std::string_view::npos) command.payload = bytes.substr(semicolon + 1);
  while (!control.empty()) {
    const auto comma = control.find(',');
    const std::string_view piece = control.substr(0, comma);
    control = comma == std::string_view::npos ? std::string_view{} : control.substr(comma + 1);
    // Empty pieces are harmless, so a trailing or doubled comma is accepted.
    if (piece.empty()) continue;
    if (piece.size() < 2 || piece[1] != '=') return std::nullopt;
    const char key = piece[0];
    if (!apply_key(command, key, piece.substr(2))) return std::nullopt;
    // Ignored keys count too: a chunk that carries any key besides m and q starts a new command.
    if (key != 'm' && key != 'q') command.has_other_keys = true;
  }
  return command;
}

std::string graphics_error_text(const GraphicsError& error) {
  const auto row = std::ranges::find(kGraphicsErrorTexts, error.kind, &GraphicsErrorText::kind);
  // The inner call fills the row's text: Unsupported with "animation" becomes "ENOTSUP:animation
  // not supported".
  return fmt::format("{}:{}", row->code, fmt::format(fmt::runtime(row->text), error.message));
}

std::optional<std::string> graphics_reply(const GraphicsCommand& command, uint32_t image_id,
                                          const std::optional<GraphicsError>& failure) {
  if (image_id == 0 && command.image_number == 0) return std::nullopt;
  // Success is silenced from q=1 on, a failure only from q=2.
  if (command.quiet >= (failure ? 2 : 1)) return std::nullopt;
  // The id is written even when it is 0, as when an image sent with only a number fails before it
  // gets one: "i=0,I=7".
  std::string keys = fmt::format("i={}", image_id);
  if (command.image_number != 0) keys += fmt::format(",I={}", command.image_number);
  if (command.placement_id != 0) keys += fmt::format(",p={}", command.placement_id);
  const std::string message = failure ? graphics_error_text(*failure) : "OK";
  return fmt::format("\x1b_G{};{}\x1b\\", keys, message);
}

void GraphicsData::append(std::string_view text) {
  text_size_ += text.size();
  // `append` stands first so that it runs even after bad text. `valid_` remembers a failure across
  // chunks, which the stream can't do once it is replaced below.
  valid_ = stream_.append(text, bytes_) && valid_;
  // Programs cut one Base64 text into chunks anywhere, or encode each chunk
  // apart with its own '=' padding: a '=' ends its chunk's text, and the
  // next chunk starts a text of its own.
  if (text.find('=') != std::string_view::npos) stream_ = {};
}

std::optional<std::string> GraphicsData::take() && {
  if (!valid_) return std::nullopt;
  return std::move(bytes_);
}

GraphicsTransfer::Step GraphicsTransfer::take(const GraphicsCommand& command) {
  if (first_ && !command.has_other_keys) {
    // A continuation: its own q is not used, the first chunk's command is.
    if (data_.text_size() + command.payload.size() >= kChunkedTextLimit) {
      // The sum is tested before the chunk is decoded, and reaching the limit already counts as
      // too much. The first command is moved out for the reply, then the slot is emptied so that
      // `pending` turns false.
      Overflow overflow{*std::move(first_)};
      first_.reset();
      data_ = {};
      return overflow;
    }
    data_.append(command.payload);
    if (command.more) return Kept{};
    Run run{*std::move(first_), std::exchange(data_, {})};
    // A moved-from optional still holds a value, so without the reset the next command could be
    // taken for a continuation.
    first_.reset();
    return run;
  }
  // A command with keys of its own ends any open transfer unanswered.
  first_.reset();
  data_ = {};
  // Only these actions carry image data; a put or delete with m=1 runs at once.
  const bool transmits = command.action == 'T' || command.action == 't' || command.action == 'q';
  if (command.more && transmits) {
    first_ = command;
    // The stored command outlives the parsed text that its payload views, so the view is cleared;
    // the text itself is decoded into `data_` from the argument.
    first_->payload = {};
    data_.append(command.payload);
    return Kept{};
  }
  Run run{command, {}};
  run.command.payload = {};
  run.data.append(command.payload);
  return run;
}

}  // namespace marlinth::vt::images
