/*
 * Finds the command-line client from the path of the running executable and passes it on through a
 * command's environment; the bundle layout is judged by folder names alone, and the disk is asked
 * only about what would be added.
 */
#include "session/client_program.hpp"

#include <system_error>

namespace marlinth::session {
namespace {

constexpr std::string_view kClientName = "marlinth";

}  // namespace

// /A/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/exe gives /A/Outer.app/Contents. A path
// that is too short runs out of folder names and fails the comparisons, so it needs no length
// check.
std::optional<std::filesystem::path> app_bundle_contents(const std::filesystem::path& executable) {
  auto macos = executable.parent_path();
  auto inner_contents = macos.parent_path();
  auto inner_app = inner_contents.parent_path();
  auto helpers = inner_app.parent_path();
  auto outer_contents = helpers.parent_path();
  if (macos.filename() != "MacOS" || inner_contents.filename() != "Contents" ||
      inner_app.extension() != ".app" || helpers.filename() != "Helpers" ||
      outer_contents.filename() != "Contents")
    return std::nullopt;
  return outer_contents;
}

ProgramCommand add_client_program(ProgramCommand command, const std::filesystem::path& executable) {
  auto bundle = app_bundle_contents(executable);
  auto candidate =
      bundle ? *bundle / "MacOS" / kClientName : executable.parent_path() / kClientName;
  // With an error code, a missing or unreadable path counts as not found instead of throwing.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(candidate, ignored))
    default_env(command, "MARLINTH_CLI", candidate.string());
  if (bundle) {
    auto bin = *bundle / "Resources" / "bin";
    if (std::filesystem::is_directory(bin, ignored))
      command = add_to_path(std::move(command), bin.string());
  }
  return command;
}

std::optional<std::filesystem::path> own_executable() {
  std::error_code error;
  auto path = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

}  // namespace marlinth::session
