// The kitty image flood: 200 images of 4 MiB of RGBA each (1024 × 1024),
// sent as programs send them (Base64 in chunks of 4096 characters, m=1 ...
// m=0) into a terminal object in 4096-byte reads. The store keeps at most
// kImageStoreLimit bytes of pixels, evicting the oldest; the figure is the
// peak resident memory the flood adds, against that limit.
// Goal: at most 1.1 times the store limit.
//
// usage: bench_kitty_flood [IMAGES]

#include <fmt/format.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "vt/vt_terminal.hpp"

namespace {

using marlinth::vt::FeedOutput;
using marlinth::vt::VtTerminal;
using marlinth::vt::images::kImageStoreLimit;

constexpr uint32_t kSide = 1024;  // 4 MiB of RGBA
constexpr std::size_t kChunkText = 4096;
constexpr std::size_t kRead = 4096;
constexpr double kGoal = 1.1;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
uint64_t status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
  }
  return 0;
}

// Starts the peak over again from the current resident size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Pixels that differ from image to image and do not compress.
void fill_pixels(std::string& pixels, uint32_t image) {
  uint32_t state = 0x9E3779B9u * (image + 1);
  for (char& byte : pixels) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
}

// The image's commands into `apc`, reusing its buffer.
void image_commands(const std::string& text, uint32_t image, std::string& apc) {
  apc.clear();
  for (std::size_t at = 0; at < text.size(); at += kChunkText) {
    const bool first = at == 0;
    const bool last = at + kChunkText >= text.size();
    apc += first
               ? fmt::format("\x1b_Ga=T,f=32,s={},v={},i={},q=2,C=1,m=1;", kSide, kSide, image + 1)
               : std::string(last ? "\x1b_Gm=0;" : "\x1b_Gm=1;");
    apc.append(text, at, kChunkText);
    apc += "\x1b\\";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t images = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 200;
  VtTerminal terminal({50, 200, 10, 20}, {});
  std::string pixels(std::size_t{kSide} * kSide * 4, '\0');
  std::string text;
  std::string apc;
  // The generator's own buffers reach their full size before the baseline.
  fill_pixels(pixels, 0);
  text = marlinth::base::base64_encode(pixels);
  image_commands(text, 0, apc);
  apc.reserve(apc.size() * 2);
  FeedOutput out;
  reset_peak();
  const uint64_t baseline = status_bytes("VmRSS");
  for (uint32_t i = 0; i < images; ++i) {
    fill_pixels(pixels, i);
    text.clear();
    marlinth::base::base64_append(text, pixels);
    image_commands(text, i, apc);
    for (std::size_t at = 0; at < apc.size(); at += kRead) {
      terminal.feed(std::string_view(apc).substr(at, kRead), out);
    }
    out = {};
  }
  const uint64_t peak = status_bytes("VmHWM");
  const double growth = static_cast<double>(peak - baseline);
  const double ratio = growth / static_cast<double>(kImageStoreLimit);
  fmt::print("kitty flood: {} images of {} MiB, {} kept ({} MiB of pixels)\n", images,
             kSide * kSide * 4 >> 20, terminal.images().images().size(),
             terminal.images().total_bytes() >> 20);
  fmt::print("peak RSS growth: {:.1f} MiB = {:.3f} x the store limit of {} MiB (goal <= {})\n",
             growth / (1 << 20), ratio, kImageStoreLimit >> 20, kGoal);
  return ratio <= kGoal ? 0 : 1;
}
