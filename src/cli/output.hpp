#pragma once
// The client's standard output and error, and its rule for a reader that has
// gone: a write that fails because the other end of the pipe is closed
// (`marlinth list | head -1`) ends the process at once with status 141, as a
// shell reports a program killed by SIGPIPE, printing nothing and writing no
// crash report. SIGPIPE itself is ignored, so the failure arrives as EPIPE.
//
// Everything the client prints goes through these functions; nothing is
// buffered, so nothing is lost when the process ends with `_exit`.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/escape.hpp"

namespace marlinth::cli {

// The exit status of a client whose output reader has gone.
inline constexpr int kBrokenPipeStatus = 141;

// Ignores SIGPIPE and puts the broken-pipe rule in front of the panic hooks
// installed so far, so that an uncaught write failure of EPIPE from any
// library also ends quietly with 141.
void install_broken_pipe_rule();

// Writes all of `text` to standard output; a failure other than a broken
// pipe is the error.
[[nodiscard]] base::Status write_out(std::string_view text);

// Writes all of `text` to standard error; other failures are dropped, as
// there is nowhere left to report them.
void write_err(std::string_view text);

// A peer's text made safe to print: base/escape.hpp.
using base::escape_controls;
using base::Tabs;

}  // namespace marlinth::cli
