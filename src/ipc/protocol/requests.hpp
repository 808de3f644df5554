#pragma once
// CoordinatorRequest: what a client writes to the coordinator after the hello,
// one per frame, each answered by one CoordinatorReply. Alternative order is
// the wire index and field order the wire order; each later StartSession form
// carries the earlier form's fields and appends one record. The decoder takes
// every variant from every client; a client that may meet an older
// coordinator checks the agreed version before sending a newer form.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ipc/frame.hpp"
#include "ipc/layout/layout.hpp"
#include "ipc/protocol/app_messages.hpp"
#include "ipc/protocol/records.hpp"
#include "ipc/variant_class.hpp"

namespace marlinth::ipc {

namespace request {
struct StartSession {
  LaunchSpec launch;
  base::TermSize size;
  static constexpr auto fields = std::tuple{&StartSession::launch, &StartSession::size};
  friend bool operator==(const StartSession&, const StartSession&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(ListSessions);
MARLINTH_IPC_EMPTY_RECORD(GetLayout);
struct SaveLayout {
  layout::Workspace workspace;
  static constexpr auto fields = std::tuple{&SaveLayout::workspace};
  friend bool operator==(const SaveLayout&, const SaveLayout&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(LinkApp);
struct OpenInApp {
  LaunchSpec launch;
  static constexpr auto fields = std::tuple{&OpenInApp::launch};
  friend bool operator==(const OpenInApp&, const OpenInApp&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Stop);
struct StartSessionTerm {
  LaunchSpec launch;
  base::TermSize size;
  TermOptions term_options;
  static constexpr auto fields = std::tuple{&StartSessionTerm::launch, &StartSessionTerm::size,
                                            &StartSessionTerm::term_options};
  friend bool operator==(const StartSessionTerm&, const StartSessionTerm&) = default;
};
struct AskApp {
  AppCommand command;
  static constexpr auto fields = std::tuple{&AskApp::command};
  friend bool operator==(const AskApp&, const AskApp&) = default;
};
struct AppAnswered {
  uint64_t ask_id = 0;
  AppAnswer answer;
  static constexpr auto fields = std::tuple{&AppAnswered::ask_id, &AppAnswered::answer};
  friend bool operator==(const AppAnswered&, const AppAnswered&) = default;
};
struct StartSessionShell {
  LaunchSpec launch;
  base::TermSize size;
  TermOptions term_options;
  ShellOptions shell_options;
  static constexpr auto fields =
      std::tuple{&StartSessionShell::launch, &StartSessionShell::size,
                 &StartSessionShell::term_options, &StartSessionShell::shell_options};
  friend bool operator==(const StartSessionShell&, const StartSessionShell&) = default;
};
struct SaveRemotePanes {
  std::vector<layout::RemotePane> panes;
  static constexpr auto fields = std::tuple{&SaveRemotePanes::panes};
  friend bool operator==(const SaveRemotePanes&, const SaveRemotePanes&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(GetRemotePanes);
struct StartSessionFrom {
  LaunchSpec launch;
  base::TermSize size;
  TermOptions term_options;
  ShellOptions shell_options;
  std::string from;
  static constexpr auto fields = std::tuple{
      &StartSessionFrom::launch, &StartSessionFrom::size, &StartSessionFrom::term_options,
      &StartSessionFrom::shell_options, &StartSessionFrom::from};
  friend bool operator==(const StartSessionFrom&, const StartSessionFrom&) = default;
};
struct ListProjects {
  std::optional<std::string> repository;
  std::vector<std::string> folders;
  static constexpr auto fields = std::tuple{&ListProjects::repository, &ListProjects::folders};
  friend bool operator==(const ListProjects&, const ListProjects&) = default;
};
struct AddWorktree {
  std::string repository;
  std::string branch;
  std::optional<std::string> base;
  static constexpr auto fields =
      std::tuple{&AddWorktree::repository, &AddWorktree::branch, &AddWorktree::base};
  friend bool operator==(const AddWorktree&, const AddWorktree&) = default;
};
}  // namespace request

MARLINTH_IPC_VARIANT_CLASS(CoordinatorRequest, request::StartSession, request::ListSessions,
                           request::GetLayout, request::SaveLayout, request::LinkApp,
                           request::OpenInApp, request::Stop, request::StartSessionTerm,
                           request::AskApp, request::AppAnswered, request::StartSessionShell,
                           request::SaveRemotePanes, request::GetRemotePanes,
                           request::StartSessionFrom, request::ListProjects, request::AddWorktree);

}  // namespace marlinth::ipc

// Compiled once, in requests.cpp.
namespace marlinth::ipc::codec {
MARLINTH_IPC_DECLARE_WIRE(CoordinatorRequest);
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc {

// Any StartSession form with what it does not carry filled in: shell
// integration off, no TERM, shell ID, environment, init or origin, Clink auto.
struct SessionStart {
  LaunchSpec launch;
  base::TermSize size;
  TermOptions term_options;
  ShellOptions shell_options;
  std::optional<std::string> from;
};
// The session start a request asks for, if it is one of the StartSession forms.
std::optional<SessionStart> session_start(const CoordinatorRequest& request);

void encode_request(codec::BodyEncoder& out, const CoordinatorRequest& request);
[[nodiscard]] codec::Decoded<CoordinatorRequest> decode_request(codec::BodyDecoder& in);

[[nodiscard]] std::expected<CoordinatorRequest, FrameError> read_request(ByteReader& reader);
[[nodiscard]] std::expected<void, FrameError> send_request(ByteWriter& writer,
                                                           const CoordinatorRequest& request);

}  // namespace marlinth::ipc
