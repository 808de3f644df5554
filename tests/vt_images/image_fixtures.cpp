/*
 * Makes test images by running ImageMagick in a temporary folder that lasts as long as its owning
 * object, and reads files back as bytes. A reading runs the converter twice, for raw RGBA and for
 * the size as text, then loads both results.
 */
#include "vt_images/image_fixtures.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "child_process.hpp"
#include "image_magick.hpp"

namespace marlinth::vt::images::test_images {

ImageFolder::ImageFolder() {
  char pattern[] = "/tmp/mrn-images-XXXXXX";
  if (!::mkdtemp(pattern)) ADD_FAILURE() << "mkdtemp failed";
  root_ = pattern;
}

ImageFolder::~ImageFolder() {
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void ImageFolder::convert(const std::vector<std::string>& args) const {
  test_support::ChildProcess magick(test_support::convert_program(), args);
  const std::string errors = magick.read_stderr();
  // A failed assertion returns from this function only; the caller carries on.
  ASSERT_EQ(magick.wait_exit(), 0) << "convert failed: " << errors;
}

std::vector<uint8_t> ImageFolder::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ImageFolder::Reading ImageFolder::reading(const std::string& name) const {
  const std::string raw = name + ".rgba";
  const std::string size = name + ".size";
  convert({path(name), "-depth", "8", "rgba:" + path(raw)});
  convert({path(name), "-format", "%w %h", "info:" + path(size)});
  Reading r;
  std::ifstream(path(size)) >> r.width >> r.height;
  r.pixels = read(raw);
  return r;
}

int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Two bytes differ by 255 at most, so 256 cannot be mistaken for a real difference.
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

}  // namespace marlinth::vt::images::test_images
