/*
 * Matches the setting's three words exactly and with case, so "Auto" or an empty text gives none.
 */
#include "shells/cmd_clink.hpp"

namespace marlinth::shells {

std::optional<CmdClink> parse_cmd_clink(std::string_view text) {
  if (text == "auto") return CmdClink::Auto;
  if (text == "inject") return CmdClink::Inject;
  if (text == "off") return CmdClink::Off;
  return std::nullopt;
}

}  // namespace marlinth::shells
