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

// Image bytes per FilePart piece: whole 3-byte groups, so each piece is
// encoded on its own and the pieces join up to the image's Base64 text.
constexpr size_t kPartBytes = kImagePartChars / 4 * 3;
static_assert(base::base64_encoded_size(kPartBytes) == kImagePartChars);
// Image bytes encoded at a time in the whole form: one output chunk of text.
constexpr size_t kWholeSliceBytes = kOutputChunkBytes / 4 * 3;
static_assert(base::base64_encoded_size(kWholeSliceBytes) == kOutputChunkBytes);

// The output being built, handed on whenever it reaches a chunk. Its buffer
// is reused, so an image costs one chunk of memory however large it is.
class ChunkedOutput {
 public:
  explicit ChunkedOutput(const WriteOutput& write) : write_(write) {
    text_.reserve(kOutputChunkBytes + 2 * kImagePartChars);
  }

  std::string& text() { return text_; }

  [[nodiscard]] base::Status flush_when_full() {
    return text_.size() < kOutputChunkBytes ? base::Status{} : flush();
  }

  [[nodiscard]] base::Status flush() {
    if (text_.empty()) return {};
    base::Status written = write_(text_);
    text_.clear();
    return written;
  }

 private:
  const WriteOutput& write_;
  std::string text_;
};

// One OSC 1337 piece is opened, its text appended, then closed. Inside tmux
// the piece goes in tmux's passthrough wrapper, which hands on what it holds
// with each doubled ESC made single.
void open_piece(std::string& out, Tmux tmux) {
  out.append(tmux == Tmux::No ? "\x1b]1337;" : "\x1bPtmux;\x1b\x1b]1337;");
}

void append_piece_text(std::string& out, std::string_view text, Tmux tmux) {
  if (tmux == Tmux::No) {
    out.append(text);
    return;
  }
  for (char c : text) {
    if (c == '\x1b') out.push_back(c);
    out.push_back(c);
  }
}

void close_piece(std::string& out, Tmux tmux) {
  out.append(tmux == Tmux::No ? "\x07" : "\x07\x1b\\");
}

[[nodiscard]] base::Status send_whole(std::string_view args, std::string_view data,
                                      ChunkedOutput& out) {
  out.text().append("\x1b]1337;File=").append(args).push_back(':');
  for (size_t at = 0; at < data.size(); at += kWholeSliceBytes) {
    base::base64_append(out.text(), data.substr(at, kWholeSliceBytes));
    if (auto written = out.flush_when_full(); !written) return written;
  }
  out.text().append("\x07\n");
  return out.flush();
}

[[nodiscard]] base::Status send_multipart(std::string_view args, std::string_view data, Tmux tmux,
                                          ChunkedOutput& out) {
  open_piece(out.text(), tmux);
  append_piece_text(out.text(), "MultipartFile=", tmux);
  append_piece_text(out.text(), args, tmux);
  close_piece(out.text(), tmux);
  for (size_t at = 0; at < data.size(); at += kPartBytes) {
    open_piece(out.text(), tmux);
    // Base64 holds no ESC, so it goes in as it is, also inside tmux.
    out.text().append("FilePart=");
    base::base64_append(out.text(), data.substr(at, kPartBytes));
    close_piece(out.text(), tmux);
    if (auto written = out.flush_when_full(); !written) return written;
  }
  open_piece(out.text(), tmux);
  out.text().append("FileEnd");
  close_piece(out.text(), tmux);
  out.text().push_back('\n');
  return out.flush();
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

base::Status send_inline_image(std::string_view params, const std::optional<std::string>& name,
                               std::string_view data, Tmux tmux, const WriteOutput& write) {
  std::string args;
  if (name) args = "name=" + base::base64_encode(*name) + ";";
  args.append(params).append(";size=").append(std::to_string(data.size()));
  ChunkedOutput out(write);
  if (tmux == Tmux::No && base::base64_encoded_size(data.size()) <= kWholeImageMaxChars)
    return send_whole(args, data, out);
  return send_multipart(args, data, tmux, out);
}

}  // namespace marlinth::cli
