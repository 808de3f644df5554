#include "vt/scanner.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_scan.hpp"

namespace marlinth::vt {

namespace {

using engine::Flow;
using engine::Sequence;

// An OSC string longer than this is dropped whole, so an unterminated ESC ]
// cannot grow memory without end. Large enough for every mark; OSC 1337
// File= and FilePart= bodies stream past it into the inline file transfer,
// which has its own bound.
constexpr std::size_t kOscLimit = 8u << 20;
// Sixel data and kitty graphics (APC) commands are collected up to this many
// bytes; a longer one is dropped whole. Also bounds any other DCS or APC.
constexpr std::size_t kImageStringLimit = 33554432;
// DECRQSS names a setting in a byte or two; more is never a setting we know.
constexpr std::size_t kStatusStringKept = 16;
// XTGETTCAP names: enough for a few dozen capability names in hex.
constexpr std::size_t kCapabilityKept = 512;
// At most this many OSC parameters reach the mark parser; bytes after the
// 16th `;` are dropped.
constexpr std::size_t kOscParams = 16;
// A status query within this long after our answer may be its echo.
constexpr std::chrono::seconds kEchoWindow{1};

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBel = 0x07;

bool plain(const Sequence& seq) {
  return seq.leader == 0 && seq.intermediate_count == 0;
}
bool with_leader(const Sequence& seq, char leader) {
  return seq.leader == leader && seq.intermediate_count == 0;
}
bool with_intermediate(const Sequence& seq, char intermediate) {
  return seq.leader == 0 && seq.intermediate_count == 1 && seq.intermediates[0] == intermediate;
}

// The first value of each `;` group, 0 for an empty one; kept on the stack
// because every CSI sequence of the output passes through here.
class GroupValues {
 public:
  explicit GroupValues(const engine::Params& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (!params.is_sub(i)) values_[count_++] = static_cast<uint16_t>(params.get(i));
    }
  }
  uint16_t operator[](std::size_t i) const { return i < count_ ? values_[i] : 0; }
  const uint16_t* begin() const { return values_.data(); }
  const uint16_t* end() const { return values_.data() + count_; }
  std::vector<uint16_t> to_vector() const { return {begin(), end()}; }

 private:
  std::array<uint16_t, engine::kMaxParams> values_{};
  std::size_t count_ = 0;
};

std::string_view trim_ascii(std::string_view s) {
  constexpr std::string_view kSpace = "\t\n\f\r ";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [&](std::string_view p) { return s.starts_with(p); });
}

// Ground text is the engine's business: skip to the next ESC, the only byte
// that can begin a sequence (8-bit C1 controls are not recognised, and C1
// code points in UTF-8 are dropped by the parser), eight bytes at a time.
// Borrows only run towards later bytes, so the lowest flagged byte is a true
// match.
const uint8_t* next_escape(const uint8_t* p, const uint8_t* end) {
  using base::kEveryByte;
  return base::find_first_of_class(
      p, end,
      [](uint64_t w) {
        const uint64_t e = w ^ (kEsc * kEveryByte);
        return (e - kEveryByte) & ~e;
      },
      [](uint8_t b) { return b == kEsc; });
}

// The parameter bytes of a CSI (digits, ':' and ';') are exactly
// 0x30-0x3B; long SGRs make this loop hot, so it reads eight bytes at a time
// like `next_escape`. After XOR with 0x30 a parameter byte is at most
// 0x0B; adding 0x74 to the low seven bits of each byte (never carrying into
// the next) sets the high bit of any byte outside the range.
const uint8_t* skip_parameter_bytes(const uint8_t* q, const uint8_t* end) {
  using base::kEveryByte;
  return base::find_first_of_class(
      q, end,
      [](uint64_t w) {
        const uint64_t x = w ^ (0x30 * kEveryByte);
        return ((x & (0x7F * kEveryByte)) + 0x74 * kEveryByte) | x;
      },
      [](uint8_t b) { return static_cast<uint8_t>(b - 0x30) >= 12; });
}

