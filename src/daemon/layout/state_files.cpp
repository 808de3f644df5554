#include "daemon/layout/state_files.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "base/replace_file.hpp"
#include "config/load/locations.hpp"
#include "config/load/text_file.hpp"
#include "daemon/layout/layout_toml.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::daemon {
namespace {

std::optional<std::filesystem::path> state_file(std::string_view kind,
                                                const ipc::Instance& instance) {
  auto folder = config::state_dir();
  if (!folder) return std::nullopt;
  return *folder /
         (instance ? fmt::format("{}-{}.toml", kind, *instance) : fmt::format("{}.toml", kind));
}

// "layout.toml" with the extension "toml.new" or "toml.bad".
std::filesystem::path beside(const std::filesystem::path& path, std::string_view extension) {
  return std::filesystem::path(path).replace_extension(extension);
}

// The whole file as UTF-8 text.
[[nodiscard]] std::expected<std::string, config::FileReadError> read_state_text(
    const std::filesystem::path& path) {
  auto text = base::read_text_file(path, kMaxStateFileBytes);
  if (text) return std::move(*text);
  if (text.error().error == base::FileReadError::NotUtf8) {
    return std::unexpected(
        config::FileReadError{config::FileMissing::No, "stream did not contain valid UTF-8"});
  }
  return std::unexpected(config::file_read_error(text.error(), kMaxStateFileBytes));
}

[[nodiscard]] base::Status write_state(const std::filesystem::path& path, std::string_view header,
                                       base::Result<std::string> document) {
  if (!document) return std::unexpected(std::move(document.error()));
  document->insert(0, header);
  // The file is private to the user since it names their folders and hosts.
  // The temporary name is fixed: the coordinator's lock and the lock of the
  // value being saved keep to one writer of a file at a time.
  auto written = base::replace_file(path, *document,
                                    {.mode = 0600, .fixed_temporary = beside(path, "toml.new")});
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace

std::optional<std::filesystem::path> layout_path(const ipc::Instance& instance) {
  return state_file("layout", instance);
}

std::optional<std::filesystem::path> remote_panes_path(const ipc::Instance& instance) {
  return state_file("remote-panes", instance);
}

ipc::layout::Workspace read_layout(const std::filesystem::path& path) {
  auto text = read_state_text(path);
  if (!text) {
    if (text.error().missing == config::FileMissing::No)
      logging::logger("marlinthd::layout")
          ->warn("reading {} failed: {}", path.string(), text.error().text);
    return {};
  }
  auto workspace = layout_from_toml(*text);
  if (workspace) return std::move(*workspace);
  logging::logger("marlinthd::layout")
      ->warn("{} can't be read, starting without it: {}", path.string(),
             workspace.error().display());
  // Kept for the user to look at, out of the way of the next save. Failing
  // to move it only means the next save overwrites it.
  (void)std::rename(path.c_str(), beside(path, "toml.bad").c_str());
  return {};
}

std::vector<ipc::layout::RemotePane> read_remote_panes(const std::filesystem::path& path) {
  auto text = read_state_text(path);
  if (!text) return {};
  auto panes = remote_panes_from_toml(*text);
  if (panes) return std::move(*panes);
  logging::logger("marlinthd::layout")
      ->warn("{} can't be read: {}", path.string(), panes.error().display());
  return {};
}

base::Status write_layout(const std::filesystem::path& path,
                          const ipc::layout::Workspace& workspace) {
  return write_state(path, kLayoutHeader, layout_to_toml(workspace));
}

base::Status write_remote_panes(const std::filesystem::path& path,
                                const std::vector<ipc::layout::RemotePane>& panes) {
  return write_state(path, kRemotePanesHeader, remote_panes_to_toml(panes));
}

}  // namespace marlinth::daemon
