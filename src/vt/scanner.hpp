#pragma once
// The pre-scanner: reads every chunk of program output before the engine does
// and recognises what the terminal object answers or records itself: marks
// (shell integration, folders, notifications, status reports), `Request`s, and
// the private modes other parts need (2031, 9001, 80, 8452, modifyOtherKeys).
//
// It never alters or withholds bytes; it only says how far the engine may
// read before the owner must act. It drives its own instance of the engine's
// escape-sequence parser, so both agree on where every sequence ends, and it
// keeps its state across calls, so a sequence may be cut anywhere between
// chunks.
//
// Invariant: at most one mark and one request are pending; `scan` returns 0
// while either is, or while the end of a synchronized update waits to be
// taken, so nothing is overwritten before the owner has acted on it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "core/marks.hpp"
#include "vt/engine/parser.hpp"
#include "vt/request.hpp"

namespace marlinth::vt {

enum class Win32Input : uint8_t { Ignored, Followed };
enum class ChecksumQueries : uint8_t { Ignored, Answered };

// The modes the scanner follows for the key encoder and the answers.
struct ScanModes {
  bool win32_input_on = false;        // 9001
  bool sixel_display_mode = false;    // 80 (DECSDM)
  bool sixel_cursor_right = false;    // 8452
  bool color_scheme_reports = false;  // 2031
  uint8_t modify_other_keys = 0;      // 0-2 (CSI > 4 ; n m)
};

namespace detail {

class ScanCollector final : public engine::ParserHandler {
 public:
  using Clock = std::chrono::steady_clock;

  ScanCollector(Win32Input win32, ChecksumQueries checksum);

  void print_ascii(std::string_view) override {}
  void print(char32_t) override {}
  void execute(uint8_t) override {}
  engine::Flow esc_dispatch(const engine::Sequence& seq) override;
  engine::Flow csi_dispatch(const engine::Sequence& seq) override;
  engine::Flow osc_dispatch(std::string_view payload, engine::StringEnd end) override;
  engine::Flow dcs_dispatch(const engine::Sequence& seq, std::string_view payload,
                            engine::StringEnd end) override;
  engine::Flow string_dispatch(engine::StringKind kind, std::string_view payload) override;

  bool must_stop() const { return sync_ended || pending_mark || pending_request; }

  std::optional<core::Mark> pending_mark;
  std::optional<Request> pending_request;
  bool sync_ended = false;
  ScanModes modes;
  // OSC 7501 queries still to swallow as echoes of our own answers.
  struct EchoWindow {
    Clock::time_point deadline;
    uint32_t count = 0;
  };
  std::optional<EchoWindow> echo_window;

 private:
  void private_modes(const engine::Sequence& seq, bool on);
  void status_query(QueryEnd end);

  bool win32_allowed_;
  bool checksum_enabled_;
};

}  // namespace detail

class Scanner {
 public:
  using Clock = std::chrono::steady_clock;

  Scanner(Win32Input win32, ChecksumQueries checksum);

  // How many of `bytes` the engine may read now: all of them, or up to and
  // including the sequence that left a mark, a request or the end of a
  // synchronized update pending; 0 while one of those waits to be taken.
  std::size_t scan(std::span<const uint8_t> bytes);

  std::optional<core::Mark> take_mark();
  std::optional<Request> take_request();
  // True once after CSI ? 2026 l was scanned.
  bool take_sync_ended();

  const ScanModes& modes() const { return collector_.modes; }

  // The next `count` OSC 7501 queries before `deadline` are echoes of answers
  // we sent: they are swallowed unanswered. A window still open is added to.
  void expect_echoed_queries(uint32_t count, Clock::time_point now);

 private:
  engine::Parser parser_;
  detail::ScanCollector collector_;
};

}  // namespace marlinth::vt
