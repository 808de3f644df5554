#pragma once
// The escape-sequence parser: the DEC/VT500 state machine (ground, escape,
// CSI, OSC, DCS, SOS/PM/APC) over UTF-8 input.
//
// It knows nothing of a screen. It reports what it recognises to a
// `ParserHandler`: runs of printable ASCII in one call (the hot path), runs
// of other characters with the ASCII between them, C0/C1 controls, and
// complete ESC, CSI, OSC, DCS and SOS/PM/APC sequences. Several consumers may
// each drive their own parser over the same bytes (the engine and a
// pre-scanner): the state machine is the same, so they agree on where every
// sequence ends. A handler can stop the feed right after a sequence, so a
// consumer can act between sequences.
//
// Malformed UTF-8 becomes U+FFFD (one per maximal invalid subsequence).
// Code points U+0080-U+009F are dropped, as xterm does in UTF-8: a program's
// text that decodes to them never turns into NEL or CSI. Sequences too large
// for the limits are dropped whole; the bytes are still consumed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marlinth::vt::engine {

// At most this many parameters (with sub-parameters) per sequence: more are
// ignored, as xterm does; enough for every real sequence (SGR 38:2 with
// colour space is 6).
inline constexpr std::size_t kMaxParams = 32;
// Parameter values saturate here, so a flood of digits cannot overflow.
inline constexpr uint32_t kMaxParamValue = 65535;

// The parameters of a CSI or DCS sequence. Sub-parameters (after ':') follow
// their parameter and are marked as such.
class Params {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Value i, or `fallback` when it is missing or given as empty.
  uint32_t get(std::size_t i, uint32_t fallback = 0) const {
    return i < count_ && present_[i] ? values_[i] : fallback;
  }
  // Like `get` but 0 also counts as missing (cursor movement counts).
  uint32_t count_at(std::size_t i, uint32_t fallback = 1) const {
    const uint32_t v = get(i, 0);
    return v == 0 ? fallback : v;
  }
  bool is_sub(std::size_t i) const { return i < count_ && sub_[i]; }
  // The first value of the `;`-separated group g (sub-parameters skipped), 0
  // when it is missing or empty.
  uint32_t group(std::size_t g) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (sub_[i]) continue;
      if (g-- == 0) return present_[i] ? values_[i] : 0;
    }
    return 0;
  }
  bool present(std::size_t i) const { return i < count_ && present_[i]; }

  void clear() {
    count_ = 0;
    open_ = false;
    full_ = false;
  }
  // Reads the parameter bytes (digits, ';' and ':') at `p`, up to `end` or
  // the first other byte, and returns where it stopped. A sequence cut by a
  // chunk's end goes on where it stopped at the next call.
  const uint8_t* read(const uint8_t* p, const uint8_t* end);
  // Closes the last parameter when any was begun.
  void finish() { open_ = false; }

 private:
  // Past the cap: the rest of the parameter bytes are read and dropped.
  static const uint8_t* skip_params(const uint8_t* p, const uint8_t* end) {
    while (p != end && *p >= '0' && *p <= ';') ++p;
    return p;
  }

  std::array<uint32_t, kMaxParams> values_{};
  std::array<bool, kMaxParams> sub_{};
  std::array<bool, kMaxParams> present_{};
  std::size_t count_ = 0;
  bool open_ = false;
  bool full_ = false;  // parameters past the cap are being dropped
};

// The shape of an ESC, CSI or DCS sequence.
struct Sequence {
  char leader = 0;  // private marker '<' '=' '>' '?', or 0
  std::array<char, 2> intermediates{};
  uint8_t intermediate_count = 0;  // 3 means "too many": the sequence is ignored
  char final = 0;
  Params params;

  char intermediate() const { return intermediate_count ? intermediates[0] : 0; }
};

// How an OSC or DCS string ended: BEL, ST (ESC \), or cut off by CAN or SUB
// (a handler that acts only on complete strings ignores `Cancelled`).
enum class StringEnd : uint8_t { Bell, St, Cancelled };
enum class StringKind : uint8_t { Sos, Pm, Apc };
// Whether the parser goes on after a sequence.
enum class Flow : uint8_t { Continue, Stop };
// A handler's answer when asked whether it takes an OSC string as it
// arrives: not yet (ask again when twice as much is buffered), yes, or never.
enum class OscClaim : uint8_t { Undecided, Take, Leave };
// An OSC string is first offered to `osc_claim` when this much is buffered:
// shorter strings (marks, titles, queries) are never offered.
inline constexpr std::size_t kOscClaimStart = 4096;

