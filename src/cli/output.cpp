/*
 * Writes straight to the file descriptors and leaves with `_exit` once the reader has gone. That
 * is noticed in two places: the write functions see EPIPE as a result, the panic hook sees it as
 * an exception. install_broken_pipe_rule must run before the first write, or SIGPIPE may end the
 * process before EPIPE is returned.
 */
#include "cli/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <exception>
#include <system_error>

#include "cli/cli_error.hpp"
#include "logging/panic.hpp"

namespace marlinth::cli {
namespace {

[[noreturn]] void end_on_broken_pipe() {
  ::_exit(kBrokenPipeStatus);
}

// A panic without a current exception gives a null pointer, which must not be rethrown.
bool is_broken_pipe(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const std::system_error& error) {
    return error.code().value() == EPIPE;
  } catch (...) {
    return false;
  }
}

// The errno of the failed write, 0 when everything was written.
int write_fd(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part of the text; the loop sends the rest.
    text.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace

void install_broken_pipe_rule() {
  std::signal(SIGPIPE, SIG_IGN);
  logging::set_panic_hook([next = logging::take_panic_hook()](const logging::PanicInfo& info) {
    if (is_broken_pipe(std::current_exception())) end_on_broken_pipe();
    next(info);
  });
}

base::Status write_out(std::string_view text) {
  const int failure = write_fd(STDOUT_FILENO, text);
  if (failure == EPIPE) end_on_broken_pipe();
  if (failure != 0)
    return std::unexpected(cli_error(CliError::WritingOutput).because(base::os_error(failure)));
  return {};
}

void write_err(std::string_view text) {
  if (write_fd(STDERR_FILENO, text) == EPIPE) end_on_broken_pipe();
}

}  // namespace marlinth::cli
