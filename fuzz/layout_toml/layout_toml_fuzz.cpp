// Any text through both state-file readers: no crash, a refusal can be
// displayed, and whatever reads as a layout (or remote panes) writes and
// reads again to the same records. NaN equals nothing, so records holding
// one are held to the same written text instead.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/layout/layout_toml.hpp"

namespace {

using namespace marlinth;

template <typename Write, typename Read>
void round_trip(std::string_view text, Write write, Read read) {
  auto records = read(text);
  if (!records) {
    (void)records.error().display();
    return;
  }
  // Everything the reader gives fits TOML, since it came from TOML.
  auto written = write(*records);
  if (!written) std::abort();
  auto again = read(*written);
  if (!again) std::abort();
  auto rewritten = write(*again);
  if (!rewritten || *rewritten != *written) std::abort();
  if (written->find("nan") == std::string::npos && !(*again == *records)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip(
      text, [](const ipc::layout::Workspace& w) { return daemon::layout_to_toml(w); },
      [](std::string_view t) { return daemon::layout_from_toml(t); });
  round_trip(
      text,
      [](const std::vector<ipc::layout::RemotePane>& p) { return daemon::remote_panes_to_toml(p); },
      [](std::string_view t) { return daemon::remote_panes_from_toml(t); });
  return 0;
}
