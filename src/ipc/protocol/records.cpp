/*
 * Turns a Clink mode into its word and gives the session and terminal size records their wire
 * form.
 */
#include "ipc/protocol/records.hpp"

namespace marlinth::ipc {

std::string_view cmd_clink_word(CmdClink clink) {
  switch (clink) {
    case CmdClink::Auto:
      return "auto";
    case CmdClink::Inject:
      return "inject";
    case CmdClink::Off:
      return "off";
  }
  // Reached only for a value outside the three enumerators, which is treated as auto.
  return "auto";
}

void encode_session_info(codec::BodyEncoder& out, const SessionInfo& info) {
  codec::encode(out, info);
}

}  // namespace marlinth::ipc

namespace marlinth::ipc::codec {

void Wire<base::TermSize>::encode(BodyEncoder& out, const base::TermSize& size) {
  out.encode_u16(size.rows);
  out.encode_u16(size.cols);
  out.encode_u16(size.cell_width);
  out.encode_u16(size.cell_height);
}

Decoded<base::TermSize> Wire<base::TermSize>::decode(BodyDecoder& in) {
  base::TermSize size;
  // Must follow the order used by encode, since the four numbers carry no names: 24, 80 is 24 rows
  // by 80 columns.
  for (uint16_t* field : {&size.rows, &size.cols, &size.cell_width, &size.cell_height}) {
    auto value = in.decode_u16();
    // The first failed read ends the decoding, and the partly filled size is discarded.
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  return size;
}

}  // namespace marlinth::ipc::codec
