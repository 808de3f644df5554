// marlinth-app for tests: see fake_app.hpp. "--ignore-asks" links but never
// answers a forwarded command, for the coordinator's answer timeout.

#include <csignal>
#include <cstdio>
#include <cstring>

#include "fake_app.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/runtime_dir.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  using marlinth::testing::AskHandling;
  AskHandling asks = AskHandling::Answer;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ignore-asks") == 0) {
      asks = AskHandling::Ignore;
    } else {
      std::fprintf(stderr, "fake app: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  auto instance = marlinth::ipc::read_instance();
  if (!instance) return 2;
  auto endpoint = marlinth::ipc::coordinator_endpoint(*instance);
  if (!endpoint) {
    std::fprintf(stderr, "fake app: %s\n", endpoint.error().text().c_str());
    return 2;
  }
  return marlinth::testing::FakeApp(*endpoint, asks).run();
}
