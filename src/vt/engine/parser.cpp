#include "vt/engine/parser.hpp"

#include <algorithm>
#include <cstdint>

#include "base/byte_scan.hpp"

namespace marlinth::vt::engine {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kSub = 0x1A;
constexpr uint8_t kBel = 0x07;
constexpr char32_t kReplacement = 0xFFFD;
// Characters other than ASCII reach the handler in runs of at most this many:
// a line of CJK text or emoji is one call, from a buffer on the stack.
constexpr std::size_t kTextRunChars = 128;

// Digits and the two separators, ';' and ':'.
bool is_param_byte(uint8_t b) {
  return b >= '0' && b <= ';';
}

// Adds the decimal digits at p to `value`, saturating at kMaxParamValue, and
// returns where they end. Four bytes at a time while four remain: no end
// check per byte, and one saturation per four digits (a saturated value with
// four more digits still fits 32 bits).
[[gnu::always_inline]] inline const uint8_t* read_digits(const uint8_t* p, const uint8_t* end,
                                                         uint32_t& value) {
  static_assert(uint64_t{kMaxParamValue} * 10'000 + 9'999 <= UINT32_MAX);
  while (end - p >= 4) {
    uint32_t v = value;
    int n = 0;
#pragma GCC unroll 4
    for (; n < 4; ++n) {
      const uint32_t digit = uint32_t{p[n]} - '0';
      if (digit > 9) break;
      v = v * 10 + digit;
    }
    value = v > kMaxParamValue ? kMaxParamValue : v;
    p += n;
    if (n < 4) return p;
  }
  for (; p < end; ++p) {
    const uint32_t digit = uint32_t{*p} - '0';
    if (digit > 9) break;
    value = value * 10 + digit;
    if (value > kMaxParamValue) value = kMaxParamValue;
  }
  return p;
}

// The digits of a parameter that has none yet: up to four read with one end
// check, as most parameters are short, and the rest by `read_digits`.
[[gnu::always_inline]] inline uint32_t read_new_digits(const uint8_t*& p, const uint8_t* end) {
  if (end - p < 4) {
    uint32_t value = 0;
    p = read_digits(p, end, value);
    return value;
  }
  const uint32_t d0 = uint32_t{p[0]} - '0';
  if (d0 > 9) return 0;
  const uint32_t d1 = uint32_t{p[1]} - '0';
  if (d1 > 9) {
    p += 1;
    return d0;
  }
  const uint32_t d2 = uint32_t{p[2]} - '0';
  if (d2 > 9) {
    p += 2;
    return d0 * 10 + d1;
  }
  const uint32_t d3 = uint32_t{p[3]} - '0';
  if (d3 > 9) {
    p += 3;
    return d0 * 100 + d1 * 10 + d2;
  }
  uint32_t value = d0 * 1000 + d1 * 100 + d2 * 10 + d3;
  p = read_digits(p + 4, end, value);
  return value;
}

bool is_printable_ascii(uint8_t b) {
  return b >= 0x20 && b < 0x7F;
}

// The end of a run of printable ASCII starting at p: eight bytes at a time,
// flagging bytes below 0x20 or above 0x7E. Borrows and carries only run
// towards later bytes, so the lowest flagged byte is always a true one.
const uint8_t* printable_run_end(const uint8_t* p, const uint8_t* end) {
  using base::kEveryByte;
  return base::find_first_of_class(
      p, end,
      [](uint64_t w) {
        const uint64_t low = (w - 0x20 * kEveryByte) & ~w;
        const uint64_t high = (w + kEveryByte) | w;
        return low | high;
      },
      [](uint8_t b) { return !is_printable_ascii(b); });
}

// Lead bytes of the two- to four-byte UTF-8 forms.
bool is_utf8_lead(uint8_t b) {
  return b >= 0xC2 && b <= 0xF4;
}

// Decodes one whole well-formed character at p (a lead byte) into `cp`:
// its length, or 0 when it is cut short by `end` or malformed.
std::size_t decode_utf8(const uint8_t* p, const uint8_t* end, char32_t& cp) {
  const uint8_t b0 = *p;
  const std::size_t len = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (static_cast<std::size_t>(end - p) < len) return 0;
  bool ok = false;
  if (len == 2) {
    ok = (p[1] & 0xC0) == 0x80;
    cp = static_cast<char32_t>((b0 & 0x1F) << 6 | (p[1] & 0x3F));
  } else if (len == 3) {
    ok = (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80;
    cp = static_cast<char32_t>((b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
    ok = ok && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
  } else {
    ok = (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80;
    cp = static_cast<char32_t>((b0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 |
                               (p[3] & 0x3F));
    ok = ok && cp >= 0x10000 && cp <= 0x10FFFF;
  }
  return ok ? len : 0;
}

}  // namespace

const uint8_t* Params::read(const uint8_t* p, const uint8_t* end) {
  if (p == end || !is_param_byte(*p)) return p;
  std::size_t n = count_;
  if (!open_) {
    // The first parameter byte opens the first parameter, even a separator
    // (which leaves it empty); from then on the last parameter is the open
    // one.
    open_ = true;
    if (n == kMaxParams) {
      full_ = true;
      return skip_params(p, end);
    }
    const uint8_t* const digits = p;
    values_[n] = read_new_digits(p, end);
    sub_[n] = false;
    present_[n] = p != digits;
    ++n;
  } else if (full_) {
    return skip_params(p, end);
  } else {
    // The open parameter may hold digits from an earlier chunk.
    const uint8_t* const digits = p;
    p = read_digits(p, end, values_[n - 1]);
    if (p != digits) present_[n - 1] = true;
  }
  // Each later parameter starts from nothing: its digits are summed in a
  // register and stored once with whether there were any.
  while (p != end && (*p == ';' || *p == ':')) {
    if (n == kMaxParams) {
      count_ = n;
      full_ = true;
      return skip_params(p + 1, end);
    }
    sub_[n] = *p == ':';
    ++p;
    const uint8_t* const digits = p;
    values_[n] = read_new_digits(p, end);
    present_[n] = p != digits;
    ++n;
  }
  count_ = n;
  return p;
}

void Parser::enter(State s) {
  state_ = s;
  switch (s) {
    case State::Escape:
    case State::CsiEntry:
    case State::DcsEntry:
      seq_.leader = 0;
      seq_.intermediate_count = 0;
      seq_.final = 0;
      seq_.params.clear();
      break;
    case State::OscString:
    case State::SosPmApcString:
      buffer_.clear();
      overflow_ = false;
      string_after_esc_ = false;
      osc_claimed_ = false;
      next_claim_check_ = kOscClaimStart;
      break;
    case State::DcsPassthrough:
      buffer_.clear();
      overflow_ = false;
      string_after_esc_ = false;
      break;
    default:
      break;
  }
}

void Parser::collect_intermediate(uint8_t b) {
  if (seq_.intermediate_count < 2) {
    seq_.intermediates[seq_.intermediate_count] = static_cast<char>(b);
  }
  if (seq_.intermediate_count < 3) ++seq_.intermediate_count;
}

void Parser::param_byte(uint8_t b) {
  seq_.params.read(&b, &b + 1);
}

void Parser::collect_osc(std::string_view run, ParserHandler& h) {
  // The handler is asked at each check even when one run crosses it and
  // the cap, so a string is offered before the cap drops it.
  while (!run.empty()) {
    if (osc_claimed_) {
      h.osc_more(run);
      return;
    }
    const std::size_t room = limits_.osc > buffer_.size() ? limits_.osc - buffer_.size() : 0;
    if (overflow_ || room == 0) {
      overflow_ = true;
      return;
    }
    const std::size_t n = std::min({run.size(), room, next_claim_check_ - buffer_.size()});
    buffer_.append(run.substr(0, n));
    run.remove_prefix(n);
    if (buffer_.size() < next_claim_check_) continue;
    switch (h.osc_claim(buffer_)) {
      case OscClaim::Undecided:
        next_claim_check_ = buffer_.size() * 2;
        break;
      case OscClaim::Take:
        osc_claimed_ = true;
        buffer_.clear();
        break;
      case OscClaim::Leave:
        next_claim_check_ = SIZE_MAX;
        break;
    }
  }
}

void Parser::collect_string(uint8_t b, ParserHandler& h) {
  if (state_ == State::OscString) {
    const char c = static_cast<char>(b);
    collect_osc(std::string_view(&c, 1), h);
    return;
  }
  std::size_t cap = limits_.osc;
  if (state_ == State::DcsPassthrough) cap = limits_.dcs;
  if (state_ == State::SosPmApcString) cap = limits_.apc;
  if (buffer_.size() >= cap) {
    overflow_ = true;
    return;
  }
  buffer_.push_back(static_cast<char>(b));
}

Flow Parser::end_string(StringEnd end, ParserHandler& h) {
  const State was = state_;
  state_ = State::Ground;
  if (overflow_) return Flow::Continue;
  switch (was) {
    case State::OscString:
      return h.osc_dispatch(buffer_, end);
    case State::DcsPassthrough:
      if (seq_.intermediate_count > 2) return Flow::Continue;
      return h.dcs_dispatch(seq_, buffer_, end);
    case State::SosPmApcString:
      if (limits_.apc == 0) return Flow::Continue;
      return h.string_dispatch(string_kind_, buffer_);
    default:
      return Flow::Continue;
  }
}

// A C0 control, from any state but strings.
Flow Parser::control(uint8_t c, ParserHandler& h) {
  switch (c) {
    case kCan:
    case kSub:
      h.execute(c);
      state_ = State::Ground;
      return Flow::Continue;
    case kEsc:
      enter(State::Escape);
      return Flow::Continue;
    default:
      h.execute(c);
      return Flow::Continue;
  }
}

// CAN or SUB inside a string: the string ends unfinished. OSC and DCS
// strings are still reported, so a consumer that answers cut-off requests
// can; SOS, PM and APC strings are dropped.
Flow Parser::cancel_string(uint8_t b, ParserHandler& h) {
  const State was = state_;
  state_ = State::Ground;
  h.execute(b);
  if (overflow_) return Flow::Continue;
  if (was == State::OscString) return h.osc_dispatch(buffer_, StringEnd::Cancelled);
  if (was == State::DcsPassthrough && seq_.intermediate_count <= 2) {
    return h.dcs_dispatch(seq_, buffer_, StringEnd::Cancelled);
  }
  return Flow::Continue;
}

Flow Parser::ground_byte(uint8_t b, ParserHandler& h) {
  if (utf8_need_ > 0) {
    if (b >= utf8_lower_ && b <= utf8_upper_) {
      utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
      utf8_lower_ = 0x80;
      utf8_upper_ = 0xBF;
      if (--utf8_need_ == 0 && utf8_cp_ >= 0xA0) h.print(utf8_cp_);
      return Flow::Continue;
    }
    // The character was cut short: one replacement for what was read, then
    // the byte is taken afresh.
    utf8_need_ = 0;
    h.print(kReplacement);
  }
  if (b < 0x80) {
    if (b < 0x20) return control(b, h);
    if (b == 0x7F) return Flow::Continue;
    h.print_ascii(std::string_view(reinterpret_cast<const char*>(&b), 1));
    return Flow::Continue;
  }
  utf8_lower_ = 0x80;
  utf8_upper_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_need_ = 1;
    utf8_cp_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_need_ = 2;
    utf8_cp_ = b & 0x0F;
    if (b == 0xE0) utf8_lower_ = 0xA0;
    if (b == 0xED) utf8_upper_ = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_need_ = 3;
    utf8_cp_ = b & 0x07;
    if (b == 0xF0) utf8_lower_ = 0x90;
    if (b == 0xF4) utf8_upper_ = 0x8F;
  } else {
    h.print(kReplacement);
  }
  return Flow::Continue;
}

Flow Parser::step(uint8_t b, ParserHandler& h) {
  if (state_ == State::Ground) return ground_byte(b, h);

  if (state_ == State::OscString || state_ == State::DcsPassthrough ||
      state_ == State::SosPmApcString) {
    if (string_after_esc_) {
      string_after_esc_ = false;
      const Flow f = end_string(StringEnd::St, h);
      if (b == '\\') return f;
      // ESC ended the string; the byte begins an escape sequence.
      enter(State::Escape);
      const Flow g = step(b, h);
      return f == Flow::Stop ? Flow::Stop : g;
    }
    if (b == kEsc) {
      string_after_esc_ = true;
      return Flow::Continue;
    }
    if (b == kCan || b == kSub) return cancel_string(b, h);
    if (b == kBel && state_ != State::DcsPassthrough) {
      return end_string(StringEnd::Bell, h);
    }
    if (b < 0x20 && state_ == State::OscString) return Flow::Continue;
    collect_string(b, h);
    return Flow::Continue;
  }

  // Escape and CSI/DCS header states: C0 controls act immediately.
  if (b < 0x20) {
    if (b == kCan || b == kSub || b == kEsc) return control(b, h);
    if (state_ == State::DcsEntry || state_ == State::DcsParam ||
        state_ == State::DcsIntermediate || state_ == State::DcsIgnore) {
      return Flow::Continue;
    }
    h.execute(b);
    return Flow::Continue;
  }
  if (b == 0x7F || b >= 0x80) return Flow::Continue;

  switch (state_) {
    case State::Escape:
      if (b < 0x30) {
        collect_intermediate(b);
        state_ = State::EscapeIntermediate;
        return Flow::Continue;
      }
      switch (b) {
        case '[':
          enter(State::CsiEntry);
          return Flow::Continue;
        case ']':
          enter(State::OscString);
          return Flow::Continue;
        case 'P':
          enter(State::DcsEntry);
          return Flow::Continue;
        case 'X':
          string_kind_ = StringKind::Sos;
          enter(State::SosPmApcString);
          return Flow::Continue;
        case '^':
          string_kind_ = StringKind::Pm;
          enter(State::SosPmApcString);
          return Flow::Continue;
        case '_':
          string_kind_ = StringKind::Apc;
          enter(State::SosPmApcString);
          return Flow::Continue;
        default:
          break;
      }
      [[fallthrough]];
    case State::EscapeIntermediate:
      if (b < 0x30) {
        collect_intermediate(b);
        return Flow::Continue;
      }
      state_ = State::Ground;
      if (seq_.intermediate_count > 2) return Flow::Continue;
      seq_.final = static_cast<char>(b);
      return h.esc_dispatch(seq_);

    case State::CsiEntry:
    case State::DcsEntry:
      if (b >= 0x3C && b <= 0x3F) {
        seq_.leader = static_cast<char>(b);
        state_ = state_ == State::CsiEntry ? State::CsiParam : State::DcsParam;
        return Flow::Continue;
      }
      state_ = state_ == State::CsiEntry ? State::CsiParam : State::DcsParam;
      [[fallthrough]];
    case State::CsiParam:
    case State::DcsParam: {
      const bool csi = state_ == State::CsiParam;
      if ((b >= '0' && b <= '9') || b == ';' || b == ':') {
        param_byte(b);
        return Flow::Continue;
      }
      if (b >= 0x3C && b <= 0x3F) {  // a private marker too late: malformed
        state_ = csi ? State::CsiIgnore : State::DcsIgnore;
        return Flow::Continue;
      }
      seq_.params.finish();
      if (b < 0x30) {
        collect_intermediate(b);
        state_ = csi ? State::CsiIntermediate : State::DcsIntermediate;
        return Flow::Continue;
      }
      state_ = csi ? State::CsiIntermediate : State::DcsIntermediate;
      return step(b, h);
    }
    case State::CsiIntermediate:
    case State::DcsIntermediate: {
      const bool csi = state_ == State::CsiIntermediate;
      if (b < 0x30) {
        collect_intermediate(b);
        return Flow::Continue;
      }
      if (b < 0x40) {
        state_ = csi ? State::CsiIgnore : State::DcsIgnore;
        return Flow::Continue;
      }
      seq_.final = static_cast<char>(b);
      if (!csi) {
        enter(State::DcsPassthrough);
        return Flow::Continue;
      }
      state_ = State::Ground;
      if (seq_.intermediate_count > 2) return Flow::Continue;
      return h.csi_dispatch(seq_);
    }
    case State::CsiIgnore:
      if (b >= 0x40) state_ = State::Ground;
      return Flow::Continue;
    case State::DcsIgnore:
      // Swallowed up to the string terminator like a passthrough string.
      overflow_ = true;
      buffer_.clear();
      state_ = State::DcsPassthrough;
      return Flow::Continue;
    default:
      return Flow::Continue;
  }
}

std::size_t Parser::feed(std::span<const uint8_t> bytes, ParserHandler& h) {
  const uint8_t* p = bytes.data();
  const uint8_t* end = p + bytes.size();
  while (p < end) {
    if (state_ == State::Ground && utf8_need_ == 0) {
      if (is_printable_ascii(*p)) {
        const uint8_t* run = p;
        p = printable_run_end(p, end);
        h.print_ascii(std::string_view(reinterpret_cast<const char*>(run),
                                       static_cast<std::size_t>(p - run)));
        if (p == end) break;
      }
      // What most often ends a run, looked at without going round the loop:
      // a CSI sequence (whose parameters are read just below) or a control.
      const uint8_t b = *p;
      if (b == kEsc) {
        if (end - p >= 3 && p[1] == '[') {
          enter(State::CsiEntry);
          p += 2;
        }
      } else if (b < 0x20) {
        // In ground every control but ESC is carried out and nothing more.
        h.execute(b);
        ++p;
        continue;
      } else if (is_utf8_lead(b)) {
        // Whole well-formed UTF-8 characters decoded at once and handed over
        // in runs, with the printable ASCII between them: text in most
        // scripts has spaces and punctuation every few characters, and a
        // call per stretch would cost more than the characters. Anything
        // cut or malformed takes the byte-wise path, which knows the error
        // rules.
        std::array<char32_t, kTextRunChars> run;
        std::size_t n = 0;
        const uint8_t* const first = p;
        while (n < run.size() && p < end) {
          if (is_printable_ascii(*p)) {
            run[n++] = *p++;
            continue;
          }
          if (!is_utf8_lead(*p)) break;
          const std::size_t len = decode_utf8(p, end, run[n]);
          if (len == 0) break;
          p += len;
          if (run[n] >= 0xA0) ++n;
        }
        if (n > 0) h.print_text(std::u32string_view(run.data(), n));
        if (p != first) continue;
      }
    }
    if (state_ == State::CsiParam ||
        (state_ == State::CsiEntry && ((*p >= '0' && *p <= ';') || (*p >= 0x40 && *p <= 0x7E)))) {
      // CSI parameters and the final byte (also one right after the
      // introducer) without the general step: most sequences in real output
      // are SGR, erases and cursor moves.
      state_ = State::CsiParam;
      p = seq_.params.read(p, end);
      if (p < end && *p >= 0x40 && *p <= 0x7E) {
        seq_.params.finish();
        seq_.final = static_cast<char>(*p++);
        state_ = State::Ground;
        if (h.csi_dispatch(seq_) == Flow::Stop) break;
        continue;
      }
      // Anything else (intermediates, controls, errors) takes the general step.
      if (p == end) break;
    }
    if (state_ == State::OscString && !string_after_esc_) {
      // Bulk copy of string bodies up to the next control byte.
      const uint8_t* run = p;
      while (p < end && *p >= 0x20) ++p;
      if (p > run) {
        collect_osc(
            std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)),
            h);
        continue;
      }
    }
    if (step(*p++, h) == Flow::Stop) break;
  }
  return static_cast<std::size_t>(p - bytes.data());
}

}  // namespace marlinth::vt::engine
