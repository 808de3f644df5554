// PowerShell: the profile loads as usual, then (with -NoExit) an encoded
// command runs the init text and then our script.

#include <fmt/format.h>

#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "session/launch_rules.hpp"
#include "shells/integration_scripts.hpp"
#include "shells/known_shells.hpp"

namespace marlinth::session::detail {
namespace {

// -EncodedCommand takes UTF-16LE in Base64.
std::string utf16le(std::string_view text) {
  std::string out;
  auto unit = [&out](uint32_t u) {
    // Low byte first, whatever the machine's own order: U+0041 becomes 41 00.
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = base::next_char(text, pos);
    if (c < 0x10000) {
      unit(c);
    } else {
      // Beyond 16 bits a character takes a surrogate pair. U+1F600 less 0x10000 is 0xF600: its
      // upper bits 0x3D give 0xD83D, its lower ten bits 0x200 give 0xDE00.
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    }
  }
  return out;
}

// Inside a single-quoted PowerShell literal only "'" is special: doubled.
std::string single_quoted_body(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

// Passes the init text alone, as a plain command. Without init text, or for another program, the
// command comes back unchanged.
ProgramCommand powershell_integration_args(ProgramCommand command,
                                           const std::optional<std::string>& init) {
  if (!init || shells::integration_shell(command.program) != shells::IntegrationShell::PowerShell)
    return command;
  for (std::string_view arg : {"-NoExit", "-Command"}) command.args.emplace_back(arg);
  command.args.push_back(*init);
  return command;
}

ProgramCommand powershell_launch(ProgramCommand command, const std::string& folder,
                                 const std::optional<std::string>& init) {
  if (!only_allowed_args(
          command, {"-l", "-mta", "-sta", "-nop", "-login", "-nologo", "-noexit", "-noprofile"}))
    return powershell_integration_args(std::move(command), init);
  // The line break ends an init text whose last line is a comment, which would otherwise swallow
  // the `try` that follows.
  std::string text = init ? *init + "\n" : std::string();
  const std::string script = folder + "/" + std::string(shells::kPowerShellScript);
  // The leading dot runs the block in the current scope, so what the script defines stays in the
  // session. The empty `catch` lets the shell come up even when reading the script throws.
  text +=
      fmt::format("try {{ . ([scriptblock]::Create([IO.File]::ReadAllText('{}'))) }} catch {{ }}",
                  single_quoted_body(script));
  // Base64 contains no spaces or quotes, so the text needs no further quoting as an argument.
  for (std::string_view arg : {"-NoExit", "-EncodedCommand"}) command.args.emplace_back(arg);
  command.args.push_back(base::base64_encode(utf16le(text)));
  return command;
}

}  // namespace marlinth::session::detail
