/*
 * Runs shell scripts through bash and turns an image into RGBA pixels by way of files ImageMagick
 * leaves in the given folder. imagemagick_rgba is built on run_bash_in, where an empty result
 * means success and a value means failure.
 */
#include "image_tools.hpp"

#include <cstdio>
#include <vector>

#include "child_process.hpp"
#include "support/text_files.hpp"

namespace marlinth::test_support {

std::optional<std::string> run_bash_in(const std::filesystem::path& folder,
                                       const std::string& script) {
  // The && keeps the script's first command from running in the wrong folder when cd fails.
  ChildProcess child("/bin/bash", {"-c", "cd '" + folder.string() + "' && " + script});
  const std::string errors = child.read_stderr();
  const auto status = child.wait_exit();
  if (status && *status == 0) return std::nullopt;
  return script + "\n" + errors;
}

std::optional<RgbaReading> imagemagick_rgba(const std::filesystem::path& folder,
                                            const std::string& file) {
  const std::string script = "convert '" + file + "' im-reading.miff" +
                             " && convert im-reading.miff -depth 8 rgba:im-reading.rgba" +
                             " && convert im-reading.miff -format '%w %h' info: > im-reading.size";
  if (run_bash_in(folder, script)) return std::nullopt;
  RgbaReading reading;
  const std::string size = read_file(folder / "im-reading.size");
  if (std::sscanf(size.c_str(), "%u %u", &reading.width, &reading.height) != 2) return std::nullopt;
  // Four bytes a pixel: an image of 2 by 3 gives 24 bytes.
  reading.pixels = read_file(folder / "im-reading.rgba");
  return reading;
}

}  // namespace marlinth::test_support
