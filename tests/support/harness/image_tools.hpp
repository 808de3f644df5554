#pragma once
// Image fixtures made and read by real programs: a bash script run in a
// folder (ImageMagick's `convert`, img2sixel, chafa), and ImageMagick's
// reading of an image file as 8-bit RGBA, to compare our decoders with.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace marlinth::test_support {

// Runs `script` with bash in `folder`: nothing when it succeeded, else the
// script and what it wrote to standard error.
std::optional<std::string> run_bash_in(const std::filesystem::path& folder,
                                       const std::string& script);

struct RgbaReading {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string pixels;  // 4 bytes a pixel, rows top to bottom
};

// ImageMagick's reading of `file` in `folder`. Its sixel reader leaves the
// raw writers all black, so the image goes through MIFF first.
std::optional<RgbaReading> imagemagick_rgba(const std::filesystem::path& folder,
                                            const std::string& file);

}  // namespace marlinth::test_support
