#pragma once
// Requests: the queries and actions the pre-scanner recognises in program
// output and the terminal object answers or carries out itself, one at a
// time, once the engine has read the sequence that made it.
//
// Parameter values are the first value of each `;` group (0 for an empty
// group), saturated at 65535 like the engine's.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vt/images/inline_file.hpp"

namespace marlinth::vt {

enum class ClearKind : uint8_t { Screen = 0, Scrollback = 1, Reset = 2 };
// How a string sequence ended: BEL, or ST (ESC \).
enum class QueryEnd : uint8_t { Bell, St };

namespace request {

// DECRQCRA: CSI Pi ; Pg ; Pt ; Pl ; Pb ; Pr * y (Pg is not kept).
struct Checksum {
  uint16_t id = 0;
  uint16_t top = 0;
  uint16_t left = 0;
  uint16_t bottom = 0;
  uint16_t right = 0;
  friend bool operator==(const Checksum&, const Checksum&) = default;
};
// DECSTR: CSI ! p.
struct SoftReset {
  friend bool operator==(const SoftReset&, const SoftReset&) = default;
};
// DECRQSS: DCS $ q string ST; at most 16 bytes kept.
struct StatusString {
  std::string bytes;
  friend bool operator==(const StatusString&, const StatusString&) = default;
};
// XTGETTCAP: DCS + q names ST; at most 512 bytes kept.
struct CapabilityQuery {
  std::string bytes;
  friend bool operator==(const CapabilityQuery&, const CapabilityQuery&) = default;
};
// CSI ? 996 n.
struct ColorSchemeQuery {
  friend bool operator==(const ColorSchemeQuery&, const ColorSchemeQuery&) = default;
};
// DECXCPR: CSI ? 6 n.
struct CursorReport {
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};
// An APC string beginning with `G`, the `G` included.
struct KittyGraphics {
  std::string bytes;
  friend bool operator==(const KittyGraphics&, const KittyGraphics&) = default;
};
// CSI 2 J, CSI 3 J, ESC c.
struct Clear {
  ClearKind kind = ClearKind::Screen;
  friend bool operator==(const Clear&, const Clear&) = default;
};
// CSI ? 47 h, CSI ? 1047 h, CSI ? 1049 h.
struct AlternateScreen {
  friend bool operator==(const AlternateScreen&, const AlternateScreen&) = default;
};
// DCS params q data ST.
struct Sixel {
  std::vector<uint16_t> params;
  std::string data;
  friend bool operator==(const Sixel&, const Sixel&) = default;
};
// XTSMGRAPHICS: CSI ? Pi ; Pa ; Pv S.
struct GraphicsAttributes {
  std::vector<uint16_t> values;
  friend bool operator==(const GraphicsAttributes&, const GraphicsAttributes&) = default;
};
// OSC 1337 File=, MultipartFile=, FilePart= or FileEnd: the text after
// "1337;"; or, for a large File= whose body was decoded as it streamed in,
// the file itself and no text.
struct InlineFile {
  std::string text;
  std::optional<images::ReceivedFile> file;
  friend bool operator==(const InlineFile&, const InlineFile&) = default;
};
// OSC 7501 ; ? : a status query, answered by its own bytes.
struct StatusQuery {
  QueryEnd end = QueryEnd::Bell;
  friend bool operator==(const StatusQuery&, const StatusQuery&) = default;
};

}  // namespace request

// Variants in this order (their index is the request kind's number).
using Request =
    std::variant<request::Checksum, request::SoftReset, request::StatusString,
                 request::CapabilityQuery, request::ColorSchemeQuery, request::CursorReport,
                 request::KittyGraphics, request::Clear, request::AlternateScreen, request::Sixel,
                 request::GraphicsAttributes, request::InlineFile, request::StatusQuery>;

}  // namespace marlinth::vt
