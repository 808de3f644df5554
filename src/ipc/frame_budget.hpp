#pragma once
// What a server's connections may make it hold in frames still arriving.
//
// A frame's body buffer grows as its bytes arrive (frame.hpp). On a server's
// connection each step of that growth past the frame's first
// kFrameAllowance bytes is first taken from the process's one FrameBudget,
// and given back once the frame has been read, so however many connections
// a server has, together they hold at most kServerFrameBudget in unfinished
// frames beyond kFrameAllowance each: kServerFrameBudget + connections x
// kFrameAllowance in all. A frame that would take more fails (OverBudget);
// the server tells its sender why, reads the rest of it without keeping it
// (discard_rest_of_frame), and closes that connection. A connection also has
// a ceiling of its own on one body (FrameQuota): kUnknownPeerFrame until the
// server knows which program is at the other end and lets it in, MAX_FRAME
// after. A body above it fails (TooLarge) before any of it is read.
//
// A stream that is not a server's connection (a client reading its server's
// replies, a pipe) draws on no budget: its frames are bounded by MAX_FRAME
// alone.

#include <atomic>
#include <cstddef>

namespace marlinth::ipc {

// Four frames of the largest size at once: far more than the system's own
// programs ever send together, and an amount a session host can hold
// whatever a flood of connections announces.
inline constexpr size_t kServerFrameBudget = 256 * 1024 * 1024;
// The hello, and what a program the server restricts may send (a
// notification, a status, a stop), fit in much less.
inline constexpr size_t kUnknownPeerFrame = 1024 * 1024;
// What every frame may hold without drawing on the budget: the hello and
// the ordinary requests (a listing, a key, a short text, a status) fit in
// it, so however much of the budget large frames hold, small ones are
// still read. It costs at most 64 KiB for each connection a server keeps
// (17 MiB for the coordinator's 256 and the 16 it keeps for restricted
// programs).
inline constexpr size_t kFrameAllowance = 64 * 1024;

// Bytes shared by many connections, taken and given back from any thread.
class FrameBudget {
 public:
  explicit FrameBudget(size_t total) : total_(total) {}
  FrameBudget(const FrameBudget&) = delete;
  FrameBudget& operator=(const FrameBudget&) = delete;

  // Takes `bytes` when they fit beside what is held; otherwise takes nothing.
  [[nodiscard]] bool take(size_t bytes);
  void give_back(size_t bytes);

  size_t total() const { return total_; }
  size_t held() const { return held_.load(); }

 private:
  const size_t total_;
  std::atomic<size_t> held_{0};
};

// The budget every server connection of this process draws on.
FrameBudget& server_frame_budget();

// What one connection's frames may hold while they arrive.
struct FrameQuota {
  FrameBudget* budget = nullptr;  // none: bounded by `largest` alone
  size_t largest = kUnknownPeerFrame;
};

}  // namespace marlinth::ipc
