// png-decode FILE RUNS: decodes the PNG file RUNS times with libpng into
// 8-bit RGBA (libpng's simplified reading) and prints the
// mean seconds of one decode (the file read once, before timing).

#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace {

bool decode_once(const std::vector<char>& file, std::vector<uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  const bool done = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: png-decode FILE RUNS\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  const int runs = std::atoi(argv[2]);
  if (file.empty() || runs <= 0) {
    std::fputs("png-decode: no file, or no runs\n", stderr);
    return 2;
  }
  std::vector<uint8_t> pixels;
  const auto start = std::chrono::steady_clock::now();
  for (int run = 0; run < runs; ++run) {
    if (!decode_once(file, pixels)) {
      std::fputs("png-decode: libpng refused the file\n", stderr);
      return 1;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  fmt::print("seconds={:.6f} bytes={}\n", elapsed.count() / runs, pixels.size());
  return 0;
}
