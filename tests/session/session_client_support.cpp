/*
 * Runs a session host as a child process in a temporary home and talks to it over its socket.
 * ServedSession::start prepares folders, environment and arguments, forks, and returns an object
 * only once the child has printed its ready line; a client connects to the socket path after that.
 * TestClient::next is the one place where events are read: it applies updates to the shown screen
 * and then appends the event to the history. The waiting helpers loop over next, while
 * known_blocks and received_images rebuild their answer from that history, so they see only what
 * has already been read.
 */
#include "session_client_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "ipc/hello.hpp"
#include "run_support.hpp"
#include "support/text_files.hpp"
#include "wait_for.hpp"

extern char** environ;

namespace marlinth::session::testing {

namespace {

// Used for both the --id argument and the socket's file name, so the path can be worked out here
// without asking the host.
constexpr std::string_view kSessionId = "00000000000000ab";

// Reads one line from `fd` within the patience; what came when it ran out.
std::string read_line(int fd, TestClock::time_point deadline) {
  std::string line;
  while (TestClock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    // Waits in slices of 200 ms so that the deadline is looked at again; a poll interrupted by a
    // signal just goes round once more.
    if (::poll(&entry, 1, 200) <= 0) continue;
    char c = 0;
    ssize_t got = ::read(fd, &c, 1);
    // End of file or an error gives back the part read so far, so a host that dies silently yields
    // an empty line without using up the patience.
    if (got <= 0) break;
    line.push_back(c);
    if (c == '\n') break;
  }
  return line;
}

// Holds a read to the caller's deadline only until a frame starts arriving;
// the rest of the frame gets the whole patience. A short read that asks
// whether anything more came must not cut a frame in two: the bytes read
// before the deadline would be lost and the stream misread from there on.
class WholeFrames final : public ipc::ByteReader {
 public:
  explicit WholeFrames(ipc::ConnectionReader& reader) : reader_(reader) {}
  std::expected<size_t, ipc::IoError> read_some(std::span<uint8_t> into) override {
    auto got = reader_.read_some(into);
    // Only the first bytes move the deadline. Moving it on every read would let a slow trickle of
    // bytes hold the caller without limit.
    if (got && *got > 0 && !started_) {
      started_ = true;
      reader_.set_deadline(TestClock::now() + kPatience);
    }
    return got;
  }
  bool started() const { return started_; }

