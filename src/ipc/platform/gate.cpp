#include "ipc/platform/gate.hpp"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/channel.hpp"
#include "logging/thread.hpp"

namespace marlinth::ipc {
namespace {

using namespace std::chrono_literals;

// A failed accept is retried after this pause, so a persistent failure (out
// of descriptors) cannot spin the gate.
constexpr auto kAcceptRetryPause = 100ms;
// Accepts per turn, so connections already waiting are looked at during a
// flood too.
constexpr size_t kAcceptsPerTurn = 64;
// Events taken from one wait.
constexpr int kEventBatch = 64;
// Connections turned away that have spoken and wait for their refusal; more
// are closed at once, so a flood beyond the limit costs no more than that.
constexpr size_t kRefusalQueue = 16;
// Connections turned away that have not spoken yet. They wait at the gate,
// so silent ones never hold up the refusal of a client that speaks at once;
// past this many the oldest is closed, so a flood of silent ones cannot keep
// out the newest, the one most likely to be talking.
constexpr size_t kTurnedAwayWaiting = 64;

struct Waiting {
  base::UniqueFd fd;
  bool own_program = false;
  std::optional<Restriction> restriction;
  ConnectionSlot slot;
  Clock::time_point deadline;
  uint64_t sequence = 0;
  // Set for one to be refused once it speaks, holding no place.
  std::optional<FullPlaces> turned_away;
};

// A connection turned away that spoke, and the places it found taken.
struct TurnedAway {
  base::UniqueFd fd;
  FullPlaces full = FullPlaces::Served;
};

IpcError closed_before_hello() {
  return IpcError::from_frame(FrameError::closed());
}

IpcError silent_too_long() {
  return IpcError::from_frame(FrameError::from_io(IoError::timed_out()));
}

// "refusals": answers the connections turned away, a few at a time. Most
// gates never turn one away, so the thread starts with the first.
class Refusals {
 public:
  explicit Refusals(std::move_only_function<void(Connection&, FullPlaces)> refuse)
      : refuse_(std::move(refuse)) {}

  // Closes the connection when the queue is full or the thread cannot start.
  void offer(TurnedAway turned_away) {
    if (!sender_ && refuse_) start();
    if (sender_) (void)sender_->try_send(std::move(turned_away));
  }

 private:
  // Tried once: without the thread every connection turned away is just
  // closed.
  void start() {
    auto [sender, receiver] = base::bounded_channel<TurnedAway>(kRefusalQueue);
    try {
      logging::start_thread("refusals", [receiver = std::move(receiver),
                                         refuse = std::exchange(refuse_, nullptr)]() mutable {
        while (auto turned_away = receiver.receive()) {
          Connection connection = server_connection(std::move(turned_away->fd), ConnectionSlot());
          refuse(connection, turned_away->full);
        }
      }).detach();
      sender_.emplace(std::move(sender));
    } catch (const std::system_error&) {
      refuse_ = nullptr;
    }
  }

  std::move_only_function<void(Connection&, FullPlaces)> refuse_;
  std::optional<base::Sender<TurnedAway>> sender_;
};

class Gate {
 public:
  Gate(Listener listener, GateLimits limits, OpenConnections open, GateHandlers handlers,
       std::optional<GateStop> stop)
      : listener_(std::move(listener)),
        limits_(limits),
        open_(std::move(open)),
        restriction_(std::move(handlers.restriction)),
        serve_(std::move(handlers.serve)),
        failed_(std::move(handlers.failed)),
        refusals_(std::move(handlers.refuse)),
        stop_(std::move(stop)) {}

