// session-client: a client of one live session host, for the session
// benchmarks and the demo. See measure.hpp for what each mode does.

#include <csignal>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.hpp"
#include "ipc/session/requests.hpp"
#include "ipc/session_id.hpp"
#include "measure.hpp"
#include "screen_client.hpp"

namespace {

using namespace marlinth;

// The text is handed to std::fputs through data(), which stops at the terminating null, so this
// has to stay a view of a whole string literal.
constexpr std::string_view kUsage =
    "usage: session-client MODE --session ID [options]\n"
    "  throughput --type LINE --until MARKER [--ready TEXT]\n"
    "                  types LINE and Enter, prints the seconds until MARKER shows\n"
    "  latency [--keys N] [--ready TEXT]\n"
    "                  types N characters (default 1000) into a program that echoes\n"
    "                  them, prints the key-to-screen times\n"
    "  image --type LINE [--ready TEXT]\n"
    "                  types LINE and Enter, prints the seconds until an image's\n"
    "                  pixels and placement arrived\n"
    "  screen [--until TEXT]\n"
    "                  prints the screen's text once it shows TEXT (or at once)\n"
    "  kept            prints what the host keeps of the past: scrollback lines and\n"
    "                  replay frames with the times (ms) of the oldest and newest\n"
    "common: --rows N --cols N (default 24x80), --timeout-s N (default 600),\n"
    "        --find-errors on|off (off: the session stops finding problems first)\n";

// The command line as parse leaves it. An empty optional means the flag was not given; parse
// insists only on session, while run checks the type and until that a mode needs.
struct Options {
  std::string mode;
  std::optional<ipc::SessionId> session;
  std::optional<std::string> type;
  std::optional<std::string> until;
  std::optional<std::string> ready;
  size_t keys = 1000;
  base::TermSize size{24, 80, 0, 0};
  int timeout_s = 600;
  bool find_errors = true;
};

// Reads plain decimal digits; a sign, a space or an empty text gives nullopt. At most nine digits
// are taken, so the value stays at or below 999999999 and can neither overflow here nor in the
// cast to int for the timeout. For "600" the value goes 6, 60, 600.
std::optional<unsigned long> number(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

// Takes the arguments without the program name: first the mode, then pairs of a flag and its
// value. A flag given twice keeps its last value. The mode's text is stored unchecked; run decides
// whether it knows it.
std::optional<Options> parse(std::span<char*> args) {
  if (args.empty()) return std::nullopt;
  Options options;
  options.mode = args[0];
  // Steps over whole pairs and stops before a lone last argument, which the check on the count
  // after the loop catches.
  for (size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string_view name = args[i];
    const std::string value = args[i + 1];
    // Tried on every value, also on texts such as a marker; only the numeric flags look at it.
    // When their value is no number or out of range, no branch matches and the last else rejects
    // the command line, as for "--rows 0".
    const auto n = number(value);
    if (name == "--session") {
      auto session = ipc::parse_session_id(value);
      if (!session) return std::nullopt;
      options.session = *session;
    } else if (name == "--type") {
      options.type = value;
    } else if (name == "--until") {
      options.until = value;
    } else if (name == "--ready") {
      options.ready = value;
    } else if (name == "--keys" && n) {
      options.keys = *n;
    } else if (name == "--rows" && n && *n > 0 && *n <= 0xFFFF) {
      // The bound of 0xFFFF in the condition is what makes this narrowing lossless; 70000 never
      // gets here.
      options.size.rows = static_cast<uint16_t>(*n);
    } else if (name == "--cols" && n && *n > 0 && *n <= 0xFFFF) {
      options.size.cols = static_cast<uint16_t>(*n);
    } else if (name == "--timeout-s" && n && *n > 0) {
      options.timeout_s = static_cast<int>(*n);
    } else if (name == "--find-errors" && (value == "on" || value == "off")) {
      options.find_errors = value == "on";
    } else {
      return std::nullopt;
    }
  }
  // With the mode in front, complete pairs make the count odd. "screen --session X --until" has
  // four arguments, so a value is missing.
  if (args.size() % 2 == 0 || !options.session) return std::nullopt;
  return options;
}

// Converts to a floating-point duration, so fractions survive: 1250000 ns gives 1.25.
double ms(std::chrono::nanoseconds time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

// Returns the exit status for a failed run, so that callers can print and leave in one statement.
int fail(const base::Error& error) {
  std::fprintf(stderr, "session-client: %s\n", error.chain().c_str());
  return 1;
}

// Opens the client, then runs the one branch that fits the mode. The exit status is 0 for a
// printed result, 1 for a failure while connecting or measuring, and 2 with the usage text when no
// branch fits.
int run(const Options& options) {
  auto client = bench::ScreenClient::open(*options.session, options.size);
  if (!client) return fail(client.error());
  // One deadline covers the whole measurement, the wait for the ready text included. It starts
  // once the client is open, so connecting does not use it up.
  const auto deadline = bench::Clock::now() + std::chrono::seconds(options.timeout_s);
  // Requests are handled in order: finding is off before anything is typed.
  if (!options.find_errors) {
    if (auto sent = client->send(ipc::session::request::SetFindErrors{false}); !sent)
      return fail(sent.error());
  }
  // A mode without the options it needs fails its condition and falls through to the usage text at
  // the end.
  if (options.mode == "throughput" && options.type && options.until) {
    auto result =
        bench::measure_throughput(*client, options.ready, *options.type, *options.until, deadline);
    if (!result) return fail(result.error());
    fmt::print("seconds={:.3f} updates={}\n",
               std::chrono::duration<double>(result->elapsed).count(), result->updates);
    return 0;
  }
  if (options.mode == "latency") {
    auto result = bench::measure_key_latency(*client, options.ready, options.keys, deadline);
    if (!result) return fail(result.error());
    fmt::print("keys={} p50_ms={:.3f} p99_ms={:.3f} mean_ms={:.3f} max_ms={:.3f}\n", result->keys,
               ms(result->p50), ms(result->p99), ms(result->mean), ms(result->max));
    return 0;
  }
  if (options.mode == "image" && options.type) {
    auto result = bench::measure_image(*client, options.ready, *options.type, deadline);
    if (!result) return fail(result.error());
    fmt::print("seconds={:.6f}\n", std::chrono::duration<double>(*result).count());
    return 0;
  }
  if (options.mode == "screen") {
    // Without --until the wait is satisfied by the first update, so the screen is printed as soon
    // as there is one.
    auto text = bench::screen_text_when(*client, options.until, deadline);
    if (!text) return fail(text.error());
    fmt::print("{}", *text);
    return 0;
  }
  if (options.mode == "kept") {
    auto kept = bench::kept_past(*client, deadline);
    if (!kept) return fail(kept.error());
    // The two times are optional in the replay description; a missing one is printed as 0.
    fmt::print("history={} replay_frames={} replay_first_ms={} replay_last_ms={}\n", kept->history,
               kept->replay.count, kept->replay.first_time.value_or(0),
               kept->replay.last_time.value_or(0));
    return 0;
  }
  std::fputs(kUsage.data(), stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // By default, writing to a connection the host has closed would kill the process with SIGPIPE.
  // Ignored, the signal turns into a failed write, which can come back as an error and be printed.
  // This has to happen before the client connects.
  std::signal(SIGPIPE, SIG_IGN);
  auto options = parse(std::span<char*>(argv + 1, static_cast<size_t>(argc - 1)));
  if (!options) {
    std::fputs(kUsage.data(), stderr);
    return 2;
  }
  return run(*options);
}