 private:
  ipc::ConnectionReader& reader_;
  // Read by next after a failure, to tell a quiet connection from a frame that stopped halfway.
  bool started_ = false;
};

}  // namespace

std::unique_ptr<ServedSession> ServedSession::start(const ServeOptions& options) {
  auto served = std::unique_ptr<ServedSession>(new ServedSession());
  // The newline is part of the comparison, so a line cut short by the deadline does not count. On
  // failure the destructor kills and reaps a child that did start.
  if (!served->spawn(options) || served->start_line_ != "ready\n") return nullptr;
  return served;
}

bool ServedSession::spawn(const ServeOptions& options) {
  const auto& home = home_.path();
  for (std::string sub : {"run", "config", "state"})
    std::filesystem::create_directories(home / sub);
  // The XDG rules ask for a runtime directory that only its owner can enter, and
  // create_directories follows the umask instead.
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  socket_path_ = (home / "run" / "marlinth-test" / (std::string(kSessionId) + ".sock")).string();

  std::vector<std::string> env_text;
  // Inherited entries are left out, not followed by a second one of the same name, since a lookup
  // could find the old one. The "=" keeps HOME from matching longer names that begin with it.
  auto replaced = [&](std::string_view entry) {
    for (std::string_view name :
         {"HOME=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "MARLINTH_INSTANCE=",
          "MARLINTH_SHELL_ENV=", "MARLINTH_CONFIG=", "MARLINTH_LOG="})
      if (entry.starts_with(name)) return true;
    for (const auto& [name, value] : options.env)
      if (entry.starts_with(name + "=")) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) env_text.emplace_back(*e);
  env_text.push_back("HOME=" + home.string());
  env_text.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
  env_text.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env_text.push_back("XDG_STATE_HOME=" + (home / "state").string());
  env_text.push_back("MARLINTH_INSTANCE=test");
  env_text.push_back("MARLINTH_LOG=debug");
  // Written before the fork so the host finds it when it starts. The temporary stream closes at
  // the end of its statement, which flushes the text.
  if (options.outside_programs) {
    const auto settings = home / "config" / "marlinth" / "config.toml";
    std::filesystem::create_directories(settings.parent_path());
    std::ofstream(settings) << "[control]\noutside_programs = true\n";
  }
  for (const auto& [name, value] : options.env) env_text.push_back(name + "=" + value);

  std::vector<std::string> args{session_program(),
                                "serve",
                                "--id",
                                std::string(kSessionId),
                                "--rows",
                                std::to_string(options.rows),
                                "--cols",
                                std::to_string(options.cols)};
  args.insert(args.end(), options.serve_args.begin(), options.serve_args.end());
  args.push_back("--");
  args.insert(args.end(), options.program.begin(), options.program.end());
  // These pointers lead into the strings of args and env_text, so neither vector may change from
  // here to execve. Building them before the fork also keeps allocation out of the child.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  // Close-on-exec keeps the pipe's own descriptors out of the host; the copy dup2 makes at 1 does
  // not inherit the flag and stays open.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return false;
  const int no_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t test = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // The host dies with the test: one left behind by a crashed test would
    // keep the test's error output open, and CTest would wait for it until
    // the entry's timeout instead of reporting the crash.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test died before prctl ran, no death signal would come. The child then has a new
    // parent, which this comparison notices.
    if (::getppid() != test) ::_exit(127);
    if (::dup2(out_pipe[1], 1) < 0 || ::dup2(no_input, 0) < 0 || ::chdir(home.c_str()) != 0)
      ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(no_input);
  ::close(out_pipe[1]);
  if (pid_ < 0) {
    ::close(out_pipe[0]);
    return false;
  }
  start_line_ = read_line(out_pipe[0], TestClock::now() + kPatience);
  ::close(out_pipe[0]);
  // True means only that the fork worked; start judges the line itself.
  return true;
}

ServedSession::~ServedSession() {
  // After a reap the system may give the same pid to another process, so it must not be signalled
  // again.
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

// Polls without blocking and records the reap for the destructor. An exit with 7 gives 7, and
// death by a signal gives -1.
std::optional<int> ServedSession::wait_exit(std::chrono::milliseconds patience) {
  std::optional<int> exit;
  (void)test_support::wait_for(
      "the session host to exit",
      [&] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        reaped_ = true;
        exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      },
      patience);
  return exit;
}

// Replays the history in order, so a later version of a block overwrites an earlier one with the
// same ID.
std::map<uint64_t, ipc::session::Block> known_blocks(const TestClient& client) {
  std::map<uint64_t, ipc::session::Block> known;
  for (const auto& e : client.events())
    if (const auto* blocks = std::get_if<ipc::session::event::Blocks>(&e))
      for (const auto& block : blocks->blocks) known.insert_or_assign(block.id, block);
  return known;
}

// The check ignores the event it is handed and searches the whole history, which already includes
// that event. If several finished blocks share the command, the one with the highest ID wins, as
// the map is ordered by ID.
std::optional<ipc::session::Block> wait_for_finished(TestClient& client,
                                                     const std::string& command) {
  std::optional<ipc::session::Block> found;
  client.wait_for([&](const ipc::session::SessionEvent&) {
    for (const auto& [id, block] : known_blocks(client))
      if (block.command == command && block.end) found = block;
    return found.has_value();
  });
  return found;
}

std::map<uint64_t, ReceivedImage> received_images(const TestClient& client) {
  std::map<uint64_t, ReceivedImage> images;
  for (const auto& e : client.events()) {
    const auto* chunk = std::get_if<ipc::session::event::ImageData>(&e);
    if (!chunk) continue;
    ReceivedImage& image = images[chunk->key];
    image.width = chunk->width;
    image.height = chunk->height;
    image.offsets.push_back(chunk->offset);
    const auto bytes = chunk->bytes.span();
    // Grows the buffer to the end of the furthest chunk, so chunks may come in any order: 100
    // bytes at offset 0 and 50 at offset 100 give 150. Gaps stay zero.
    if (image.pixels.size() < chunk->offset + bytes.size())
      image.pixels.resize(chunk->offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), image.pixels.begin() + chunk->offset);
  }
  return images;
}

// Does not wait for pixels: the image's data must have been read no later than the event that
// lists the placement.
std::optional<PlacedImage> wait_for_placed_image(TestClient& client) {
  const auto listed = client.wait_for([](const ipc::session::SessionEvent& e) {
    const auto* list = std::get_if<ipc::session::event::Placements>(&e);
    return list && !list->placements.empty();
  });
  if (!listed) return std::nullopt;
  const auto& placement = std::get<ipc::session::event::Placements>(*listed).placements.front();
  auto images = received_images(client);
  const auto image = images.find(placement.image_key);
  if (image == images.end()) return std::nullopt;
  return PlacedImage{placement, std::move(image->second)};
}