  [[nodiscard]] std::optional<IpcError> run() {
    base::UniqueFd poller(::epoll_create1(EPOLL_CLOEXEC));
    if (!poller) return IpcError::io(IoContext::Accepting, IoError::os(errno));
    const int flags = ::fcntl(listener_.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(listener_.fd(), F_SETFL, flags | O_NONBLOCK) < 0 ||
        !watch(poller.get(), listener_.fd()))
      return IpcError::io(IoContext::Accepting, IoError::os(errno));
    if (stop_ && !watch(poller.get(), stop_->fd()))
      return IpcError::io(IoContext::Accepting, IoError::os(errno));
    poller_ = poller.get();

    epoll_event events[kEventBatch];
    for (;;) {
      const int ready = ::epoll_wait(poller_, events, kEventBatch, wait_millis());
      if (ready < 0 && errno != EINTR)
        return IpcError::io(IoContext::Accepting, IoError::os(errno));
      for (int i = 0; i < ready; ++i) {
        // Never read, so the signal stays for every gate that shares it.
        if (stop_ && events[i].data.fd == stop_->fd()) return std::nullopt;
        if (events[i].data.fd == listener_.fd())
          accept_some();
        else
          look_at(events[i].data.fd);
      }
      expire();
    }
  }

 private:
  bool watch(int poller, int fd) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    return ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event) == 0;
  }

