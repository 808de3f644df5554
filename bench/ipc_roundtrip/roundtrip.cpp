// How much the transport adds to a Unix-socket round trip: framed request and
// reply on one connection, and a whole connect + hello + one request, each
// beside its floor measured in the same run (raw socket ping-pong of the same
// sizes; raw connect + accept + one round trip, and + two: a request waits for
// the hello's answer). Absolute times depend on the machine; the ratios
// printed at the end are the figures that matter.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "ipc/client.hpp"
#include "ipc/frame.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/gate.hpp"
#include "ipc/platform/peer.hpp"
#include "ipc/platform/spawn.hpp"
#include "logging/reused_threads.hpp"
#include "times_reporter.hpp"

namespace {

using namespace marlinth::ipc;

struct Payload {
  std::string text;
  static constexpr auto fields = std::tuple{&Payload::text};
};

std::string temp_dir() {
  std::string pattern = "/tmp/mrn-bench-XXXXXX";
  return ::mkdtemp(pattern.data());
}

bool read_exact(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void BM_RawPingPong(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  int fds[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  std::thread echo([fd = fds[1], size] {
    std::string buffer(size, '\0');
    while (read_exact(fd, buffer.data(), size)) ::send(fd, buffer.data(), size, MSG_NOSIGNAL);
  });
  std::string message(size, 'x');
  for (auto _ : state) {
    ::send(fds[0], message.data(), size, MSG_NOSIGNAL);
    read_exact(fds[0], message.data(), size);
  }
  ::shutdown(fds[0], SHUT_RDWR);
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

void BM_FramedPingPong(benchmark::State& state) {
  // The frame adds 4 length bytes and the string its length varint; the raw
  // floor moves the same total.
  const auto size = static_cast<size_t>(state.range(0));
  const std::string dir = temp_dir();
  auto listener = listen(endpoint_for_test(dir + "/p.sock"));
  std::thread server([&] {
    auto accepted = accept(*listener);
    if (!accepted) return;
    auto& connection = accepted->connection;
    while (auto message = read_frame<Payload>(connection.reader)) {
      if (!write_frame(connection.writer, *message)) break;
    }
  });
  auto client = connect_path(dir + "/p.sock", ReadBuffering::Buffered);
  Payload payload{std::string(size > 6 ? size - 6 : 0, 'x')};
  for (auto _ : state) {
    (void)write_frame(client->writer, payload);
    auto back = read_frame<Payload>(client->reader);
    benchmark::DoNotOptimize(back);
  }
  client->writer.release();
  server.join();
  ::unlink((dir + "/p.sock").c_str());
  ::rmdir(dir.c_str());
}

// A raw server that answers `round_trips` messages on each connection it
// accepts, and its client's loop: connect, that many round trips, close.
void raw_connect_round_trips(benchmark::State& state, int round_trips) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/r.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::listen(listener, 128);
  std::atomic<bool> stop{false};
  std::thread server([&] {
    char buffer[32];
    while (!stop) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      for (int i = 0; i < round_trips && read_exact(fd, buffer, 32); ++i)
        ::send(fd, buffer, 32, MSG_NOSIGNAL);
      ::close(fd);
    }
  });
  char buffer[32] = {};
  for (auto _ : state) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    for (int i = 0; i < round_trips; ++i) {
      ::send(fd, buffer, 32, MSG_NOSIGNAL);
      read_exact(fd, buffer, 32);
    }
    ::close(fd);
  }
  stop = true;
  ::shutdown(listener, SHUT_RDWR);
  server.join();
  ::close(listener);
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

void BM_RawConnectRoundTrip(benchmark::State& state) {
  raw_connect_round_trips(state, 1);
}

// The floor of any connection that opens with a hello: nothing else may be
// sent before its answer, so a request costs a second round trip.
void BM_RawConnectTwoRoundTrips(benchmark::State& state) {
  raw_connect_round_trips(state, 2);
}

// Served as the coordinator serves its clients: the gate looks up the peer
// as it connects (an outside program: this benchmark) and hands over the
// connection once its first bytes arrive, and a kept thread answers the
// hello and the request.
void BM_ConnectHelloRequest(benchmark::State& state) {
  const std::string dir = temp_dir();
  const std::string path = dir + "/h.sock";
  auto listener = listen(endpoint_for_test(path));
  auto stop = GateStop::make();
  GateHandlers handlers;
  // As a server does while outside programs are not let in: the walk above
  // the peer included.
  handlers.restriction = [](const NotOwnProgram& peer) -> std::optional<Restriction> {
    benchmark::DoNotOptimize(classify_not_own(peer));
    return std::nullopt;
  };
  handlers.serve = [threads = marlinth::logging::ReusedThreads(4, std::chrono::seconds(2))](
                       Arrival arrival) mutable {
    threads.run("client", [arrival = std::move(arrival)]() mutable {
      auto& connection = arrival.connection;
      if (!accept_hello(connection, "marlinthd 0.9.14", PROTOCOL_NEWEST)) return;
      if (auto request = read_frame<Payload>(connection.reader))
        (void)write_frame(connection.writer, *request);
    });
  };
  handlers.failed = [](const IpcError&) {};
  handlers.refuse = [](Connection&, FullPlaces) {};
  std::thread gate([&] {
    (void)run_gate(std::move(*listener), gate_limits(256, 32), std::make_shared<OpenCounts>(),
                   std::move(handlers), *stop);
  });
  const Payload request{"list"};
  for (auto _ : state) {
    auto client = Client::open(endpoint_for_test(path), "marlinth-cli");
    (void)client->send(request);
    auto reply = client->receive<Payload>(std::chrono::seconds(5));
    benchmark::DoNotOptimize(reply);
  }
  stop->stop();
  gate.join();
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

// What accept spends telling what kind of program connected: for an outside
// program (this benchmark) the whole chain of its ancestors is read from /proc.
void BM_ClassifyOutsidePeer(benchmark::State& state) {
  const pid_t self = ::getpid();
  for (auto _ : state) benchmark::DoNotOptimize(classify_peer(self));
  state.counters["ancestors"] = static_cast<double>(ancestors(self, kAncestorLimit).size());
}

// The common case: a program started in a pane, whose walk stops at the
// session host one level up (a copy of sh named like the session host here).
void BM_ClassifyPanePeer(benchmark::State& state) {
  const std::string dir = temp_dir();
  const std::string host = dir + "/marlinth-session";
  std::filesystem::copy_file("/bin/sh", host);
  std::filesystem::permissions(host, std::filesystem::perms::owner_all);
  Command command;
  command.program = host;
  command.args = {"-c", "sleep 60; true"};
  command.stdin_mode = Stdio::Null;
  auto shell = spawn_helper(command);
  if (!shell) {
    state.SkipWithError("starting the stand-in session host failed");
    return;
  }
  pid_t program = 0;
  const std::string children = fmt::format("/proc/{0}/task/{0}/children", shell->pid);
  // The shell's child counts once it runs sleep, not while it is still a
  // forked copy of the shell.
  for (int i = 0; i < 1000 && exe_name(program) != "sleep"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream(children) >> program;
  }
  for (auto _ : state) benchmark::DoNotOptimize(classify_peer(program));
  if (!std::holds_alternative<PeerPane>(classify_peer(program))) state.SkipWithError("not a pane");
  ::kill(-shell->pid, SIGKILL);
  (void)wait_child(*shell);
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_RawPingPong)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(BM_FramedPingPong)->Arg(64)->Arg(1024)->UseRealTime();
BENCHMARK(BM_RawConnectRoundTrip)->UseRealTime();
BENCHMARK(BM_RawConnectTwoRoundTrips)->UseRealTime();
BENCHMARK(BM_ConnectHelloRequest)->UseRealTime();
BENCHMARK(BM_ClassifyOutsidePeer);
BENCHMARK(BM_ClassifyPanePeer);

// The ratios of each measurement to its floor, after the usual table.
void print_ratios(marlinth::bench::RunTimes& times) {
  const auto ratio = [&](const std::string& ours, const std::string& floor) {
    if (times.count(ours) && times.count(floor) && times[floor] > 0) {
      std::printf("%-40s %.2fx of %s\n", ours.c_str(), times[ours] / times[floor], floor.c_str());
    }
  };
  for (const char* size : {"64", "1024"}) {
    ratio(std::string("BM_FramedPingPong/") + size + "/real_time",
          std::string("BM_RawPingPong/") + size + "/real_time");
  }
  ratio("BM_ConnectHelloRequest/real_time", "BM_RawConnectRoundTrip/real_time");
  ratio("BM_ConnectHelloRequest/real_time", "BM_RawConnectTwoRoundTrips/real_time");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  marlinth::bench::TimesReporter reporter(print_ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