ServeOptions integrated_bash() {
  ServeOptions options;
  options.program = {"/bin/bash"};
  options.serve_args = {"--shell-integration"};
  return options;
}

std::string host_log(const ServedSession& served) {
  std::string all;
  // The host's XDG_STATE_HOME points here. The iterator promises no order, so text from separate
  // files may be joined in any sequence.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(served.home() / "state"))
    if (entry.path().extension() == ".log") all += test_support::read_file(entry.path());
  return all;
}

std::unique_ptr<ServedSession> serve_script(const std::string& script,
                                            std::map<std::string, std::string> env) {
  ServeOptions options;
  options.program = {"/bin/sh", "-c", script};
  options.env = std::move(env);
  return ServedSession::start(options);
}

std::optional<TestClient> TestClient::connect(const std::string& path, uint16_t oldest,
                                              uint16_t newest) {
  auto connection = ipc::connect_path(path, ipc::ReadBuffering::Buffered);
  if (!connection) return std::nullopt;
  auto owned = std::make_unique<ipc::Connection>(std::move(*connection));
  // One deadline spans both the hello and its reply. It is lifted afterwards, because send and
  // next each set their own.
  owned->set_deadline(TestClock::now() + kPatience);
  if (!ipc::write_hello(owned->writer, ipc::Hello{oldest, newest, "marlinth-test"})) return {};
  auto reply = ipc::read_hello_reply(owned->reader);
  owned->set_deadline(std::nullopt);
  if (!reply) return std::nullopt;
  const auto* accepted = std::get_if<ipc::HelloAccepted>(&*reply);
  if (!accepted) return std::nullopt;
  return TestClient(std::move(owned), accepted->version);
}

bool TestClient::acknowledge_updates() {
  // Set before the first request, so that next follows up every update it reads from now on with
  // another request.
  acknowledging_ = true;
  return send(ipc::session::request::RequestUpdate{});
}

bool TestClient::send(const ipc::session::SessionRequest& request) {
  if (!connection_) return false;
  connection_->writer.set_deadline(TestClock::now() + kPatience);
  return ipc::session::send_session_request(connection_->writer, request).has_value();
}

std::optional<ipc::session::SessionEvent> TestClient::next(TestClock::time_point deadline) {
  if (!connection_ || ended_) return std::nullopt;
  connection_->reader.set_deadline(deadline);
  WholeFrames frames(connection_->reader);
  auto event = ipc::session::read_session_event(frames);
  if (!event) {
    const auto& error = event.error();
    const bool timed_out =
        error.kind == ipc::FrameErrorKind::Io && error.io.kind == ipc::IoErrorKind::TimedOut;
    // A timeout before the first byte leaves the stream at a frame boundary, and a later call can
    // go on. After anything else the position is lost, so the client is finished.
    if (!timed_out || frames.started()) ended_ = true;
    return std::nullopt;
  }
  if (const auto* update = std::get_if<ipc::session::event::Update>(&*event)) {
    (void)core::apply_update(shown_, update->update);
    if (acknowledging_) (void)send(ipc::session::request::RequestUpdate{});
  }
  // Appended after the screen has changed, so a predicate run on this event sees both the new
  // screen and the full history.
  events_.push_back(*event);
  return std::move(*event);
}

std::optional<ipc::session::SessionEvent> TestClient::wait_for(
    const std::function<bool(const ipc::session::SessionEvent&)>& wanted,
    std::chrono::milliseconds patience) {
  const auto deadline = TestClock::now() + patience;
  while (TestClock::now() < deadline) {
    auto event = next(deadline);
    if (!event) {
      if (ended_) return std::nullopt;
      continue;
    }
    if (wanted(*event)) return event;
  }
  return std::nullopt;
}

bool TestClient::wait_for_text(const std::string& needle, std::chrono::milliseconds patience) {
  // The text may be there already, and then no further update need come to show it.
  if (screen_text().find(needle) != std::string::npos) return true;
  return wait_for(
             [&](const ipc::session::SessionEvent& event) {
               return is<ipc::session::event::Update>(event) &&
                      screen_text().find(needle) != std::string::npos;
             },
             patience)
      .has_value();
}

bool TestClient::type_line(const std::string& line) {
  return send(ipc::session::request::Text{line + "\r"});
}

std::string TestClient::screen_text() const {
  // Empty until an update has built a screen.
  return shown_ ? core::screen_text(shown_->screen) : std::string();
}

}  // namespace marlinth::session::testing
