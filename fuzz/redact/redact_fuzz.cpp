// Program output through the output limits and redaction: valid UTF-8 in
// gives valid UTF-8 out, the cut text keeps its bounds, and redaction never
// grows a text by more than a marker per byte. (Redacting twice may change
// more: a quoted value that closes early leaves text beside its marker.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "core/redact.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string redacted = core::redact(input);
  const std::string cut = core::truncate_output(input);
  const std::string composed = core::command_output_text(input);
  if (base::is_valid_utf8(input)) {
    if (!base::is_valid_utf8(redacted) || !base::is_valid_utf8(cut) ||
        !base::is_valid_utf8(composed)) {
      std::abort();
    }
  }
  const size_t notice = cut.starts_with("(") ? cut.find('\n') + 1 : 0;
  if (base::utf8_length(std::string_view(cut).substr(notice)) > core::kMaxOutputChars) std::abort();
  if (redacted.size() > input.size() * (core::kRedactedMarker.size() + 1)) std::abort();
  return 0;
}
