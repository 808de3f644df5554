/*
 * Supplies the test for characters that a quoted text must show as escapes.
 */
#include "config/read/quoted_text.hpp"

#include "base/quote.hpp"
#include "base/unicode.hpp"

namespace marlinth::config {
namespace {

bool hidden(char32_t cp) {
  using base::GeneralCategory;
  switch (base::general_category(cp)) {
    case GeneralCategory::Cc:
    case GeneralCategory::Cf:
    case GeneralCategory::Cs:
    case GeneralCategory::Co:
    case GeneralCategory::Cn:
    case GeneralCategory::Zl:
    case GeneralCategory::Zp:
      return true;
    case GeneralCategory::Zs:
      // A no-break space (U+00A0) is in this category too and gets escaped; only the ordinary
      // space is let through.
      return cp != U' ';
    default:
      // Combining marks such as U+0301 match no category above.
      return base::is_grapheme_extend(cp);
  }
}

}  // namespace

std::string printable_quoted(std::string_view text) {
  return base::quoted(text, hidden);
}

}  // namespace marlinth::config
