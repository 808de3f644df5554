#pragma once
// Image files for the image tests, made by ImageMagick in a private folder:
// the real encoders' output, and ImageMagick's own reading of each file as
// 8-bit RGBA to compare a decoder with.

#include <cstdint>
#include <string>
#include <vector>

namespace marlinth::vt::images::test_images {

class ImageFolder {
 public:
  ImageFolder();
  ~ImageFolder();
  ImageFolder(const ImageFolder&) = delete;
  ImageFolder& operator=(const ImageFolder&) = delete;

  // Runs ImageMagick's convert with `args` (files named by `path`); fails
  // the test on an error.
  void convert(const std::vector<std::string>& args) const;
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  std::vector<uint8_t> read(const std::string& name) const;
  // ImageMagick's reading of a file: its width, height and RGBA bytes.
  struct Reading {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
  };
  Reading reading(const std::string& name) const;

 private:
  std::string root_;
};

// The largest difference between two equally long byte strings (256 when
// the lengths differ).
int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace marlinth::vt::images::test_images
