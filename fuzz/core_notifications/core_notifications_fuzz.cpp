// Notification payloads from a program, fed in sequence so that partial OSC 99
// notifications pile up: the pending list must stay bounded and every notice
// clean. The first byte picks the OSC number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "core/notifications.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr uint16_t kOscs[] = {9, 99, 777};
  const uint16_t osc = kOscs[data[0] % 3];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<core::PendingNotice> pending;
  // Lines are separate sequences of one program.
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view payload = input.substr(start, end - start);
    start = end + 1;
    if (osc == 9) (void)core::parse_conemu_progress(payload);
    (void)core::notification_query_reply(osc, payload);
    if (auto n = core::parse_notification(pending, osc, payload)) {
      if (n->title.empty() && n->body.empty()) std::abort();
      if (!base::is_valid_utf8(n->title) || !base::is_valid_utf8(n->body)) std::abort();
    }
    if (pending.size() > core::kMaxPendingNotices) std::abort();
    for (const auto& p : pending) {
      if (p.title.size() > core::kMaxPendingText || p.body.size() > core::kMaxPendingText) {
        std::abort();
      }
    }
  }
  return 0;
}
