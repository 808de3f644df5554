#include "cli/inline_image.hpp"

#include <algorithm>

#include "base/base64.hpp"
#include "base/quote.hpp"
#include "cli/cli_error.hpp"

namespace marlinth::cli {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void append_piece(std::string& out, std::string_view head, std::string_view body, Tmux tmux) {
  if (tmux == Tmux::No) {
    out.append("\x1b]1337;").append(head).append(body).push_back('\x07');
    return;
  }
  // tmux hands on what its wrapper holds with each doubled ESC made single.
  out.append("\x1bPtmux;\x1b\x1b]1337;");
  for (std::string_view part : {head, body}) {
    for (char c : part) {
      if (c == '\x1b') out.push_back(c);
      out.push_back(c);
    }
  }
  out.append("\x07\x1b\\");
}

}  // namespace

base::Result<std::string> parse_size(std::string_view text) {
  std::string_view digits = text;
  if (text.size() >= 2 && text.ends_with("px")) {
    digits.remove_suffix(2);
  } else if (text.ends_with('%')) {
    digits.remove_suffix(1);
  }
  if (!all_digits(digits))
    return std::unexpected(cli_error(CliError::NotASize, base::quoted(text)));
  return std::string(text);
}

std::string image_params(const std::optional<std::string>& width,
                         const std::optional<std::string>& height) {
  std::string params = "inline=1";
  if (width) params += ";width=" + *width;
  if (height) params += ";height=" + *height;
  return params;
}

std::string send_inline_image(std::string_view params, const std::optional<std::string>& name,
                              std::string_view data, Tmux tmux) {
  std::string args;
  if (name) args = "name=" + base::base64_encode(*name) + ";";
  args.append(params).append(";size=").append(std::to_string(data.size()));
  const std::string encoded = base::base64_encode(data);

  std::string out;
  if (tmux == Tmux::No && encoded.size() <= kWholeImageMaxChars) {
    out.reserve(encoded.size() + args.size() + 16);
    out.append("\x1b]1337;File=").append(args).push_back(':');
    out.append(encoded).append("\x07\n");
    return out;
  }
  const size_t pieces = (encoded.size() + kImagePartChars - 1) / kImagePartChars;
  out.reserve(encoded.size() + args.size() + (pieces + 2) * 32);
  append_piece(out, "MultipartFile=", args, tmux);
  for (size_t at = 0; at < encoded.size(); at += kImagePartChars)
    append_piece(out, "FilePart=", std::string_view(encoded).substr(at, kImagePartChars), tmux);
  append_piece(out, "FileEnd", "", tmux);
  out.push_back('\n');
  return out;
}

}  // namespace marlinth::cli
