// Command output through the image-file receiver, cut into offers at places
// the input chooses, as the terminal offers it while it watches. Checks: no
// crash or sanitizer report; the text given back and the files as written
// join up to exactly the input; each file is its written bytes, or those
// with the CRs of CR LF pairs taken out; nothing held past the limit.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

#include "vt/images/image_file_receiver.hpp"

using namespace marlinth::vt::images;

namespace {

// Offer sizes from a small generator the input seeds: runs of 1 to 2^k
// bytes, k from the seed, so a file is cut inside every structure.
class OfferSizes {
 public:
  OfferSizes(uint8_t a, uint8_t b) : state_((uint32_t{a} << 8 | b) | 1), top_((a % 12) + 1) {}
  std::size_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return 1 + state_ % (std::size_t{1} << top_);
  }

 private:
  uint32_t state_;
  unsigned top_;
};

void append(std::vector<uint8_t>& to, std::span<const uint8_t> bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// The written bytes with each CR LF turned into LF.
std::vector<uint8_t> unwrapped(std::span<const uint8_t> written) {
  std::vector<uint8_t> out;
  for (const uint8_t b : written) {
    if (b == '\n' && !out.empty() && out.back() == '\r') {
      out.back() = '\n';
    } else {
      out.push_back(b);
    }
  }
  return out;
}

void check_file(const receiver::Complete& complete) {
  const auto file = complete.file();
  if (!sniffed_kind(sniff_image(file))) std::abort();
  if (!complete.unwrapped.empty() &&
      unwrapped(complete.written_file()) != std::vector<uint8_t>(file.begin(), file.end()))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  OfferSizes sizes(data[0], data[1]);
  const std::span<const uint8_t> input(data + 2, size - 2);
  ImageFileReceiver receiver;
  const ImageFileReceiver::Clock::time_point now{};
  std::vector<uint8_t> joined;
  bool watching = true;
  std::size_t at = 0;
  while (at < input.size()) {
    const std::size_t take = std::min(sizes.next(), input.size() - at);
    std::vector<uint8_t> offered(input.begin() + static_cast<std::ptrdiff_t>(at),
                                 input.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
    std::span<const uint8_t> rest = offered;
    while (!rest.empty()) {
      if (!watching && !receiver.holding()) {
        append(joined, rest);
        break;
      }
      auto outcome = receiver.offer(rest, now);
      if (std::holds_alternative<receiver::Pass>(outcome)) {
        watching = false;
        append(joined, rest);
        break;
      }
      if (const auto* prefix = std::get_if<receiver::PassPrefix>(&outcome)) {
        if (prefix->length == 0 || prefix->length > rest.size()) std::abort();
        append(joined, rest.first(prefix->length));
        rest = rest.subspan(prefix->length);
        continue;
      }
      if (const auto* given_up = std::get_if<receiver::GiveUp>(&outcome)) {
        if (given_up->bytes.size() > kMaxHeldFileBytes + offered.size()) std::abort();
        watching = false;
        append(joined, given_up->bytes);
        break;
      }
      if (const auto* complete = std::get_if<receiver::Complete>(&outcome)) {
        check_file(*complete);
        append(joined, complete->written_file());
        offered.assign(complete->rest().begin(), complete->rest().end());
        rest = offered;
        continue;
      }
      break;  // held
    }
  }
  append(joined, receiver.give_up());
  if (joined.size() != input.size() || !std::equal(joined.begin(), joined.end(), input.begin()))
    std::abort();
  return 0;
}
