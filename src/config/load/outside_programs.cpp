#include "config/load/outside_programs.hpp"

#include "config/load/loader.hpp"
#include "config/load/locations.hpp"

namespace marlinth::config {

bool outside_programs_allowed() {
  auto path = config_path();
  if (!path) return false;
  const LoadedConfig loaded =
      load_config(LoadRequest{*path, PolicySource::system(), SafeMode::Off}, nullptr);
  return loaded.config.control.outside_programs;
}

}  // namespace marlinth::config