// Most sequences in real output are SGR, cursor moves and the like: CSI with
// only digits, ';' and ':' before the final byte, or a two-byte ESC
// sequence. When such a sequence lies whole at `p` and is none the scanner
// acts on, it is stepped over without the parser; the parser would end in
// ground after it all the same. Returns `p` when the parser must read it.
const uint8_t* skip_plain_sequence(const uint8_t* p, const uint8_t* end) {
  if (end - p < 2) return p;
  const uint8_t second = p[1];
  if (second != '[') {
    // ESC and one final byte; the string introducers and ESC c excluded.
    const bool plain_final = second >= 0x30 && second <= 0x7E && second != ']' && second != 'P' &&
                             second != 'X' && second != '^' && second != '_' && second != 'c';
    return plain_final ? p + 2 : p;
  }
  const uint8_t* q = skip_parameter_bytes(p + 2, end);
  // Without a private marker or intermediate only CSI 2 J and CSI 3 J matter.
  if (q < end && *q >= 0x40 && *q <= 0x7E && *q != 'J') return q + 1;
  return p;
}

// An OSC string's parameters, split at ';': at most `kOscParams` of them, and
// what follows the `;` that ends the last one kept is dropped. Split in one
// pass over the bytes, as a command block's marks are a few bytes each and a
// search call for every parameter cost more than the bytes it passed; and
// only the parameters found are made, as clearing room for all of them first
// cost a mark as much as the rest of its parsing.
class OscParams {
 public:
  explicit OscParams(std::string_view payload) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < payload.size() && count_ < kOscParams; ++i) {
      if (payload[i] != ';') continue;
      add(payload.substr(start, i - start));
      start = i + 1;
    }
    if (count_ < kOscParams) add(payload.substr(start));
  }
  std::span<const std::string_view> list() const { return {items_, count_}; }

 private:
  void add(std::string_view param) { std::construct_at(items_ + count_++, param); }

  union {
    std::string_view items_[kOscParams];
  };
  std::size_t count_ = 0;
};

// Shell integration writes four marks for every command, each a short OSC
// string. One that lies whole at `p` (ESC ], bytes from 0x20 up, then BEL or
// ESC \) and is shorter than the parser's first offer of a string to
// `osc_claim` is dispatched here exactly as the parser would dispatch it,
// without the parser. Returns `p` when the parser must read it: a longer
// string, one cut off by the chunk's end, or one holding a control byte the
// parser leaves out or acts on.
const uint8_t* dispatch_short_osc(const uint8_t* p, const uint8_t* end,
                                  detail::ScanCollector& collector) {
  if (end - p < 3 || p[1] != ']') return p;
  const uint8_t* const payload = p + 2;
  const uint8_t* const window_end =
      payload +
      std::min<std::size_t>(static_cast<std::size_t>(end - payload), engine::kOscClaimStart - 1);
  const uint8_t* q = payload;
  while (q < window_end && *q >= 0x20) ++q;
  if (q == window_end) return p;
  const std::string_view text(reinterpret_cast<const char*>(payload),
                              static_cast<std::size_t>(q - payload));
  if (*q == kBel) {
    collector.osc_dispatch(text, engine::StringEnd::Bell);
    return q + 1;
  }
  if (*q == kEsc && q + 1 < end && q[1] == '\\') {
    collector.osc_dispatch(text, engine::StringEnd::St);
    return q + 2;
  }
  return p;
}

// How many bytes before `end` (and from `begin` on) are ESC ], `string`'s
// payload as written, and its terminator; 0 when they are not: the string
// began before `begin`, or held control bytes the parser left out, or its
// ESC was followed by the start of another sequence instead of '\\'.
std::size_t whole_string_length(const uint8_t* begin, const uint8_t* end,
                                const detail::ScanCollector::MarkString& string) {
  const bool bell = string.end == engine::StringEnd::Bell;
  const std::size_t terminator = bell ? 1 : 2;
  const std::size_t length = 2 + string.payload.size() + terminator;
  if (static_cast<std::size_t>(end - begin) < length) return 0;
  const uint8_t* const start = end - length;
  const uint8_t* const payload_end = end - terminator;
  const bool ends_right =
      bell ? *payload_end == kBel : payload_end[0] == kEsc && payload_end[1] == '\\';
  const bool written_whole =
      start[0] == kEsc && start[1] == ']' && ends_right &&
      std::equal(start + 2, payload_end, string.payload.begin(), string.payload.end(),
                 [](uint8_t raw, char kept) { return raw == static_cast<uint8_t>(kept); });
  return written_whole ? length : 0;
}

}  // namespace

