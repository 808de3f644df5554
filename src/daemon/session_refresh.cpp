/*
 * Brings the coordinator's record of sessions in line with the endpoints that exist, and clears
 * away endpoints nobody serves. refresh_sessions lists the endpoints, picks those whose record is
 * missing or stale, probes each on its own thread and merges the answers that arrive in time. The
 * session map and the set of IDs being probed are shared state, each behind its own lock. A
 * refused connection alone doesn't prove a host gone, so removal follows only after a check of the
 * lock holder or a second look after a pause.
 */
#include "daemon/session_refresh.hpp"

#include <sys/stat.h>

#include <optional>
#include <set>
#include <thread>

#include "base/channel.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint_lock.hpp"
#include "ipc/session/probe.hpp"
#include "logging/log_setup.hpp"
#include "logging/panic.hpp"
#include "logging/thread.hpp"

namespace marlinth::daemon {
namespace {

struct PendingProbe {
  ipc::Endpoint endpoint;
  ipc::SessionId id;
  base::Receiver<ProbeResult> outcome;
};

// Device and inode together tell whether a path still names the same file, even if a new socket
// was made under the old name.
std::optional<std::pair<dev_t, ino_t>> file_identity(const ipc::Endpoint& endpoint) {
  struct stat st {};
  if (::stat(endpoint.path().c_str(), &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

// Only a refusal counts as Gone. Whatever else went wrong gives the default result, which leads to
// no removal.
ProbeResult from_probe(ipc::session::ProbeOutcome outcome) {
  if (auto* answered = std::get_if<ipc::session::probe::Answered>(&outcome)) {
    return {ProbeOutcomeKind::Described, answered->pid, std::move(answered->label)};
  }
  if (std::holds_alternative<ipc::session::probe::Refused>(outcome))
    return {ProbeOutcomeKind::Gone, 0, {}};
  return {};
}

// An entry that has never answered is always too old; otherwise the limit itself already counts as
// too old.
bool too_old(const SessionEntry& entry, Clock::time_point now) {
  return !entry.answered || now - *entry.answered >= kAnswerTrusted;
}

void run_probe(base::Sender<ProbeResult> sender, const ipc::Endpoint& endpoint,
               std::shared_ptr<ProbingSet> probing, ipc::SessionId id) {
  ProbeResult result = probe_endpoint(endpoint);
  // Taken out before the result is sent, so whoever has received the result can have the session
  // probed again. The set is held by shared pointer because this thread may outlast the refresh
  // that started it.
  probing->lock()->erase(id);
  (void)sender.try_send(std::move(result));
}

}  // namespace

// A refusal is checked against the holder of the endpoint's lock: alive overrules it, gone
// confirms it. If the holder is unknown, the endpoint is probed once more after a pause.
ProbeResult probe_endpoint(const ipc::Endpoint& endpoint) {
  const auto before = file_identity(endpoint);
  ProbeResult result = from_probe(ipc::session::probe_session(endpoint));
  if (result.kind != ProbeOutcomeKind::Gone) return result;
  switch (ipc::endpoint_holder(endpoint)) {
    case ipc::EndpointHolder::Alive:
      return {};
    case ipc::EndpointHolder::Gone:
      return result;
    case ipc::EndpointHolder::Unknown:
      break;
  }
  std::this_thread::sleep_for(kRefusedRecheck);
  const auto after = file_identity(endpoint);
  // A file that was missing, vanished or was replaced during the pause may belong to another host
  // by now, so the earlier refusal says nothing about it.
  if (!before || before != after) return {};
  return from_probe(ipc::session::probe_session(endpoint));
}

void remove_gone_endpoints(const Coordinator& coordinator) {
  auto listed = ipc::list_sessions(coordinator.instance);
  if (!listed) return;
  // All refusals are gathered before one shared pause: five dead sockets cost one kRefusedRecheck,
  // not five. The file noted beforehand goes along to the removal, so it can be compared with what
  // is there afterwards.
  std::vector<std::pair<ipc::Endpoint, ipc::SocketFile>> refused;
  for (const auto& [id, endpoint] : *listed) {
    auto file = ipc::socket_file(endpoint);
    if (file && ipc::refuses_connections(endpoint)) refused.emplace_back(endpoint, *file);
  }
  if (refused.empty()) return;
  std::this_thread::sleep_for(kRefusedRecheck);
  auto log = logging::logger("marlinthd");
  for (const auto& [endpoint, file] : refused)
    if (ipc::remove_stale_endpoint(endpoint, file))
      log->info("removed {}, left by a session host that is gone", endpoint.path());
}

std::vector<ipc::SessionInfo> refresh_sessions(Coordinator& coordinator) {
  auto log = logging::logger("marlinthd");
  std::vector<std::pair<ipc::SessionId, ipc::Endpoint>> listing;
  if (auto listed = ipc::list_sessions(coordinator.instance)) {
    listing = std::move(*listed);
  } else {
    log->warn("listing session endpoints failed: {}", listed.error().text());
  }
  std::set<ipc::SessionId> listed_ids;
  for (const auto& [id, endpoint] : listing) listed_ids.insert(id);

  std::vector<std::pair<ipc::SessionId, ipc::Endpoint>> chosen;
  {
    // Both locks are released at the end of this block, before any probe starts, since run_probe
    // takes the probing lock itself.
    auto sessions = coordinator.sessions.lock();
    auto probing = coordinator.probing->lock();
    const auto now = Clock::now();
    for (const auto& [id, endpoint] : listing) {
      auto entry = sessions->find(id);
      const bool wanted =
          entry == sessions->end() || (!entry->second.fresh && too_old(entry->second, now));
      // The insertion fails while an earlier refresh's probe of this ID is still running, so a
      // session has one probe at a time.
      if (wanted && probing->insert(id).second) chosen.emplace_back(id, endpoint);
    }
  }

  std::vector<PendingProbe> pending;
  for (auto& [id, endpoint] : chosen) {
    // Room for the single result a probe sends, so its try_send never finds the channel full.
    auto [tx, rx] = base::bounded_channel<ProbeResult>(1);
    try {
      // Detached, with its own copies of what it uses, because a slow probe may still run after
      // the deadline has passed.
      logging::start_thread("session-probe", [tx = std::move(tx), endpoint,
                                              probing = coordinator.probing, id]() mutable {
        run_probe(std::move(tx), endpoint, probing, id);
      }).detach();
    } catch (const std::system_error&) {
      logging::panic("failed to spawn thread");
    }
    pending.push_back(PendingProbe{endpoint, id, std::move(rx)});
  }
  // One deadline for all probes together: three silent sessions hold the refresh up for one
  // kRefreshDeadline, not three.
  const auto deadline = Clock::now() + kRefreshDeadline;

  auto sessions = coordinator.sessions.lock();
  const auto now = Clock::now();
  // Runs before the answers are merged, so a stale record is dropped here and comes back below
  // only if its session has just described itself. Fresh records stay even when their endpoint
  // wasn't listed.
  std::erase_if(*sessions, [&](const auto& item) {
    const SessionEntry& entry = item.second;
    return !entry.fresh && (!listed_ids.contains(item.first) || too_old(entry, now));
  });
  for (auto& probe : pending) {
    auto outcome = probe.outcome.receive_until(deadline);
    if (outcome && outcome->kind == ProbeOutcomeKind::Described) {
      ipc::SessionInfo info{probe.id, probe.endpoint.path(), outcome->pid,
                            std::move(outcome->label)};
      (*sessions)[probe.id] = SessionEntry{std::move(info), Clock::now(), false};
    } else if (outcome && outcome->kind == ProbeOutcomeKind::Gone) {
      log->debug("removing {}, left by a session that ended", probe.endpoint.path());
      ipc::remove_endpoint(probe.endpoint);
      ipc::remove_endpoint_lock(probe.endpoint);
    } else {
      // No answer in time is not proof of an end: the endpoint stays, and a later refresh can
      // probe it again.
      log->debug("the session at {} didn't answer", probe.endpoint.path());
    }
  }
  std::vector<ipc::SessionInfo> result;
  for (const auto& [id, entry] : *sessions) result.push_back(entry.info);
  return result;
}

}  // namespace marlinth::daemon
