#pragma once
// A state the application saves through the coordinator (its layout, its
// remote panes) together with whether its file holds it.
//
// A save equal to the stored value is skipped only when the stored value is
// also on disk: a save whose file write failed stays in memory (so reads
// return it) but is written again by the next save, even an identical one,
// instead of being taken as done.

#include <filesystem>
#include <functional>
#include <optional>

#include "base/error.hpp"

namespace marlinth::daemon {

// Writes the whole state to its file.
template <typename T>
using WriteState = std::function<base::Status(const std::filesystem::path&, const T&)>;

template <typename T>
struct StoredState {
  T value{};
  bool on_disk = true;  // what was read at start-up is what the file holds
};

// Stores `next` and writes it when it differs from what is on disk. Without a
// path (or a writer) the state lives in memory only and the save succeeds.
template <typename T, typename Equal>
[[nodiscard]] base::Status save_state(StoredState<T>& stored, T next, Equal equal,
                                      const std::optional<std::filesystem::path>& path,
                                      const WriteState<T>& write) {
  if (stored.on_disk && equal(stored.value, next)) return {};
  stored.value = std::move(next);
  if (!path || !write) {
    stored.on_disk = true;
    return {};
  }
  auto written = write(*path, stored.value);
  stored.on_disk = written.has_value();
  return written;
}

}  // namespace marlinth::daemon