namespace detail {

ScanCollector::ScanCollector(ChecksumQueries checksum)
    : checksum_enabled_(checksum == ChecksumQueries::Answered) {}

// Every dispatch stops the parser, so the scan loop can skip the text after
// the sequence quickly instead of letting the parser walk it.
Flow ScanCollector::esc_dispatch(const Sequence& seq) {
  if (seq.final == 'c' && seq.intermediate_count == 0) {
    pending_mark = core::Mark{core::mark::Reset{}};
    pending_request = request::Clear{ClearKind::Reset};
  }
  return Flow::Stop;
}

Flow ScanCollector::csi_dispatch(const Sequence& seq) {
  switch (seq.final) {
    case 'J':
      if (plain(seq)) {
        const uint16_t first = GroupValues(seq.params)[0];
        if (first == 2) pending_request = request::Clear{ClearKind::Screen};
        if (first == 3) pending_request = request::Clear{ClearKind::Scrollback};
      }
      break;
    case 'S':
      if (with_leader(seq, '?')) {
        pending_request = request::GraphicsAttributes{GroupValues(seq.params).to_vector()};
      }
      break;
    case 'h':
      if (with_leader(seq, '?')) {
        const GroupValues values(seq.params);
        if (std::any_of(values.begin(), values.end(),
                        [](uint16_t v) { return v == 47 || v == 1047 || v == 1049; })) {
          pending_request = request::AlternateScreen{};
        }
      }
      break;
    case 'n':
      if (with_leader(seq, '?')) {
        const uint16_t first = GroupValues(seq.params)[0];
        if (first == 6) pending_request = request::CursorReport{};
        if (first == 996) pending_request = request::ColorSchemeQuery{};
      }
      break;
    case 'p':
      if (with_intermediate(seq, '!')) pending_request = request::SoftReset{};
      break;
    case 'y':
      if (with_intermediate(seq, '*') && checksum_enabled_) {
        const GroupValues v(seq.params);
        pending_request = request::Checksum{v[0], v[2], v[3], v[4], v[5]};
      }
      break;
    default:
      break;
  }
  return Flow::Stop;
}

void ScanCollector::status_query(QueryEnd end) {
  std::optional<EchoWindow> window;
  window.swap(echo_window);
  if (window && window->count > 0 && Clock::now() < window->deadline) {
    if (window->count > 1) echo_window = EchoWindow{window->deadline, window->count - 1};
    return;
  }
  pending_request = request::StatusQuery{end};
}

engine::OscClaim ScanCollector::osc_claim(std::string_view buffered) {
  constexpr std::string_view kFile = "1337;File=";
  constexpr std::string_view kFilePart = "1337;FilePart=";
  if (!files) return engine::OscClaim::Leave;
  if (buffered.starts_with(kFilePart)) {
    files->begin_part();
    files->stream(buffered.substr(kFilePart.size()));
  } else if (buffered.starts_with(kFile)) {
    // The arguments end at the first ':'; until it comes the string grows.
    const auto colon = buffered.find(':');
    if (colon == std::string_view::npos) return engine::OscClaim::Undecided;
    files->begin_file(images::parse_file_args(buffered.substr(kFile.size(), colon - kFile.size())));
    files->stream(buffered.substr(colon + 1));
  } else {
    return engine::OscClaim::Leave;
  }
  streaming_file_ = true;
  return engine::OscClaim::Take;
}

void ScanCollector::osc_more(std::string_view run) {
  if (files) files->stream(run);
}

Flow ScanCollector::osc_dispatch(std::string_view payload, engine::StringEnd end) {
  if (std::exchange(streaming_file_, false)) {
    if (files) {
      if (auto file = files->end_stream())
        pending_request = request::InlineFile{{}, std::move(file)};
    }
    return Flow::Stop;
  }
  const OscParams params(payload);
  const std::span<const std::string_view> list = params.list();
  const std::size_t count = list.size();
  if (count >= 2 && list[0] == "1337" &&
      ((count == 2 && list[1] == "FileEnd") ||
       starts_with_any(list[1], {"File=", "MultipartFile=", "FilePart="}))) {
    // The parameters after "1337" joined with ';' again, up to the last one kept.
    const std::size_t from = static_cast<std::size_t>(list[1].data() - payload.data());
    const std::size_t to =
        static_cast<std::size_t>(list[count - 1].data() + list[count - 1].size() - payload.data());
    pending_request = request::InlineFile{std::string(payload.substr(from, to - from)), {}};
  } else if (count == 2 && list[0] == "7501" && trim_ascii(list[1]) == "?") {
    status_query(end == engine::StringEnd::Bell ? QueryEnd::Bell : QueryEnd::St);
  } else {
    core::parse_mark(list, pending_mark);
    if (pending_mark && end != engine::StringEnd::Cancelled) mark_string = MarkString{payload, end};
  }
  return Flow::Stop;
}

Flow ScanCollector::dcs_dispatch(const Sequence& seq, std::string_view payload,
                                 engine::StringEnd end) {
  if (seq.final != 'q') return Flow::Stop;
  // A status request is answered even when CAN or SUB cut it off; images and
  // capability queries only when complete.
  const bool complete = end != engine::StringEnd::Cancelled;
  if (plain(seq) && complete) {
    pending_request = request::Sixel{GroupValues(seq.params).to_vector(), std::string(payload)};
  } else if (with_intermediate(seq, '+') && complete) {
    pending_request = request::CapabilityQuery{std::string(payload.substr(0, kCapabilityKept))};
  } else if (with_intermediate(seq, '$')) {
    pending_request = request::StatusString{std::string(payload.substr(0, kStatusStringKept))};
  }
  return Flow::Stop;
}

Flow ScanCollector::string_dispatch(engine::StringKind kind, std::string_view payload) {
  // Only kitty graphics commands are APC strings we act on.
  if (kind == engine::StringKind::Apc && payload.starts_with('G')) {
    pending_request = request::KittyGraphics{std::string(payload)};
  }
  return Flow::Stop;
}

}  // namespace detail

