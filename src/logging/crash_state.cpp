#include "logging/crash_state.hpp"

#include <utility>

namespace marlinth::logging {
namespace {

std::atomic<const ReportHeader*> header_slot{nullptr};
std::atomic<int64_t> panic_time{0};

}  // namespace

bool set_report_header(std::string text, std::string crash_name) {
  // Never freed: the signal handler may read it until the very end.
  auto* header = new ReportHeader{std::move(text), std::move(crash_name)};
  const ReportHeader* expected = nullptr;
  if (header_slot.compare_exchange_strong(expected, header, std::memory_order_acq_rel)) return true;
  delete header;
  return false;
}

const ReportHeader* report_header() {
  return header_slot.load(std::memory_order_acquire);
}

std::atomic<int64_t>& last_panic_time() {
  return panic_time;
}

}  // namespace marlinth::logging
