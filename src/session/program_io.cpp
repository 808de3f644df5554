#include "session/program_io.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "base/write_all.hpp"
#include "logging/thread.hpp"
#include "session/latency_events.hpp"

namespace marlinth::session {
namespace {

// One pty read never returns more than the line discipline's buffer (4 KiB),
// so a flood arrives in many small reads; a first read that came back at
// least this full suggests that more is on its way.
constexpr size_t kFullRead = 2048;
// Room kept for another read before the batch is handed over.
constexpr size_t kReadRoom = 4096;
// While output streams, the batch waits this long for the next piece instead
// of waking the loop for every read: the pty refills its 4 KiB in well under
// this at full speed. A lone short read (an echoed key, a prompt) never waits.
constexpr auto kStreamWait = std::chrono::microseconds(500);
// The oldest bytes of a batch wait at most this long, so slowly streaming
// output still reaches the screen at once to the eye.
constexpr auto kBatchAge = std::chrono::milliseconds(4);
// A streaming read that came back short has caught up with the writer.
// Waiting in the pty for what follows would wake the reader for every few
// hundred bytes the writer adds, and in the kernel each wake-up and read
// costs far more than copying its bytes; a short nap lets the pty fill up
// first, so a flood takes several times fewer reads.
constexpr auto kCatchUpNap = std::chrono::microseconds(50);

enum class Readable { Now, NotYet };

// Whether more output arrives within `wait` (zero: already waiting).
Readable readable_within(int fd, std::chrono::microseconds wait) {
  pollfd p{fd, POLLIN, 0};
  const timespec limit{0, std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count()};
  int ready = 0;
  while ((ready = ::ppoll(&p, 1, &limit, nullptr)) < 0 && errno == EINTR) {
  }
  return ready > 0 ? Readable::Now : Readable::NotYet;
}

struct ReadResult {
  ssize_t got = 0;  // the read's result: bytes, 0 at the end, -1 on failure
  int error = 0;    // errno when it failed
};

// Reads into `batch` after its current bytes.
[[nodiscard]] ReadResult read_into(int fd, std::string& batch) {
  const size_t start = batch.size();
  ReadResult result;
  // No zero-filling of the big buffer for every read.
  batch.resize_and_overwrite(kReadBufferBytes, [&](char* data, size_t size) {
    do {
      result.got = ::read(fd, data + start, size - start);
    } while (result.got < 0 && errno == EINTR);
    if (result.got < 0) result.error = errno;
    if (result.got > 0)
      record_latency_event(latency_event::kRead, static_cast<uint64_t>(result.got));
    return start + static_cast<size_t>(std::max<ssize_t>(result.got, 0));
  });
  return result;
}

}  // namespace

std::string BufferPool::take() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return {};
  std::string buffer = std::move(spare_.back());
  spare_.pop_back();
  buffer.clear();
  return buffer;
}

void BufferPool::give(std::string buffer) {
  std::lock_guard lock(mutex_);
  if (spare_.size() < kProgramChannelCapacity + 2) spare_.push_back(std::move(buffer));
}

void BufferPool::release_spares() {
  // Freed once the lock is let go: the reader may be waiting to take one.
  std::vector<std::string> released;
  {
    std::lock_guard lock(mutex_);
    released.swap(spare_);
  }
}

void read_program_output(ProgramSender sender, base::UniqueFd reader) {
  auto pool = std::make_shared<BufferPool>();
  for (;;) {
    // While a flood goes on, what follows within a moment joins the batch,
    // so the loop is woken once per batch instead of once per read; a lone
    // short read (typing, a prompt) is handed over at once.
    std::string batch = pool->take();
    ReadResult last = read_into(reader.get(), batch);
    const auto read_at = std::chrono::steady_clock::now();  // when the batch's first bytes came
    const auto hand_over_by = read_at + kBatchAge;
    // Once a batch started full, the reads that follow join it whatever
    // their size: a flood's reads come back half full as often as not.
    // A short first read with more already waiting is a flood met early;
    // a lone short read finds nothing after it.
    const bool streaming = last.got >= static_cast<ssize_t>(kFullRead) ||
                           (last.got > 0 && readable_within(reader.get(), {}) == Readable::Now);
    while (streaming && last.got > 0 && batch.size() + kReadRoom <= kReadBufferBytes &&
           std::chrono::steady_clock::now() < hand_over_by) {
      if (last.got < static_cast<ssize_t>(kFullRead)) std::this_thread::sleep_for(kCatchUpNap);
      if (readable_within(reader.get(), kStreamWait) != Readable::Now) break;
      last = read_into(reader.get(), batch);
    }
    if (!batch.empty()) {
      if (!sender.send(program_message::Output{std::move(batch), read_at, pool})) return;
    }
    if (last.got > 0) continue;
    ProgramMessage message;
    if (last.got == 0 || last.error == EIO) {
      // EIO is how the primary side says the last holder of the secondary closed it.
      message = program_message::End{};
    } else {
      message = program_message::Failed{base::os_error(last.error)};
    }
    (void)sender.send(std::move(message));
    return;
  }
}

void write_program_input(InputReceiver receiver, base::UniqueFd writer) {
  for (;;) {
    auto bytes = receiver.receive();
    if (!bytes) return;  // the session is gone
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
  // A full channel already holds messages the loop has yet to take, and it
  // looks at everything a wake-up is for (clients, the program's end) on the
  // turn that takes them; so a wake that finds no room is not needed, and a
  // waker never waits behind a flooding program.
  (void)sender.try_send(program_message::Wake{});
}

}  // namespace marlinth::session