  // Milliseconds until the first silent connection's deadline; -1 for none.
  int wait_millis() {
    drop_stale_deadlines();
    if (order_.empty()) return -1;
    const auto left = waiting_.at(order_.front().second).deadline - Clock::now();
    const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::clamp<int64_t>(millis, 0, INT32_MAX));
  }

  // Deadlines come in the order connections came (the silence is the same
  // for all); an entry whose connection left the gate is skipped.
  void drop_stale_deadlines() {
    while (!order_.empty() && !still_waiting(order_.front())) order_.pop_front();
  }

  void accept_some() {
    for (size_t i = 0; i < kAcceptsPerTurn; ++i) {
      base::UniqueFd fd(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!fd) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        if (errno == EINTR || errno == ECONNABORTED) continue;
        failed_(IpcError::io(IoContext::Accepting, IoError::os(errno)));
        std::this_thread::sleep_for(kAcceptRetryPause);
        return;
      }
      admit(std::move(fd));
    }
  }

  void admit(base::UniqueFd fd) {
    auto credentials = peer_credentials(fd.get());
    if (!credentials) return failed_(credentials.error());
    if (credentials->uid != ::geteuid()) return failed_(IpcError::wrong_user());

    Waiting waiting;
    waiting.fd = std::move(fd);
    const auto not_own = unless_own_program(credentials->pid);
    waiting.own_program = !not_own;
    if (not_own && restriction_) waiting.restriction = restriction_(*not_own);
    auto slot = take_place(waiting);
    if (!slot) return turn_away(std::move(waiting.fd), slot.error());
    waiting.slot = std::move(*slot);
    if (!watch(poller_, waiting.fd.get()))
      return failed_(IpcError::io(IoContext::Accepting, IoError::os(errno)));
    wait_for_bytes(std::move(waiting));
  }

  // A place among those the peer may take, or which are all taken.
  std::expected<ConnectionSlot, FullPlaces> take_place(const Waiting& peer) {
    if (peer.restriction) {
      if (open_->restricted.load() >= limits_.restricted)
        return std::unexpected(FullPlaces::Restricted);
      return counted(open_->restricted);
    }
    // Near the limit only the system's own programs get in, and beyond it
    // nobody.
    const size_t open = open_->served.load();
    if (open >= limits_.connections ||
        (open + limits_.reserve >= limits_.connections && !peer.own_program))
      return std::unexpected(FullPlaces::Served);
    return counted(open_->served);
  }

  ConnectionSlot counted(std::atomic<size_t>& count) {
    count.fetch_add(1);
    return ConnectionSlot(std::shared_ptr<std::atomic<size_t>>(open_, &count));
  }

  void turn_away(base::UniqueFd fd, FullPlaces full) {
    drop_stale_turned_away();
    if (turned_away_order_.size() >= kTurnedAwayWaiting) {
      const int oldest = turned_away_order_.front().second;
      turned_away_order_.pop_front();
      // One that spoke before the gate looked is still told why: only a
      // silent one just goes.
      look_at(oldest);
      if (waiting_.contains(oldest)) {
        ::epoll_ctl(poller_, EPOLL_CTL_DEL, oldest, nullptr);
        waiting_.erase(oldest);
      }
    }
    if (!watch(poller_, fd.get())) return;
    Waiting waiting;
    waiting.fd = std::move(fd);
    waiting.turned_away = full;
    turned_away_order_.emplace_back(wait_for_bytes(std::move(waiting)));
  }

  // Its deadline's entry, in the order connections came.
  std::pair<uint64_t, int> wait_for_bytes(Waiting waiting) {
    const int number = waiting.fd.get();
    waiting.sequence = next_sequence_++;
    waiting.deadline = Clock::now() + limits_.silence;
    const std::pair entry{waiting.sequence, number};
    waiting_.insert_or_assign(number, std::move(waiting));
    order_.push_back(entry);
    return entry;
  }

  bool still_waiting(const std::pair<uint64_t, int>& entry) const {
    auto found = waiting_.find(entry.second);
    return found != waiting_.end() && found->second.sequence == entry.first;
  }

  void drop_stale_turned_away() {
    while (!turned_away_order_.empty() && !still_waiting(turned_away_order_.front()))
      turned_away_order_.pop_front();
  }

  // A waiting connection became readable: it said something, or it closed.
  void look_at(int fd) {
    auto found = waiting_.find(fd);
    if (found == waiting_.end()) return;
    uint8_t first = 0;
    const ssize_t got = ::recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    const int error = errno;
    Waiting leaving = std::move(found->second);
    waiting_.erase(found);
    ::epoll_ctl(poller_, EPOLL_CTL_DEL, fd, nullptr);
    // One turned away is told why only when it speaks; otherwise it just goes.
    if (leaving.turned_away) {
      if (got > 0) refusals_.offer(TurnedAway{std::move(leaving.fd), *leaving.turned_away});
      return;
    }
    if (got > 0) {
      serve_(Arrival{leaving.own_program, std::move(leaving.restriction),
                     server_connection(std::move(leaving.fd), std::move(leaving.slot))});
    } else if (got == 0) {
      failed_(closed_before_hello());
    } else {
      failed_(IpcError::from_frame(FrameError::from_io(IoError::os(error))));
    }
  }

  void expire() {
    const auto now = Clock::now();
    for (drop_stale_deadlines(); !order_.empty(); drop_stale_deadlines()) {
      auto found = waiting_.find(order_.front().second);
      if (found->second.deadline > now) return;
      const bool turned_away = found->second.turned_away.has_value();
      ::epoll_ctl(poller_, EPOLL_CTL_DEL, found->first, nullptr);
      waiting_.erase(found);
      order_.pop_front();
      if (!turned_away) failed_(silent_too_long());
    }
  }

  Listener listener_;
  GateLimits limits_;
  OpenConnections open_;
  std::move_only_function<std::optional<Restriction>(const NotOwnProgram&)> restriction_;
  std::move_only_function<void(Arrival)> serve_;
  std::move_only_function<void(const IpcError&)> failed_;
  Refusals refusals_;
  std::optional<GateStop> stop_;
  int poller_ = -1;
  std::unordered_map<int, Waiting> waiting_;
  std::deque<std::pair<uint64_t, int>> order_;
  std::deque<std::pair<uint64_t, int>> turned_away_order_;
  uint64_t next_sequence_ = 0;
};

}  // namespace

GateLimits gate_limits(size_t connections, size_t reserve) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    connections = std::min<size_t>(connections, std::max<size_t>(limit.rlim_cur / 2, 2));
  return GateLimits{connections, std::min(reserve, connections / 4), kRestrictedConnections,
                    kHelloTimeout};
}

std::expected<GateStop, IpcError> GateStop::make() {
  auto fd = std::make_shared<base::UniqueFd>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!*fd) return std::unexpected(IpcError::io(IoContext::Accepting, IoError::os(errno)));
  return GateStop(std::move(fd));
}

void GateStop::stop() const {
  const uint64_t one = 1;
  // Fails only once the counter is near its top, when it is signalled anyway.
  (void)!::write(fd_->get(), &one, sizeof one);
}

std::optional<IpcError> run_gate(Listener listener, GateLimits limits, OpenConnections open,
                                 GateHandlers handlers, std::optional<GateStop> stop) {
  Gate gate(std::move(listener), limits, std::move(open), std::move(handlers), std::move(stop));
  return gate.run();
}

}  // namespace marlinth::ipc
