/*
 * Picks the discovery for the platform the caller names, not the one it runs on; only the Windows
 * branch looks for Clink.
 */
#include "shells/discovery.hpp"

#include "shells/clink.hpp"

namespace marlinth::shells {

Discovery discover_shells(const ShellSystem& system, ShellPlatform platform) {
  Discovery out;
  if (platform == ShellPlatform::Windows) {
    out.discovered = discover_shells_windows(system);
    out.clink = detect_clink(system);
  } else {
    out.discovered = discover_shells_unix(system, platform);
  }
  return out;
}

}  // namespace marlinth::shells
