// marlinth-app for tests: see fake_app.hpp. "--ignore-asks" links but never
// answers a forwarded command, for the coordinator's answer timeout;
// "--script FILE" reads the commands, outputs and run decisions it answers
// with (app_script.hpp).

#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "fake_app.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/runtime_dir.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  using marlinth::testing::AskHandling;
  AskHandling asks = AskHandling::Answer;
  marlinth::testing::AppScript script;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ignore-asks") == 0) {
      asks = AskHandling::Ignore;
    } else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      auto read = marlinth::testing::read_app_script(argv[++i]);
      if (!read) {
        std::fprintf(stderr, "fake app: %s\n", read.error().c_str());
        return 2;
      }
      script = std::move(*read);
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
  return marlinth::testing::FakeApp(*endpoint, asks, std::move(script)).run();
}
