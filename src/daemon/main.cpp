#include <cstdio>
#include <cstring>

#include "base/instance.hpp"
#include "logging/build_info.hpp"
#include "logging/crash_handler.hpp"

int main(int argc, char** argv) {
  marlinth::logging::install_crash_handler("marlinthd", marlinth::base::valid_instance_from_environment());
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("marlinthd %s\n", marlinth::logging::build_info_line().c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: marlinthd --version\n");
  return 2;
}