Scanner::Scanner(ChecksumQueries checksum)
    : parser_(engine::ParserLimits{kOscLimit, kImageStringLimit, kImageStringLimit}),
      collector_(checksum) {}

std::size_t Scanner::scan(std::span<const uint8_t> bytes, images::InlineFileTransfer* files) {
  mark_string_length_ = 0;
  if (collector_.must_stop()) return 0;
  collector_.files = files;
  const uint8_t* const begin = bytes.data();
  const uint8_t* const end = begin + bytes.size();
  const uint8_t* p = begin;
  while (p < end && !collector_.must_stop()) {
    if (parser_.idle()) {
      p = next_escape(p, end);
      if (p == end) break;
      if (*p == kEsc) {
        const uint8_t* after = skip_plain_sequence(p, end);
        if (after == p) after = dispatch_short_osc(p, end, collector_);
        if (after != p) {
          p = after;
          continue;
        }
      }
    }
    p += parser_.feed(std::span(p, end), collector_);
  }
  if (auto string = std::exchange(collector_.mark_string, std::nullopt))
    mark_string_length_ = whole_string_length(begin, p, *string);
  return static_cast<std::size_t>(p - begin);
}

std::optional<Request> Scanner::take_request() {
  // Nearly every step has none: no empty request is moved.
  if (!collector_.pending_request) return std::nullopt;
  return std::exchange(collector_.pending_request, std::nullopt);
}

void Scanner::expect_echoed_queries(uint32_t count, Clock::time_point now) {
  auto& window = collector_.echo_window;
  if (window && now < window->deadline) {
    const uint64_t total = uint64_t{count} + window->count;
    count = static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
  }
  window = detail::ScanCollector::EchoWindow{now + kEchoWindow, count};
}

}  // namespace marlinth::vt
