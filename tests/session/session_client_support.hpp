#pragma once
// Helpers of the serve tests: a `marlinth-session serve` started from the
// build tree in a private HOME, runtime and state folder, and a test client
// that speaks the session protocol to it and keeps the screen its updates
// build, as a real client would.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/screen_update.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session/events.hpp"
#include "ipc/session/requests.hpp"
#include "pty_support.hpp"

namespace marlinth::session::testing {

using TestClock = std::chrono::steady_clock;

struct ServeOptions {
  std::vector<std::string> program{"/bin/bash", "--norc", "--noprofile"};
  uint16_t rows = 24;
  uint16_t cols = 80;
  std::vector<std::string> serve_args;     // more serve options, before "--"
  bool outside_programs = true;            // the test process may drive the session
  std::map<std::string, std::string> env;  // variables for the host, over the test's own
};

// A running session host; killed and reaped when dropped.
class ServedSession {
 public:
  // Starts the host and waits for its start line; nothing when it did not
  // print "ready".
  static std::unique_ptr<ServedSession> start(const ServeOptions& options);
  ~ServedSession();

  const std::string& socket_path() const { return socket_path_; }
  const std::filesystem::path& home() const { return home_.path(); }
  const std::string& start_line() const { return start_line_; }
  pid_t pid() const { return pid_; }
  // Waits for the host to end; its exit status, or none past the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds patience = kPatience);

 private:
  ServedSession() = default;
  bool spawn(const ServeOptions& options);

  TempDir home_;
  std::string socket_path_;
  std::string start_line_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// A bash that loads the shell integration.
ServeOptions integrated_bash();

// Everything the host has logged so far, its log files joined.
std::string host_log(const ServedSession& served);

// A host running `script` under /bin/sh, with `env` over the test's own
// variables; nothing when it did not print "ready".
std::unique_ptr<ServedSession> serve_script(const std::string& script,
                                            std::map<std::string, std::string> env = {});

// One connection to a session host, with the screen its updates built.
class TestClient {
 public:
  // Connects and says hello offering versions [oldest, newest].
  static std::optional<TestClient> connect(const std::string& path, uint16_t oldest = 1,
                                           uint16_t newest = 36);

  uint16_t version() const { return version_; }
  // Asks for each next update after applying one, as a client that draws
  // at its own pace does; without it the host stops after 255 updates.
  bool acknowledge_updates();
  bool send(const ipc::session::SessionRequest& request);
  // The next event, applying updates to the screen; none at the deadline,
  // at the end of the connection or on a bad frame (`ended` tells which).
  // The deadline is for the event to start arriving: one that started is
  // read whole, so a short deadline asks whether anything more came.
  std::optional<ipc::session::SessionEvent> next(TestClock::time_point deadline);
  // Reads events until one satisfies `wanted`; that event.
  std::optional<ipc::session::SessionEvent> wait_for(
      const std::function<bool(const ipc::session::SessionEvent&)>& wanted,
      std::chrono::milliseconds patience = kPatience);
  // Reads events until the screen's text contains `needle`.
  bool wait_for_text(const std::string& needle, std::chrono::milliseconds patience = kPatience);
  // Types the text and a carriage return.
  bool type_line(const std::string& line);

  std::string screen_text() const;
  const std::optional<core::ShownScreen>& shown() const { return shown_; }
  // Every event read so far, in order.
  const std::vector<ipc::session::SessionEvent>& events() const { return events_; }
  bool ended() const { return ended_; }
  void close() { connection_.reset(); }

 private:
  explicit TestClient(std::unique_ptr<ipc::Connection> connection, uint16_t version)
      : connection_(std::move(connection)), version_(version) {}

  std::unique_ptr<ipc::Connection> connection_;
  uint16_t version_ = 0;
  std::optional<core::ShownScreen> shown_;
  std::vector<ipc::session::SessionEvent> events_;
  bool ended_ = false;
  bool acknowledging_ = false;
};

// The blocks a client knows: each ID with its newest version.
std::map<uint64_t, ipc::session::Block> known_blocks(const TestClient& client);
// Waits until a finished block with this command is known; its newest form.
std::optional<ipc::session::Block> wait_for_finished(TestClient& client,
                                                     const std::string& command);

// The pixels a client was sent for one image, and where each chunk began.
struct ReceivedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> offsets;
};

// Every image the client got `ImageData` for, by key, its chunks joined.
std::map<uint64_t, ReceivedImage> received_images(const TestClient& client);

// The first placement the client is sent and the image it places; none when
// no placement comes in time or its image never arrived.
struct PlacedImage {
  ipc::session::ImagePlacement placement;
  ReceivedImage image;
};
std::optional<PlacedImage> wait_for_placed_image(TestClient& client);

template <typename E>
bool is(const ipc::session::SessionEvent& event) {
  return std::holds_alternative<E>(event);
}

}  // namespace marlinth::session::testing
