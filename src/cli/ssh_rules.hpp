#pragma once
// What `marlinth ssh-term` reads from text, with no program run: ssh's own
// command line as the shell integration passes it, the output of `ssh -G`,
// the skip patterns of the settings and the terminfo-hosts file. Every
// function here takes outside text of any size and bytes of any kind.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marlinth::cli {

// ssh's options that take a value, as ssh reads them: a letter of a cluster
// ("-vp") whose value is the next argument when it ends the cluster, and the
// rest of the cluster otherwise ("-p22").
inline constexpr std::string_view kSshValueOptions = "BbcDEeFIiJLlmOoPpQRSWw";

// The arguments that choose a connection: the options before the
// destination and the destination itself (last), in order; what follows the
// destination (the remote command) is not part of it. None when the command
// line names no destination.
struct SshConnection {
  std::vector<std::string> args;
};

// The walk of ssh's command line (a first "--", the integration's own, is
// dropped). A "--" before the destination is dropped too; a destination that
// begins with "-" (which "--" would have kept from being read as an option,
// such as "-oProxyCommand=...") gives none, so it never reaches `ssh -G` or
// an install as an option.
std::optional<SshConnection> ssh_connection(std::span<const std::string_view> args);

// The value on the first line of `ssh -G` output that is `name`, one space
// and the value (the rest of the line, possibly empty; a "\r" before the
// line's "\n" is not part of it). Names compare case-sensitively.
std::optional<std::string_view> ssh_config_value(std::string_view output, std::string_view name);

// Whole-text match of a shell-style pattern over Unicode scalar values: "?"
// is any one character, "*" any run (also none); ASCII letters compare
// without case. Time is at most the product of the two lengths.
bool glob_match(std::string_view pattern, std::string_view text);

// The lines of the terminfo-hosts file: split at "\n", a "\r" just before it
// dropped with it; the text after the last "\n" is a line when not empty.
std::vector<std::string_view> terminfo_host_lines(std::string_view text);

}  // namespace marlinth::cli
