/*
 * Reads one theme from TOML text and stops at the first problem, which it returns as an error.
 * parse_theme parses the document, fetches the fields through small readers that return either a
 * value or an error, and builds the Theme only when those have passed. The order of the checks
 * decides which problem a faulty file reports: the id comes first, as later messages quote it,
 * then the ANSI list, the descriptive fields and the remaining colours. The origin sets how strict
 * it is: a built-in theme must give its family and source, a user's need not.
 */
#include "config/themes/theme_file.hpp"

#include <fmt/format.h>

#include "base/quote.hpp"
#include "config/themes/toml_fields.hpp"
#include "toml/parser.hpp"

namespace marlinth::config {
namespace {

using detail::Fields;
using Failure = std::unexpected<base::Error>;

Failure fail(std::string message) {
  return Failure(base::Error(std::move(message)));
}

[[nodiscard]] base::Result<std::string> read_required_string(const Fields& table,
                                                             std::string_view key) {
  if (const std::string* text = table.string(key)) return *text;
  // Names the key alone, without its table or the theme's id.
  return fail(fmt::format("{} is missing", key));
}

[[nodiscard]] base::Result<Rgb> read_required_color(const Fields& table, std::string_view key) {
  auto text = read_required_string(table, key);
  if (!text) return Failure(std::move(text.error()));
  return parse_color(*text);
}

// An absent key is a success that holds no colour, but a key that is present must read as a
// colour: a malformed optional colour fails the whole theme instead of being ignored.
[[nodiscard]] base::Result<std::optional<Rgb>> read_optional_color(const Fields& table,
                                                                   std::string_view key) {
  if (!table.has(key)) return std::nullopt;
  auto color = read_required_color(table, key);
  if (!color) return Failure(std::move(color.error()));
  return *color;
}

std::string ansi_needs_16(std::string_view id) {
  return fmt::format("{}: colors.ansi needs {} colors", id, kAnsiColorCount);
}

[[nodiscard]] base::Result<std::array<Rgb, kAnsiColorCount>> read_ansi(const toml::Array& array,
                                                                       std::string_view id) {
  std::array<Rgb, kAnsiColorCount> ansi{};
  // Every element is checked before the count, so a bad colour is named even
  // in a list of the wrong length.
  for (size_t i = 0; i < array.values.size(); ++i) {
    const std::string* text = array.values[i].as_string();
    if (text == nullptr) return Failure(ThemeError::AnsiColorNotString);
    auto color = parse_color(*text);
    if (!color) return Failure(std::move(color.error()));
    // Elements past the sixteenth are still parsed but not stored, as `ansi` has no room for them.
    // Seventeen good colours therefore fail on the count below, while a bad seventeenth is
    // reported as a bad colour.
    if (i < kAnsiColorCount) ansi[i] = *color;
  }
  if (array.values.size() != kAnsiColorCount) return fail(ansi_needs_16(id));
  return ansi;
}

[[nodiscard]] base::Result<ThemeSource> read_source(const Fields& source) {
  ThemeSource out;
  // Pairs each key with the member it fills. The list's order decides which missing key is
  // reported when several are.
  for (auto [key, field] : {std::pair{"project", &out.project}, std::pair{"license", &out.license},
                            std::pair{"notice", &out.notice}}) {
    auto text = read_required_string(source, key);
    if (!text) return Failure(std::move(text.error()));
    *field = std::move(*text);
  }
  return out;
}

}  // namespace

std::string_view describe(ThemeError error) {
  switch (error) {
    case ThemeError::AnsiColorNotString:
      return "an ANSI color isn't a string";
    case ThemeError::TooBig:
      return "too big for a theme";
    case ThemeError::NotRegularFile:
      return "isn't a regular file";
    case ThemeError::NotUtf8:
      return "isn't UTF-8 text";
  }
  return "";
}

base::Result<Theme> parse_theme(std::string_view text, ThemeOrigin origin) {
  auto document = toml::parse(text);
  if (!document) {
    return fail(toml::display_error(text, document.error().span, document.error().message()));
  }
  const Fields top(document->root);

  auto id = read_required_string(top, "id");
  if (!id) return Failure(std::move(id.error()));
  // Checked on its own so that a missing table and a table without its ANSI list give different
  // messages.
  if (!top.has("colors")) return fail(fmt::format("{}: [colors] is missing", *id));
  const Fields colors(document->root.get("colors"));
  const toml::Value* ansi_value = colors.value("ansi");
  // An absent value and one that is not an array both end as null and share the message below.
  const toml::Array* ansi_array = ansi_value == nullptr ? nullptr : ansi_value->as_array();
  if (ansi_array == nullptr) return fail(fmt::format("{}: colors.ansi is missing", *id));
  auto ansi = read_ansi(*ansi_array, *id);
  if (!ansi) return Failure(std::move(ansi.error()));

  auto name = read_required_string(top, "name");
  if (!name) return Failure(std::move(name.error()));
  auto family = read_required_string(top, "family");
  // Assigning to `family` replaces the error it holds with a value, so a user's theme goes on with
  // the default family.
  if (!family) {
    if (origin == ThemeOrigin::Builtin) return Failure(std::move(family.error()));
    family = "Your themes";
  }
  auto appearance_word = read_required_string(top, "appearance");
  if (!appearance_word) return Failure(std::move(appearance_word.error()));
  ThemeAppearance appearance;
  // Compared exactly, so "Dark" is refused. The last branch returns, which means `appearance` is
  // set whenever the code goes on.
  if (*appearance_word == "dark") {
    appearance = ThemeAppearance::Dark;
  } else if (*appearance_word == "light") {
    appearance = ThemeAppearance::Light;
  } else {
    return fail(
        fmt::format("{}: appearance {} isn't dark or light", *id, base::quoted(*appearance_word)));
  }
  std::optional<std::string> pair;
  // Optional for both origins: when there is no string to read, `pair` stays empty and no error is
  // raised.
  if (const std::string* text = top.string("pair")) pair = *text;

  std::optional<ThemeSource> source;
  // A user theme's source is not read even when the file has one, so its `source` stays empty.
  if (origin == ThemeOrigin::Builtin) {
    auto read = read_source(Fields(document->root.get("source")));
    if (!read) return Failure(std::move(read.error()));
    source = std::move(*read);
  }

  auto foreground = read_required_color(colors, "foreground");
  if (!foreground) return Failure(std::move(foreground.error()));
  auto background = read_required_color(colors, "background");
  if (!background) return Failure(std::move(background.error()));
  auto cursor = read_required_color(colors, "cursor");
  if (!cursor) return Failure(std::move(cursor.error()));
  // Two layers: the Result tells whether reading failed, and the optional inside tells whether the
  // file gave the colour. The dereference in the return removes only the outer one.
  auto dim_foreground = read_optional_color(colors, "dim_foreground");
  if (!dim_foreground) return Failure(std::move(dim_foreground.error()));
  auto bright_foreground = read_optional_color(colors, "bright_foreground");
  if (!bright_foreground) return Failure(std::move(bright_foreground.error()));

  // Each Result dereferenced here was checked above. `user` follows from the caller's origin, so a
  // file cannot set it.
  return Theme{
      .id = std::move(*id),
      .name = std::move(*name),
      .family = std::move(*family),
      .appearance = appearance,
      .pair = std::move(pair),
      .source = std::move(source),
      .colors =
          ThemeColors{
              .foreground = *foreground,
              .background = *background,
              .cursor = *cursor,
              .dim_foreground = *dim_foreground,
              .bright_foreground = *bright_foreground,
              .ansi = *ansi,
          },
      .user = origin == ThemeOrigin::User,
  };
}

}  // namespace marlinth::config
