#pragma once
// What the session client measures or shows, each on one connected client:
//
// - throughput: types a command line, and times from sending it until the
//   client's own screen shows an end marker;
// - latency: types single characters into a program that echoes them (`cat`,
//   or a shell's prompt) and times each from sending the key until an update
//   shows the character where the cursor was;
// - image: types a command line that shows an image, and times from sending
//   it until the client has all the image's pixels and its placement;
// - screen: waits until the screen shows a text (or for the first update)
//   and gives the screen's text;
// - kept: what the host keeps of the session's past, its scrollback and its
//   replay ring, as a soak watches them fill.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "screen_client.hpp"

namespace marlinth::bench {

struct Throughput {
  std::chrono::nanoseconds elapsed{0};
  uint64_t updates = 0;
};

// `ready`: a text to wait for before typing (a prompt), if any.
base::Result<Throughput> measure_throughput(ScreenClient& client,
                                            const std::optional<std::string>& ready,
                                            const std::string& line, const std::string& marker,
                                            Clock::time_point deadline);

struct LatencyFigures {
  size_t keys = 0;
  std::chrono::nanoseconds p50{0};
  std::chrono::nanoseconds p99{0};
  std::chrono::nanoseconds mean{0};
  std::chrono::nanoseconds max{0};
};

base::Result<LatencyFigures> measure_key_latency(ScreenClient& client,
                                                 const std::optional<std::string>& ready,
                                                 size_t keys, Clock::time_point deadline);

// `ready` as for throughput.
base::Result<std::chrono::nanoseconds> measure_image(ScreenClient& client,
                                                     const std::optional<std::string>& ready,
                                                     const std::string& line,
                                                     Clock::time_point deadline);

base::Result<std::string> screen_text_when(ScreenClient& client,
                                           const std::optional<std::string>& until,
                                           Clock::time_point deadline);

struct KeptPast {
  uint32_t history = 0;  // scrollback lines
  core::ReplayInfo replay;
};

base::Result<KeptPast> kept_past(ScreenClient& client, Clock::time_point deadline);

}  // namespace marlinth::bench
