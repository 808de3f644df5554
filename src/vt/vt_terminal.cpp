/*
 * Joins a terminal engine to the palette, options and input encoders around it. The engine holds
 * the modes, colour overrides and cursor; keys, mouse events and pastes are encoded by the modes
 * in force at the moment of the call. A colour is looked up in two layers, an override in the
 * engine first and the configured palette after it. Later changes of settings go into
 * engine_options_, which is then handed to the engine as a whole. Replies are returned as strings,
 * not written anywhere here.
 */
#include "vt/vt_terminal.hpp"

#include <algorithm>

#include "vt/event_queue.hpp"
#include "vt/input_encoding.hpp"

namespace marlinth::vt {

namespace {

// VT220-class with sixel, ANSI colour and clipboard access: what programs
// test for before using those features.
constexpr std::string_view kDeviceAttributes = "\x1b[?62;4;22;52c";

// A colour's darkness as the colour-scheme reports judge it.
bool is_dark(core::Rgb c) {
  // The weights add up to 1000, so the limit is half of 255 * 1000: a grey of 127 gives 127000 and
  // is dark, one of 128 gives 128000 and is not.
  return 299 * c.r + 587 * c.g + 114 * c.b < 127500;
}

engine::CursorShape default_shape(uint8_t shape) {
  switch (shape) {
    case 1:
      return engine::CursorShape::Underline;
    case 2:
      return engine::CursorShape::Beam;
    default:
      return engine::CursorShape::Block;
  }
}

engine::Rgb to_engine(core::Rgb c) {
  return {c.r, c.g, c.b};
}

// The dim variant of a colour: each channel times 0.66, truncated.
engine::Rgb dimmed(core::Rgb c) {
  // The product is an int, so it doesn't wrap at 8 bits: 255 * 66 / 100 gives 168.
  auto dim = [](uint8_t v) { return static_cast<uint8_t>(std::min(255, v * 66 / 100)); };
  return {dim(c.r), dim(c.g), dim(c.b)};
}

}  // namespace

VtTerminal::VtTerminal(base::TermSize size, TerminalOptions options)
    : events_(std::make_unique<detail::EventQueue>()),
      scanner_(options.decrqcra ? ChecksumQueries::Answered : ChecksumQueries::Ignored),
      palette_(std::move(options.palette)),
      size_(size),
      grapheme_forced_(options.grapheme_clustering) {
  engine_options_.scrollback = static_cast<std::size_t>(options.scrollback);
  engine_options_.kitty_keyboard = options.kitty_keyboard;
  engine_options_.default_cursor = {default_shape(options.cursor_shape), false};
  engine_options_.primary_device_attributes = kDeviceAttributes;
  engine_options_.win32_input = options.win32_input;
  // The engine gets at least one row and one column, so a size of 0 by 80 becomes 1 by 80, while
  // size_ keeps what was passed. It also gets a plain pointer to the event queue, which stays good
  // when the VtTerminal is moved because the queue lives on the heap.
  engine_ = std::make_unique<engine::Terminal>(engine::RowCount{std::max<int>(size.rows, 1)},
                                               engine::ColumnCount{std::max<int>(size.cols, 1)},
                                               engine_options_, events_.get());
  if (grapheme_forced_) {
    engine_->set_grapheme_mode(engine::GraphemeMode::Set);
    engine_->set_grapheme_clustering(true);
  }
}

VtTerminal::~VtTerminal() = default;
VtTerminal::VtTerminal(VtTerminal&&) noexcept = default;
VtTerminal& VtTerminal::operator=(VtTerminal&&) noexcept = default;

std::optional<ImagePixels> VtTerminal::image_pixels(uint64_t key) const {
  const images::StoredImage* image = images_.find(key);
  if (!image) return std::nullopt;
  return ImagePixels{image->width, image->height, image->pixels};
}

// Passes all options at once, so a caller changes only its own fields in engine_options_ first and
// the others keep their values.
void VtTerminal::apply_engine_options() {
  engine_->set_options(engine_options_);
}

std::string VtTerminal::key(const KeyEvent& event) const {
  const uint32_t m = engine_->modes();
  KeyModes modes;
  modes.app_cursor = m & engine::mode::kAppCursor;
  modes.app_keypad = m & engine::mode::kAppKeypad;
  modes.newline = m & engine::mode::kLineFeedNewLine;
  modes.win32_input_on = m & engine::mode::kWin32Input;
  // The kitty flags and the modify-other-keys state are not bits of modes() and are asked for
  // separately.
  modes.kitty_flags = engine_->kitty_keyboard_flags();
  modes.modify_other_keys = engine_->modify_other_keys();
  return encode_key(event, modes);
}

std::string VtTerminal::mouse_report(const MouseEvent& event) const {
  const uint32_t m = engine_->modes();
  MouseModes modes;
  modes.clicks = m & engine::mode::kMouseClick;
  modes.drag = m & engine::mode::kMouseDrag;
  modes.motion = m & engine::mode::kMouseMotion;
  modes.sgr = m & engine::mode::kSgrMouse;
  modes.utf8 = m & engine::mode::kUtf8Mouse;
  return encode_mouse(event, modes);
}

std::string VtTerminal::paste(std::string_view text) const {
  const bool on = engine_->modes() & engine::mode::kBracketedPaste;
  return paste_text(text, on ? BracketedPaste::On : BracketedPaste::Off);
}

engine::Rgb VtTerminal::slot_color(uint16_t slot) const {
  if (const auto over = engine_->color_override(slot)) return *over;
  const auto indexed = [&](std::size_t i) {
    // A palette with fewer than 256 indexed colours answers with the foreground for the rest.
    return i < palette_.indexed.size() ? palette_.indexed[i] : palette_.foreground;
  };
  if (slot < 256) return to_engine(indexed(slot));
  switch (slot) {
    case engine::slot::kForeground:
      return to_engine(palette_.foreground);
    case engine::slot::kBackground:
      return to_engine(palette_.background);
    case engine::slot::kCursor:
      return to_engine(palette_.cursor);
    case engine::slot::kBrightForeground:
      return to_engine(palette_.bright_foreground.value_or(palette_.foreground));
    case engine::slot::kDimForeground:
      return palette_.dim_foreground ? to_engine(*palette_.dim_foreground)
                                     : dimmed(palette_.foreground);
    default:
      // The slots left are the dim ones, counted from kDimBase: kDimBase + 1 is indexed colour 1,
      // dimmed. An offset past the palette's end gives the dimmed foreground.
      return dimmed(indexed(static_cast<std::size_t>(slot - engine::slot::kDimBase)));
  }
}

core::Palette VtTerminal::palette() const {
  core::Palette out = palette_;
  const auto over = [&](uint16_t slot) -> std::optional<core::Rgb> {
    const auto c = engine_->color_override(slot);
    if (!c) return std::nullopt;
    return core::Rgb{c->r, c->g, c->b};
  };
  // Stops at the end of the configured list, so an override for an index the palette lacks is left
  // out instead of written past the end.
  for (uint16_t i = 0; i < 256 && i < out.indexed.size(); ++i) {
    if (const auto c = over(i)) out.indexed[i] = *c;
  }
  if (const auto c = over(engine::slot::kForeground)) out.foreground = *c;
  if (const auto c = over(engine::slot::kBackground)) out.background = *c;
  if (const auto c = over(engine::slot::kCursor)) out.cursor = *c;
  // The bright and dim foregrounds are optional and stay empty without an override, which leaves
  // the choice of a fallback to the reader, as slot_color makes its own.
  if (const auto c = over(engine::slot::kBrightForeground)) out.bright_foreground = c;
  if (const auto c = over(engine::slot::kDimForeground)) out.dim_foreground = c;
  return out;
}

std::string VtTerminal::set_appearance(const core::Palette& palette, uint8_t cursor_shape,
                                       std::optional<uint64_t> scrollback) {
  // Has to be read before palette_ is replaced, or the old and new darkness would always agree and
  // no report would be made.
  const bool was_dark = is_dark(palette_.background);
  palette_ = palette;
  const bool dark = is_dark(palette_.background);
  std::string reply;
  // Only a change between dark and light is reported, and only while the mode is on; going from
  // one dark background to another returns an empty string.
  if ((engine_->modes() & engine::mode::kColorSchemeReports) && dark != was_dark) {
    reply = dark ? "\x1b[?997;1n" : "\x1b[?997;2n";
  }
  engine_options_.default_cursor.shape = default_shape(cursor_shape);
  if (scrollback) engine_options_.scrollback = static_cast<std::size_t>(*scrollback);
  apply_engine_options();
  return reply;
}

void VtTerminal::set_cursor_setting(bool blinking) {
  engine_options_.default_cursor.blinking = blinking;
  apply_engine_options();
}

std::optional<std::string> VtTerminal::answer_clipboard(uint32_t id, std::string_view text) {
  const auto it = std::ranges::find(clipboard_reads_, id, &ClipboardRead::id);
  if (it == clipboard_reads_.end()) return std::nullopt;
  // The answer is moved out and its entry erased before it is called, so each request is answered
  // once and a second call with the same id finds nothing.
  auto answer = std::move(it->answer);
  clipboard_reads_.erase(it);
  return answer(text);
}

void VtTerminal::expect_echoed_queries(uint32_t count) {
  scanner_.expect_echoed_queries(count, Clock::now());
}

std::optional<VtTerminal::Clock::time_point> VtTerminal::tick_deadline() const {
  return engine_->synchronized_update_deadline();
}

uint64_t VtTerminal::cursor_line() const {
  return line_of(engine_->cursor());
}

uint64_t VtTerminal::line_of(const engine::CursorPosition& cursor) const {
  return engine_->top_line().value + static_cast<uint64_t>(std::max(cursor.row.value, 0));
}

}  // namespace marlinth::vt
