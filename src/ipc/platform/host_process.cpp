#include "ipc/platform/host_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ipc/platform/peer.hpp"
#include "ipc/platform/spawn.hpp"

namespace marlinth::ipc {
namespace {

// Called through syscall(2): the C library's declaration lacks C linkage in
// some versions.
int signal_process(int process, int signal_number) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, process, signal_number, nullptr, 0));
}

// A command line is a few hundred bytes; this bounds what a hostile one costs.
constexpr size_t kCommandLineLimit = 64 * 1024;

std::vector<std::string> command_line(pid_t pid) {
  const std::string path = fmt::format("/proc/{}/cmdline", pid);
  base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return {};
  std::string text;
  char buffer[4096];
  while (text.size() < kCommandLineLimit) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  std::vector<std::string> args;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\0', start), text.size());
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

bool serves(pid_t pid, SessionId id) {
  const auto exe = exe_name(pid);
  if (!exe || is_own_program(*exe) != "marlinth-session") return false;
  const std::vector<std::string> args = command_line(pid);
  if (args.size() < 2 || args[1] != "serve") return false;
  const std::string wanted = format_session_id(id);
  for (size_t i = 2; i + 1 < args.size(); ++i) {
    if (args[i] == "--") return false;
    if (args[i] == "--id") return args[i + 1] == wanted;
  }
  return false;
}

}  // namespace

std::optional<SessionHostProcess> SessionHostProcess::behind(const Connection& connection,
                                                             SessionId id) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(connection.reader.fd(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      credentials.pid <= 0 || credentials.uid != ::geteuid()) {
    return std::nullopt;
  }
  // The descriptor first, then the look at /proc: what was looked at is then
  // the process the descriptor holds, or that one has ended and the signal
  // reaches nobody.
  base::UniqueFd process = open_process_descriptor(credentials.pid);
  if (!process || !serves(credentials.pid, id)) return std::nullopt;
  return SessionHostProcess(credentials.pid, std::move(process));
}

bool SessionHostProcess::running() const {
  // A process descriptor becomes readable when its process ends.
  pollfd entry{process_.get(), POLLIN, 0};
  while (true) {
    const int ready = ::poll(&entry, 1, 0);
    if (ready >= 0) return ready == 0;
    if (errno != EINTR) return false;
  }
}

bool SessionHostProcess::signal(int signal_number) const {
  return signal_process(process_.get(), signal_number) == 0;
}

}  // namespace marlinth::ipc
