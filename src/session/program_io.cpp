#include "session/program_io.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/write_all.hpp"
#include "logging/thread.hpp"

namespace marlinth::session {
namespace {

base::Status start_detached(std::string name, std::move_only_function<void()> body) {
  try {
    logging::start_thread(std::move(name), std::move(body)).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(base::os_error(error.code().value()));
  }
  return {};
}

}  // namespace

void read_program_output(ProgramSender sender, base::UniqueFd reader) {
  std::string buffer(kReadBufferBytes, '\0');
  for (;;) {
    ssize_t n = ::read(reader.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    ProgramMessage message;
    bool last = true;
    if (n > 0) {
      message = program_message::Output{buffer.substr(0, static_cast<size_t>(n)),
                                        std::chrono::steady_clock::now()};
      last = false;
    } else if (n == 0 || errno == EIO) {
      // EIO is how the primary side says the last holder of the secondary closed it.
      message = program_message::End{};
    } else {
      message = program_message::Failed{base::os_error(errno)};
    }
    if (!sender.send(std::move(message))) return;  // nobody listens any more
    if (last) return;
  }
}

void write_program_input(InputReceiver receiver, base::UniqueFd writer) {
  for (;;) {
    auto bytes = receiver.receive();
    if (!bytes) return;  // every sender is gone
    if (!base::write_all(writer.get(), *bytes)) return;
  }
}

base::Status start_program_io(ProgramSender sender, base::UniqueFd reader, InputReceiver receiver,
                              base::UniqueFd writer) {
  auto started = start_detached("pty-reader",
                                [sender = std::move(sender), reader = std::move(reader)]() mutable {
                                  read_program_output(std::move(sender), std::move(reader));
                                });
  if (!started) return started;
  return start_detached("pty-writer",
                        [receiver = std::move(receiver), writer = std::move(writer)]() mutable {
                          write_program_input(std::move(receiver), std::move(writer));
                        });
}

base::Status spawn_exit_watcher(pid_t pid, std::move_only_function<void()> on_exit) {
  return start_detached("program-exit", [pid, on_exit = std::move(on_exit)]() mutable {
    siginfo_t info{};
    // WNOWAIT leaves the status for try_wait_program; whatever the wait
    // returns (even an error), the loop is woken to look for itself.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    on_exit();
  });
}

base::Status watch_program_exit(const std::optional<ProgramHandle>& program, ProgramSender wake) {
  if (!program) {
    wake_loop(wake);
    return {};
  }
  return spawn_exit_watcher(program->pid(), [wake = std::move(wake)]() mutable {
    wake_loop(wake);
    ProgramSender dropped = std::move(wake);
  });
}

void wake_loop(ProgramSender& sender) {
  (void)sender.send(program_message::Wake{});
}

}  // namespace marlinth::session
