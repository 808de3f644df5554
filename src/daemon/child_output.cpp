/*
 * Puts a time limit on a blocking read by doing it on a detached thread and waiting for the result
 * on a one-slot channel.
 */
#include "daemon/child_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/channel.hpp"
#include "base/utf8.hpp"

namespace marlinth::daemon {
namespace {

[[nodiscard]] std::expected<std::string, FirstLineError> read_first_line(int fd) {
  std::string line;
  char buffer[kFirstLineBytes];
  while (line.size() < kFirstLineBytes) {
    // Asks only for what still fits: with 8000 bytes held, at most 192 more.
    const ssize_t n = ::read(fd, buffer, kFirstLineBytes - line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(FirstLineError::Unreadable);
    // The end of output is not an error: what came so far is returned, even when empty.
    if (n == 0) break;
    std::string_view got(buffer, static_cast<size_t>(n));
    if (size_t feed = got.find('\n'); feed != std::string_view::npos) {
      // Bytes after the line feed in the same read are dropped.
      line.append(got.substr(0, feed + 1));
      break;
    }
    line.append(got);
  }
  if (!base::is_valid_utf8(line)) return std::unexpected(FirstLineError::Unreadable);
  return line;
}

}  // namespace

std::expected<std::string, FirstLineError> read_first_line_within(
    std::string reader_name, base::UniqueFd output,
    std::chrono::steady_clock::time_point deadline) {
  using Line = std::expected<std::string, FirstLineError>;
  // After a timeout the reader thread stays in its read and keeps the pipe open until that
  // returns.
  auto [line_tx, line_rx] = base::bounded_channel<Line>(1);
  start_detached(std::move(reader_name),
                 [output = std::move(output), tx = std::move(line_tx)]() mutable {
                   (void)tx.try_send(read_first_line(output.get()));
                 });
  auto line = line_rx.receive_until(deadline);
  if (!line) {
    return std::unexpected(line.error() == base::ChannelError::TimedOut
                               ? FirstLineError::TimedOut
                               : FirstLineError::Unreadable);
  }
  return std::move(*line);
}

}  // namespace marlinth::daemon
