/*
 * Defines the possible replies as value records and joins them into one variant, so a reader first
 * finds out which alternative it holds and then takes its data. Lists of sessions, panes and
 * projects travel as vectors, and an application's answer is nested whole inside Answered. The
 * records depend on the layout, application and session types, which must be complete before they
 * are used here.
 */
#pragma once
// CoordinatorReply: the coordinator's answer to one request, on the same
// connection; and Project, one git repository of the Projects reply.
// Alternative order is the wire index, field order the wire order.

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ipc/frame.hpp"
#include "ipc/layout/layout.hpp"
#include "ipc/protocol/app_messages.hpp"
#include "ipc/protocol/records.hpp"
#include "ipc/variant_class.hpp"

namespace marlinth::ipc {

// The first three strings and the two flags can be read in every record. The rest means something
// only when detailed is true: with false, an empty branch list does not say that the repository
// has no branches.
struct Project {
  std::string repo_folder;
  std::string repo_display;  // under the home folder written "~/..."
  std::string worktree_folder;
  bool asked = false;     // named by the request
  bool detailed = false;  // the fields below are filled
  std::string branch;
  std::vector<std::string> branches;
  // Pairs in a vector, so the order is kept and a branch is not forced to be unique.
  std::vector<std::pair<std::string, std::string>> worktrees;  // (branch, folder)
  std::string agent_branch;
  static constexpr auto fields =
      std::tuple{&Project::repo_folder, &Project::repo_display, &Project::worktree_folder,
                 &Project::asked,       &Project::detailed,     &Project::branch,
                 &Project::branches,    &Project::worktrees,    &Project::agent_branch};
  friend bool operator==(const Project&, const Project&) = default;
};

namespace reply {
struct Started {
  SessionInfo session;
  static constexpr auto fields = std::tuple{&Started::session};
  friend bool operator==(const Started&, const Started&) = default;
};
// An empty vector is a valid reply and differs from Failed.
struct SessionList {
  std::vector<SessionInfo> sessions;
  static constexpr auto fields = std::tuple{&SessionList::sessions};
  friend bool operator==(const SessionList&, const SessionList&) = default;
};
// The coordinator's own failure. A failure reported by the application arrives as
// app_answer::Failed inside Answered instead, so a client that asked the application has to check
// both levels.
struct Failed {
  std::string message;  // for the user, shown unchanged
  static constexpr auto fields = std::tuple{&Failed::message};
  friend bool operator==(const Failed&, const Failed&) = default;
};
struct Layout {
  layout::Workspace workspace;
  static constexpr auto fields = std::tuple{&Layout::workspace};
  friend bool operator==(const Layout&, const Layout&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Done);
// Two separate empty replies tell a successful link from one that was already there, without a
// text to compare.
MARLINTH_IPC_EMPTY_RECORD(AppLinked);
MARLINTH_IPC_EMPTY_RECORD(AppAlreadyLinked);
// Wraps the AppAnswer unchanged in type, so the answer keeps its own alternative index inside this
// one.
struct Answered {
  AppAnswer answer;
  static constexpr auto fields = std::tuple{&Answered::answer};
  friend bool operator==(const Answered&, const Answered&) = default;
};
struct RemotePanes {
  std::vector<layout::RemotePane> panes;
  static constexpr auto fields = std::tuple{&RemotePanes::panes};
  friend bool operator==(const RemotePanes&, const RemotePanes&) = default;
};
struct Projects {
  std::vector<Project> projects;
  static constexpr auto fields = std::tuple{&Projects::projects};
  friend bool operator==(const Projects&, const Projects&) = default;
};
struct Worktree {
  std::string folder;
  static constexpr auto fields = std::tuple{&Worktree::folder};
  friend bool operator==(const Worktree&, const Worktree&) = default;
};
}  // namespace reply

// Positions run from 0 for Started to 10 for Worktree. New replies belong at the end, because an
// insertion would renumber those after it.
MARLINTH_IPC_VARIANT_CLASS(CoordinatorReply, reply::Started, reply::SessionList, reply::Failed,
                           reply::Layout, reply::Done, reply::AppLinked, reply::AppAlreadyLinked,
                           reply::Answered, reply::RemotePanes, reply::Projects, reply::Worktree);

}  // namespace marlinth::ipc

// Compiled once, in replies.cpp.
namespace marlinth::ipc::codec {
MARLINTH_IPC_DECLARE_WIRE(CoordinatorReply);
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc {

// Handles the body alone; send_reply and read_reply below deal with the frame around it and can
// fail on the stream as well.
void encode_reply(codec::BodyEncoder& out, const CoordinatorReply& reply);
[[nodiscard]] codec::Decoded<CoordinatorReply> decode_reply(codec::BodyDecoder& in);

[[nodiscard]] std::expected<CoordinatorReply, FrameError> read_reply(ByteReader& reader);
[[nodiscard]] std::expected<void, FrameError> send_reply(ByteWriter& writer,
                                                         const CoordinatorReply& reply);

}  // namespace marlinth::ipc
