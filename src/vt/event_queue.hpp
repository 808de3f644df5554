#pragma once
// The queue between the engine's listener and the terminal object: the
// listener only appends, draining swaps the whole list out, so no other lock
// is ever taken while this one is held.

#include <mutex>
#include <vector>

#include "vt/engine/events.hpp"

namespace marlinth::vt::detail {

class EventQueue final : public engine::Listener {
 public:
  void on_event(engine::Event event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<engine::Event> take() {
    std::vector<engine::Event> out;
    std::lock_guard lock(mutex_);
    out.swap(events_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<engine::Event> events_;
};

}  // namespace marlinth::vt::detail
