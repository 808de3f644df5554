#pragma once
// Output limits and redaction for text handed to a coding agent.
//
// `redact` replaces likely secrets (private-key blocks, Authorization
// headers, bearer tokens, URL passwords, provider API keys, secret
// assignments and options, curl's and the MySQL client's passwords) with
// kRedactedMarker; `truncate_output` keeps the
// end of a command's output: its last kMaxOutputLines lines, then its last
// kMaxOutputChars characters. The two compose into the result texts of the
// MCP server's output tools.
//
// Redaction runs on the whole text before it is cut, so a secret whose start
// falls outside the kept end (the BEGIN line of a long key block) is still
// found; a BEGIN marker without its END redacts to the end of the text.
//
// Characters a reader does not see (Unicode's default-ignorable code points:
// soft hyphen, zero-width spaces and joiners, variation selectors, fillers
// and the like) do not hide a secret: the patterns look at the text without
// them, and a secret's marker replaces those inside it too.
//
// Positions are bytes; the character limit counts Unicode scalar values and
// always cuts on a character boundary. The patterns are compiled once per
// process on first use and are read-only afterwards, so any thread may call
// these functions at the same time. Matching is linear in the text's length.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marlinth::core {

inline constexpr std::string_view kRedactedMarker = "[redacted]";
// An agent reads the end of a command's output: errors and results are
// there, and its context is too small for whole build logs.
inline constexpr size_t kMaxOutputLines = 200;
inline constexpr size_t kMaxOutputChars = 16000;

// The last kMaxOutputLines lines ("\r\n" read as "\n", no final line end),
// then at most the last kMaxOutputChars characters; "({} earlier lines left
// out)\n" in front when lines were dropped (not counted in the characters).
std::string truncate_output(std::string_view text);

// The text with every found secret replaced by kRedactedMarker; overlapping
// or touching finds become one marker, and a value that already is the marker
// is left alone.
std::string redact(std::string_view text);

// read_output's text: the output redacted, then cut.
std::string command_output_text(std::string_view output);

// run_command's text for a finished run: "Exit code: {}\nOutput:\n{}" with
// the code ("unknown" when there is none) and the output redacted, then cut.
std::string command_result_text(std::optional<int> exit_code, std::string_view output);

}  // namespace marlinth::core
