#pragma once
// The pre-scanner: reads every chunk of program output before the engine does
// and recognises what the terminal object answers or records itself: marks
// (shell integration, folders, notifications, status reports) and `Request`s.
// Modes are the engine's alone; the scanner keeps none.
//
// It never alters or withholds bytes; it only says how far the engine may
// read before the owner must act. It drives its own instance of the engine's
// escape-sequence parser, so both agree on where every sequence ends, and it
// keeps its state across calls, so a sequence may be cut anywhere between
// chunks.
//
// Invariant: at most one mark and one request are pending; `scan` returns 0
// while either is, so nothing is overwritten before the owner has acted on it.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/marks.hpp"
#include "vt/engine/parser.hpp"
#include "vt/images/inline_file.hpp"
#include "vt/request.hpp"

namespace marlinth::vt {

enum class ChecksumQueries : uint8_t { Ignored, Answered };

namespace detail {

class ScanCollector final : public engine::ParserHandler {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ScanCollector(ChecksumQueries checksum);

  void print_ascii(std::string_view) override {}
  void print(char32_t) override {}
  void print_text(std::u32string_view) override {}
  void execute(uint8_t) override {}
  engine::Flow esc_dispatch(const engine::Sequence& seq) override;
  engine::Flow csi_dispatch(const engine::Sequence& seq) override;
  engine::Flow osc_dispatch(std::string_view payload, engine::StringEnd end) override;
  engine::Flow dcs_dispatch(const engine::Sequence& seq, std::string_view payload,
                            engine::StringEnd end) override;
  engine::Flow string_dispatch(engine::StringKind kind, std::string_view payload) override;
  engine::OscClaim osc_claim(std::string_view buffered) override;
  void osc_more(std::string_view run) override;

  bool must_stop() const { return pending_mark || pending_request; }

  std::optional<core::Mark> pending_mark;
  // The OSC string the pending mark came from, when it ended with BEL or ST:
  // its payload (in the parser's buffer, valid until the parser reads on)
  // and how it ended.
  struct MarkString {
    std::string_view payload;
    engine::StringEnd end = engine::StringEnd::Bell;
  };
  std::optional<MarkString> mark_string;
  std::optional<Request> pending_request;
  // OSC 7501 queries still to swallow as echoes of our own answers.
  struct EchoWindow {
    Clock::time_point deadline;
    uint32_t count = 0;
  };
  std::optional<EchoWindow> echo_window;
  // Where large OSC 1337 File= and FilePart= bodies stream to during a
  // scan; without one they are collected whole under the OSC cap.
  images::InlineFileTransfer* files = nullptr;

 private:
  void status_query(QueryEnd end);

  bool checksum_enabled_;
  bool streaming_file_ = false;
};

}  // namespace detail

class Scanner {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Scanner(ChecksumQueries checksum);

  // How many of `bytes` the engine may read now: all of them, or up to and
  // including the sequence that left a mark or a request pending; 0 while
  // one of those waits to be taken. Large OSC 1337 file bodies stream into
  // `files` as they arrive, past the OSC cap, when it is given.
  std::size_t scan(std::span<const uint8_t> bytes, images::InlineFileTransfer* files = nullptr);

  // Hands the pending mark, if any, to `place`, moved from where it waits,
  // and clears it; whether one was pending. Shell integration places four
  // marks for every command: each is moved once, into its place.
  template <std::invocable<core::Mark&&> Place>
  bool take_mark(Place&& place) {
    std::optional<core::Mark>& pending = collector_.pending_mark;
    if (!pending) return false;
    std::forward<Place>(place)(std::move(*pending));
    pending.reset();
    return true;
  }
  std::optional<Request> take_request();

  // After a scan that left a mark pending: how many of its last bytes are the
  // mark's OSC string whole, exactly as written (ESC ], the payload without a
  // control byte, then BEL or ESC \), begun within that scan's bytes; else 0.
  // The engine acts on no mark's string, so it need not read this one when
  // it would read it from rest.
  std::size_t mark_string_length() const { return mark_string_length_; }

  // The next `count` OSC 7501 queries before `deadline` are echoes of answers
  // we sent: they are swallowed unanswered. A window still open is added to.
  void expect_echoed_queries(uint32_t count, Clock::time_point now);

 private:
  engine::Parser parser_;
  detail::ScanCollector collector_;
  std::size_t mark_string_length_ = 0;
};

}  // namespace marlinth::vt
