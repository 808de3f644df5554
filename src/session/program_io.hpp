#pragma once
// Moving bytes between the program and the session, and noticing its end.
//
// "pty-reader" reads the primary side and sends what it read on the program
// channel, joining what follows within a moment during a flood into one
// message of at most a few milliseconds' output (the channel is bounded to 16
// messages, so a flooding program blocks on its full pty instead of growing
// memory); its last message is `End` or `Failed`.
// "pty-writer" writes what waits in the bounded input queue
// (program_input.hpp) in order. "program-exit" waits for the program to end without reaping it, so
// the session step's `try_wait_program` still finds its status. Each thread
// owns its descriptor and closes it when it stops; all are detached.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "base/term_size.hpp"
#include "base/unique_fd.hpp"
#include "logging/thread.hpp"
#include "session/program_input.hpp"
#include "session/pty.hpp"

namespace marlinth::session {

inline constexpr size_t kProgramChannelCapacity = 16;
// The most one `Output` carries: large enough that a flood arrives in few
// messages (one pty read gives at most 4 KiB; what follows joins).
inline constexpr size_t kReadBufferBytes = 65536;

// Output buffers the loop hands back once fed, for "pty-reader" to fill
// again: a flood then cycles through the same few buffers instead of
// allocating one per batch and having the allocator give its pages back to
// the system (and fault them in again) over and over. Holds at most as many
// as the program channel plus the two in hand.
class BufferPool {
 public:
  // An empty string, with a kept buffer's capacity when there is one.
  std::string take();
  // Keeps `buffer` for a later `take`, or frees it when enough are kept.
  void give(std::string buffer);
  // Frees the kept buffers: once a burst is over they only hold memory (up
  // to a megabyte), and the next burst soon fills the pool again.
  void release_spares();

 private:
  std::mutex mutex_;
  std::vector<std::string> spare_;
};

namespace program_message {
struct Output {
  std::string bytes;  // exactly as read
  std::chrono::steady_clock::time_point read_at;
  std::shared_ptr<BufferPool> recycle;  // where `bytes` goes once fed, if anywhere
};
struct Resize {
  base::TermSize size;
};
struct End {};
struct Failed {
  base::Error error;
};
struct Wake {};
}  // namespace program_message

using ProgramMessage =
    std::variant<program_message::Output, program_message::Resize, program_message::End,
                 program_message::Failed, program_message::Wake>;

using ProgramSender = base::Sender<ProgramMessage>;
using ProgramReceiver = base::Receiver<ProgramMessage>;

// Body of "pty-reader".
void read_program_output(ProgramSender sender, base::UniqueFd reader);
// Body of "pty-writer".
void write_program_input(InputReceiver receiver, base::UniqueFd writer);

using logging::start_detached;

// Starts both I/O threads; the error of a thread that cannot start.
[[nodiscard]] base::Status start_program_io(ProgramSender sender, base::UniqueFd reader,
                                            InputReceiver receiver, base::UniqueFd writer);

// Starts "program-exit": waits until process `pid` has ended (leaving it
// unreaped) and then calls `on_exit` once.
[[nodiscard]] base::Status spawn_exit_watcher(pid_t pid, std::move_only_function<void()> on_exit);

// Sends `Wake` once the program has ended; at once for a session without one.
[[nodiscard]] base::Status watch_program_exit(const std::optional<ProgramHandle>& program,
                                              ProgramSender wake);

// Sends `Wake` without ever waiting; a closed or full channel is ignored (a
// full one wakes the loop anyway).
void wake_loop(ProgramSender& sender);

}  // namespace marlinth::session