class ParserHandler {
 public:
  virtual ~ParserHandler() = default;
  // Printable ASCII (0x20-0x7E), never empty.
  virtual void print_ascii(std::string_view run) = 0;
  // Any other printable character (including U+FFFD for bad input).
  virtual void print(char32_t ch) = 0;
  // Printable characters that arrived back to back, never empty: characters
  // other than ASCII, with any printable ASCII that came between or after
  // them. A handler must treat that ASCII as `print_ascii` would; one that
  // gains nothing from runs takes the characters one by one, as here.
  virtual void print_text(std::u32string_view run) {
    for (const char32_t ch : run) {
      if (ch < 0x80) {
        const char c = static_cast<char>(ch);
        print_ascii(std::string_view(&c, 1));
      } else {
        print(ch);
      }
    }
  }
  // A C0 control.
  virtual void execute(uint8_t control) = 0;
  virtual Flow esc_dispatch(const Sequence&) { return Flow::Continue; }
  virtual Flow csi_dispatch(const Sequence&) { return Flow::Continue; }
  virtual Flow osc_dispatch(std::string_view, StringEnd) { return Flow::Continue; }
  virtual Flow dcs_dispatch(const Sequence&, std::string_view, StringEnd) { return Flow::Continue; }
  // A complete SOS, PM or APC string (cancelled ones are not reported).
  virtual Flow string_dispatch(StringKind, std::string_view) { return Flow::Continue; }
  // Large OSC strings a handler may take as they arrive instead of whole:
  // on Take the handler has used `buffered`, the string's later bytes come
  // to `osc_more` in runs, no byte cap applies, and `osc_dispatch` ends it
  // with an empty payload.
  virtual OscClaim osc_claim(std::string_view) { return OscClaim::Leave; }
  virtual void osc_more(std::string_view) {}
};

// Byte caps for the string collectors; a longer string is dropped whole.
struct ParserLimits {
  std::size_t osc = 2u << 20;  // an OSC 52 clipboard store of 1 MiB in Base64 fits
  std::size_t dcs = 64u << 10;
  std::size_t apc = 0;  // 0: SOS/PM/APC strings are skipped unread
};

class Parser {
 public:
  enum class State : uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,
    DcsEntry,
    DcsParam,
    DcsIntermediate,
    DcsPassthrough,
    DcsIgnore,
    OscString,
    SosPmApcString,
  };

  explicit Parser(ParserLimits limits = {}) : limits_(limits) {}

  // Runs `bytes` through the machine; returns how many were consumed (all of
  // them unless the handler asked to stop after a sequence).
  std::size_t feed(std::span<const uint8_t> bytes, ParserHandler& handler);
  std::size_t feed(std::string_view bytes, ParserHandler& handler) {
    return feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), handler);
  }

  State state() const { return state_; }
  // In ground with no partial UTF-8 character.
  bool idle() const { return state_ == State::Ground && utf8_need_ == 0; }

 private:
  Flow step(uint8_t b, ParserHandler& h);
  Flow ground_byte(uint8_t b, ParserHandler& h);
  Flow control(uint8_t c, ParserHandler& h);
  Flow cancel_string(uint8_t b, ParserHandler& h);
  void enter(State s);
  void collect_intermediate(uint8_t b);
  void param_byte(uint8_t b);
  void collect_string(uint8_t b, ParserHandler& h);
  // Appends a run of OSC text, or hands it on when the handler took the
  // string; asks the handler when the buffer grows past the next check.
  void collect_osc(std::string_view run, ParserHandler& h);
  Flow end_string(StringEnd end, ParserHandler& h);

  ParserLimits limits_;
  State state_ = State::Ground;
  Sequence seq_;
  std::string buffer_;  // OSC/DCS/APC payload
  bool overflow_ = false;
  bool osc_claimed_ = false;
  std::size_t next_claim_check_ = kOscClaimStart;
  StringKind string_kind_ = StringKind::Sos;
  bool string_after_esc_ = false;  // ESC seen inside a string: ST if '\' follows
  // UTF-8 decoding in ground.
  char32_t utf8_cp_ = 0;
  uint8_t utf8_need_ = 0;
  uint8_t utf8_lower_ = 0x80;
  uint8_t utf8_upper_ = 0xBF;
};

}  // namespace marlinth::vt::engine
