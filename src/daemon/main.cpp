#include <cstdio>
#include <cstring>

#include "logging/build_info.hpp"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("marlinthd %s\n", marlinth::logging::build_info_line().c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: marlinthd --version\n");
  return 2;
}
