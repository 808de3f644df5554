// Any bytes as a foreign theme file, under the names that pick each format:
// whenever the conversion succeeds, the theme store's reader takes the text
// and gives back the same id, name, appearance and colours.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "config/themes/theme_file.hpp"
#include "config/themes/theme_import.hpp"

using namespace marlinth;
using namespace marlinth::config;

namespace {

void check(std::string_view text, std::string_view file_name) {
  auto foreign = detail::read_foreign_theme(text, file_name);
  auto converted = convert_theme(text, file_name);
  if (!converted) return;
  if (!foreign) std::abort();
  auto theme = parse_theme(converted->text, ThemeOrigin::User);
  if (!theme) std::abort();
  if (theme->id != converted->id || theme->name != converted->name) std::abort();
  if ((theme->appearance == ThemeAppearance::Dark) != converted->dark) std::abort();
  const ImportedColors& colors = foreign->colors;
  if (theme->colors.foreground != *colors.foreground) std::abort();
  if (theme->colors.background != *colors.background) std::abort();
  if (theme->colors.cursor != colors.cursor.value_or(*colors.foreground)) std::abort();
  for (size_t i = 0; i < kAnsiColorCount; ++i) {
    if (theme->colors.ansi[i] != *colors.ansi[i]) std::abort();
  }
  // The first line holds the name and the file name, and is the only line
  // they can make.
  const size_t first_end = converted->text.find('\n');
  if (converted->text.compare(first_end + 1, 27, "# Only its colors came over") != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first line of the input is the file name, as the import decodes it.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\n');
  const std::string file_name =
      base::utf8_lossy(end == std::string_view::npos ? input : input.substr(0, end));
  const std::string text =
      base::utf8_lossy(end == std::string_view::npos ? std::string_view() : input.substr(end + 1));
  check(text, file_name);
  return 0;
}
