// `marlinth imgcat [--width SIZE] [--height SIZE] [FILE...]`: shows images in
// the terminal it runs in, by writing each file's bytes (not decoded or
// checked) inside the inline-image escape sequence (inline_image.hpp).

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/image_bytes.hpp"
#include "cli/inline_image.hpp"
#include "cli/output.hpp"

namespace marlinth::cli {
namespace {

// Serves twice: as the command's usage text and as part of the error for an unknown option.
constexpr std::string_view kImgcatUsage =
    "Usage: marlinth imgcat [--width SIZE] [--height SIZE] [FILE...]\n"
    "\n"
    "Shows images in the terminal: PNG, JPEG or GIF (its first frame), at their own size but\n"
    "no wider than the window. With no file, shows the image on standard input.\n"
    "\n"
    "  --width SIZE, --height SIZE   Cells (40), pixels (300px) or a percentage of the window\n"
    "                                (50%); give one and the other keeps the image's aspect\n"
    "\n"
    "Over SSH, the remote host needs a tool of its own: iTerm2's imgcat script works there,\n"
    "as do chafa and kitten icat.\n";

// What the command line gave. An unset size leaves its key out of the image's parameters, and an
// empty file list means standard input.
struct ImgcatArgs {
  std::optional<std::string> width;
  std::optional<std::string> height;
  std::vector<std::string> files;
};

// Builds the row for one size option. The member pointer says which field it fills, so width and
// height share the same check; the lambda captures it by value because it outlives this call.
base::OptionRow<ImgcatArgs> size_option(std::string_view name,
                                        std::optional<std::string> ImgcatArgs::*field) {
  return {name, base::OptionKind::Value,
          [field](ImgcatArgs& parsed, std::string_view value) -> base::Status {
            // A bad size is refused while parsing, before any image is read. The text is kept as
            // typed, unit included: `300px` is checked as `300` but stored as `300px`, while `px`
            // alone has no digits and fails.
            auto size = parse_size(value);
            if (!size) return std::unexpected(std::move(size.error()));
            parsed.*field = std::move(*size);
            return {};
          },
          "size"};
}

// Every word is a file, also "-" and other single-dash words; "--" and
// longer words that begin with it are refused.
[[nodiscard]] base::Status file_operand(ImgcatArgs& parsed, std::string_view argument) {
  if (argument.starts_with("--"))
    return std::unexpected(
        cli_error(CliError::UnknownOptionPlain, as_typed(argument), kImgcatUsage));
  parsed.files.emplace_back(argument);
  return {};
}

// The file's name as the image's name; none for a path that names no file
// ("..", "/", ".").
std::optional<std::string> image_name(std::string_view path) {
  std::string_view rest = path;
  // Strips trailing slashes and `/.` until neither is left: `pics/cat.png/./` becomes
  // `pics/cat.png/.`, then `pics/cat.png`, which gives `cat.png`. A lone `/` is kept by the size
  // check and ends up with an empty last part, so no name.
  while (true) {
    if (rest.ends_with('/') && rest.size() > 1) {
      rest.remove_suffix(1);
    } else if (rest.ends_with("/.")) {
      rest.remove_suffix(2);
    } else {
      break;
    }
  }
  const size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  // File names on Linux can hold any bytes, so the name is made valid UTF-8 before it is sent.
  return base::utf8_lossy(last);
}

// Shows the images in the order given and stops at the first failure, leaving those before it on
// the screen. Each image is read whole before any of it is written, so one that can't be read or
// is too large puts out nothing.
[[nodiscard]] CommandResult show_images(ImgcatArgs parsed) {
  const std::string params = image_params(parsed.width, parsed.height);
  const char* tmux_env = std::getenv("TMUX");
  // TMUX set but empty counts as being outside tmux.
  const Tmux tmux = tmux_env != nullptr && *tmux_env != '\0' ? Tmux::Yes : Tmux::No;

  if (parsed.files.empty()) {
    // The words `standard input` appear only in the too-large error; the read error for standard
    // input takes no name.
    auto image = ImageBytes::read_all(STDIN_FILENO, "standard input", CliError::ReadingStdin);
    if (!image) return std::unexpected(std::move(image.error()));
    if (auto written = send_inline_image(params, std::nullopt, image->bytes(), tmux, write_out);
        !written)
      return std::unexpected(std::move(written.error()));
    return 0;
  }
  for (const std::string& file : parsed.files) {
    // Belongs to this turn of the loop, so a long list of files holds one descriptor open at a
    // time.
    base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
      return std::unexpected(cli_error(CliError::ReadingFile, file).because(base::os_error(errno)));
    auto image = ImageBytes::read_all(fd.get(), file, CliError::ReadingFile);
    if (!image) return std::unexpected(std::move(image.error()));
    if (auto written = send_inline_image(params, image_name(file), image->bytes(), tmux, write_out);
        !written)
      return std::unexpected(std::move(written.error()));
  }
  return 0;
}

}  // namespace

Command imgcat_command() {
  return command(CommandDefinition<ImgcatArgs>{
      .words = {"imgcat"},
      .usage = kImgcatUsage,
      .options = {base::stop_word<ImgcatArgs>("-h"), base::stop_word<ImgcatArgs>("help"),
                  base::stop_word<ImgcatArgs>("--help"), size_option("--width", &ImgcatArgs::width),
                  size_option("--height", &ImgcatArgs::height)},
      .operand = file_operand,
      .handler = show_images,
  });
}

}  // namespace marlinth::cli
