// The terminal's side of image files in command output: which output is
// offered to the receiver, what each answer means for the feed, and how a
// whole file is shown at the cursor.
//
// The watch starts at a command's output-start mark and ends at the first
// output that is no image file, so only what a command writes first, or
// right after a file, is ever held.

#include <algorithm>
#include <cmath>

#include "vt/images/image_scale.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

namespace {

// Screen rows an image in output leaves free: the prompt after the command
// and its own line stay in view below it.
constexpr uint32_t kRowsLeftBelowImage = 2;

// The drawn size of an image in output: fitted into `area`, never enlarged,
// each side at least 1 pixel.
images::PixelSize fit_into(images::PixelSize image, images::PixelSize area) {
  const double width = std::max<uint32_t>(image.width, 1);
  const double height = std::max<uint32_t>(image.height, 1);
  const double scale = std::min({area.width / width, area.height / height, 1.0});
  const auto side = [&](double length) {
    return static_cast<uint32_t>(std::max(std::round(scale * length), 1.0));
  };
  return {side(width), side(height)};
}

}  // namespace

void VtTerminal::set_image_files(bool on) {
  image_files_ = on;
  if (!on) watching_files_ = false;
}

std::optional<VtTerminal::Clock::time_point> VtTerminal::image_file_deadline() const {
  const auto last = file_receiver_.last_data();
  if (!last) return std::nullopt;
  return *last + images::kHeldFileTimeout;
}

void VtTerminal::image_file_timeout(FeedOutput& out, std::size_t mark_limit) {
  watching_files_ = false;
  auto held = file_receiver_.give_up();
  // Nothing else waits while a file is held: holding took every byte
  // offered, released ones included.
  if (!held.empty()) released_ = Released{std::move(held), 0};
  feed_until_marks({}, out, mark_limit);
}

void VtTerminal::follow_mark_for_files(const core::Mark& mark) {
  if (const auto* prompt = std::get_if<core::mark::Prompt>(&mark)) {
    if (std::holds_alternative<core::prompt_kind::OutputStart>(prompt->kind)) {
      watching_files_ = image_files_ && !engine_->alternate_screen();
      return;
    }
  }
  if (std::holds_alternative<core::mark::ProgramStatus>(mark)) return;
  watching_files_ = false;
}

VtTerminal::InterceptStep VtTerminal::intercept(std::span<const uint8_t> bytes, FeedOutput& out) {
  const auto step = [&](std::span<const uint8_t> some) {
    std::size_t consumed = 0;
    feed_step(some, out, consumed);
    return consumed;
  };
  if (!watching_files_ && !file_receiver_.holding()) return {step(bytes), {}};
  auto outcome = file_receiver_.offer(bytes, Clock::now());
  if (std::holds_alternative<images::receiver::Pass>(outcome)) {
    watching_files_ = false;
    return {step(bytes), {}};
  }
  if (const auto* prefix = std::get_if<images::receiver::PassPrefix>(&outcome)) {
    std::size_t fed = 0;
    while (fed < prefix->length) fed += step(bytes.subspan(fed, prefix->length - fed));
    if (engine_->alternate_screen()) watching_files_ = false;
    return {fed, {}};
  }
  if (auto* given_up = std::get_if<images::receiver::GiveUp>(&outcome)) {
    watching_files_ = false;
    return {bytes.size(), Released{std::move(given_up->bytes), 0}};
  }
  if (auto* complete = std::get_if<images::receiver::Complete>(&outcome))
    return {bytes.size(), show_output_file(std::move(*complete))};
  return {bytes.size(), {}};  // held
}

std::optional<VtTerminal::Released> VtTerminal::show_output_file(images::receiver::Complete file) {
  auto image = images::decode_image_file(file.file(), images::kImageStoreLimit);
  if (!image) {
    // Shown as the bytes the program wrote, CRs and all.
    watching_files_ = false;
    return Released{std::move(file.held), 0};
  }
  file.unwrapped = {};  // the file's bytes go before any scaled copy is made
  const images::CellSize cell = images::known_cell_size({size_.cell_width, size_.cell_height});
  const uint32_t rows = static_cast<uint32_t>(std::max(engine_->rows().value, 1));
  const images::PixelSize area{
      static_cast<uint32_t>(std::max(engine_->cols().value, 1)) * cell.width,
      std::max<uint32_t>(rows - std::min(rows, kRowsLeftBelowImage), 1) * cell.height};
  const images::PixelSize drawn = fit_into({image->width, image->height}, area);
  if (drawn != images::PixelSize{image->width, image->height})
    image = images::scale_rgba(*image, drawn.width, drawn.height);
  place_image(image->width, image->height, image->pixels, CursorPolicy::Below);
  if (file.rest().empty()) return std::nullopt;
  return Released{std::move(file.held), file.written_size};
}

}  // namespace marlinth::vt
