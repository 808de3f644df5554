#pragma once
// Shell-integration marks: the OSC sequences that shells and programs send to
// announce prompts, commands, folders, notifications and status reports.
//
// The terminal object hands every OSC sequence it does not answer itself to
// `parse_mark`, already split at ';' into byte strings, the OSC number first.
// A mark is extra information beside the bytes the engine still applies.
// Malformed input gives nothing, never an error; bytes that are not UTF-8
// become U+FFFD wherever a mark carries text (the OSC 133 letter and a file
// URL's decoded path excepted: there they drop the mark).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/program_status.hpp"

namespace marlinth::core {

namespace prompt_kind {

struct PromptStart {
  friend bool operator==(const PromptStart&, const PromptStart&) = default;
};
struct CommandStart {
  friend bool operator==(const CommandStart&, const CommandStart&) = default;
};
struct OutputStart {
  friend bool operator==(const OutputStart&, const OutputStart&) = default;
};
struct CommandFinished {
  std::optional<int32_t> exit_code;
  friend bool operator==(const CommandFinished&, const CommandFinished&) = default;
};
// Any other single character after 133.
struct Other {
  char32_t letter = 0;
  friend bool operator==(const Other&, const Other&) = default;
};

}  // namespace prompt_kind

// OSC 133 letters, in wire order.
using PromptKind =
    std::variant<prompt_kind::PromptStart, prompt_kind::CommandStart, prompt_kind::OutputStart,
                 prompt_kind::CommandFinished, prompt_kind::Other>;

namespace mark {

struct Prompt {
  PromptKind kind;
  std::vector<std::string> params;  // the parameters after the letter, as text
  friend bool operator==(const Prompt&, const Prompt&) = default;
};
// The shell's folder as a file URL.
struct WorkingDirectory {
  std::string url;
  friend bool operator==(const WorkingDirectory&, const WorkingDirectory&) = default;
};
// OSC 9 (not 9;9), 99 and 777: the parameters after the number, joined by ';'.
struct Notification {
  uint16_t osc = 0;
  std::string payload;
  friend bool operator==(const Notification&, const Notification&) = default;
};
struct ProgramStatus {
  Report report;
  friend bool operator==(const ProgramStatus&, const ProgramStatus&) = default;
};
// A full reset (ESC c) seen by the pre-scanner; `parse_mark` never makes it.
struct Reset {
  friend bool operator==(const Reset&, const Reset&) = default;
};

}  // namespace mark

// Variants in wire order.
using Mark = std::variant<mark::Prompt, mark::WorkingDirectory, mark::Notification,
                          mark::ProgramStatus, mark::Reset>;

// Sets `mark` to the mark the parameters make, or to none. Made in place:
// the scanner parses four marks for every command.
void parse_mark(std::span<const std::string_view> params, std::optional<Mark>& mark);

// (host as written, decoded path) of a "file://" URL; nothing when the URL has
// another scheme or its decoded path is not UTF-8.
std::optional<std::pair<std::string, std::string>> parse_file_url(std::string_view url);

// "file://" + the path with '\' made '/', every byte outside [A-Za-z0-9-./:_~]
// percent-encoded.
std::string path_to_file_url(std::string_view path);

}  // namespace marlinth::core
