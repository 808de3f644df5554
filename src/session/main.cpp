#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/descriptor_limit.hpp"
#include "base/instance.hpp"
#include "ipc/frame_bytes.hpp"
#include "logging/build_info.hpp"
#include "logging/crash_handler.hpp"
#include "logging/log_setup.hpp"
#include "logging/stop_signals.hpp"
#include "session/bind_endpoint.hpp"
#include "session/command_line.hpp"
#include "session/demo.hpp"
#include "session/dump.hpp"
#include "session/serve_command.hpp"
#include "session/serve_options.hpp"

namespace {

using marlinth::base::Error;
using marlinth::base::Status;
namespace session = marlinth::session;

[[nodiscard]] Status dispatch(std::span<const std::string_view> args) {
  if (args.empty())
    return std::unexpected(Error(fmt::format("no command given\n\n{}", session::kUsageText)));
  std::string_view command = args.front();
  auto rest = args.subspan(1);
  if (command == "--version") {
    std::fputs(fmt::format("marlinth-session {}\n", marlinth::logging::build_info_line()).c_str(),
               stdout);
    return {};
  }
  if (command == "-h" || command == "--help") {
    std::fwrite(session::kUsageText.data(), 1, session::kUsageText.size(), stdout);
    return {};
  }
  if (command == "serve") {
    // Taken by a thread of the serve loop's, so a stop ends the session in
    // order; blocked before the program's threads start, so all inherit it.
    marlinth::logging::block_stop_signals();
    return session::run_serve(rest, stdout);
  }
  if (command == "dump") {
    auto parsed = session::parse_dump_args(rest);
    if (!parsed) return std::unexpected(parsed.error());
    return session::run_dump(*parsed, session::host_setting(), stdout);
  }
  if (command == "demo") return std::unexpected(session::run_demo());
  return std::unexpected(
      Error(fmt::format("unknown command {}\n\n{}", command, session::kUsageText)));
}

}  // namespace

int main(int argc, char** argv) {
  auto instance = marlinth::base::valid_instance_from_environment();
  marlinth::logging::install_crash_handler("session", instance);
  // A write to a closed connection must fail with an error, not end us.
  std::signal(SIGPIPE, SIG_IGN);
  marlinth::ipc::map_large_heap_blocks();
  marlinth::base::raise_descriptor_limit();
  marlinth::logging::setup_logging("session", instance);
  marlinth::logging::logger("marlinth::startup")->debug("session host running");

  std::vector<std::string_view> args(argv + 1, argv + argc);
  Status status = dispatch(args);
  int code = 0;
  if (!status) {
    std::fputs(status.error().report().c_str(), stderr);
    code = 1;
  }
  // The serve loops of tmux panes may still run: their endpoints go now.
  session::release_all_endpoints();
  // The pty threads may still block in reads: end without waiting for them.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}
