// ask-projects CURRENT [FOLDER...]: sends the running coordinator (the one
// MARLINTH_INSTANCE and the runtime folder name) one ListProjects with the
// current folder and the listed folders, and prints how many projects came
// back. Exit status 1 when anything fails.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ipc/client.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"

using namespace marlinth;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: ask-projects CURRENT [FOLDER...]\n", stderr);
    return 1;
  }
  auto instance = ipc::read_instance();
  auto endpoint =
      instance ? ipc::coordinator_endpoint(*instance) : std::unexpected(instance.error());
  if (!endpoint) {
    std::fprintf(stderr, "ask-projects: %s\n", endpoint.error().text().c_str());
    return 1;
  }
  auto client = ipc::Client::open(*endpoint, "marlinth-cli");
  if (!client) {
    std::fprintf(stderr, "ask-projects: %s\n", client.error().text().c_str());
    return 1;
  }
  ipc::request::ListProjects request{argv[1], std::vector<std::string>(argv + 2, argv + argc)};
  if (!client->send(ipc::CoordinatorRequest(request))) return 1;
  auto reply = client->receive<ipc::CoordinatorReply>(std::chrono::seconds(120));
  if (!reply || !std::holds_alternative<ipc::reply::Projects>(*reply)) {
    std::fputs("ask-projects: no project list came back\n", stderr);
    return 1;
  }
  std::printf("%zu\n", std::get<ipc::reply::Projects>(*reply).projects.size());
  return 0;
}
