#include "session/latency_events.hpp"

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "base/unique_fd.hpp"
#include "base/write_all.hpp"

namespace marlinth::session {

namespace {

std::atomic<uint64_t> keys_read{0};
std::atomic<uint64_t> keys_handled{0};

// The open event file, or an invalid descriptor when events are off.
struct EventFile {
  EventFile() {
    if (auto path = latency_log_base())
      fd = base::UniqueFd(open_latency_file(*path + ".session.events"));
  }
  base::UniqueFd fd;
  std::mutex mutex;  // one line is written whole before the next
};

// Never destroyed: threads may record events until the process ends.
EventFile& event_file() {
  static EventFile* file = new EventFile;
  return *file;
}

uint64_t epoch_us() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  return us < 0 ? 0 : static_cast<uint64_t>(us);
}

}  // namespace

std::optional<std::string> latency_log_base() {
  const char* value = std::getenv(std::string(kLatencyLogVariable).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

int open_latency_file(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void record_latency_event(std::string_view name, uint64_t value) {
  EventFile& file = event_file();
  if (!file.fd) return;
  const std::string line = fmt::format("{} {} {}\n", epoch_us(), name, value);
  std::lock_guard lock(file.mutex);
  (void)base::write_all(file.fd.get(), line);  // a lost line is only a lost measurement
}

uint64_t next_key_read() {
  return keys_read.fetch_add(1, std::memory_order_relaxed);
}

uint64_t next_key_handled() {
  return keys_handled.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace marlinth::session
