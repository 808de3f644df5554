#pragma once
// A private sshd on 127.0.0.1 for end-to-end tests over ssh (the bridge, the
// terminfo install): host and user keys made with ssh-keygen in a temporary
// folder, an authorized_keys file of its own, a free port above 1024. It runs
// as long as the object. `ready()` is false, with `why_not()`, when sshd
// cannot run here; tests skip then.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace marlinth::test_support {

class SshServer {
 public:
  // `folder` must exist and be private. `extra_config` is added to sshd's
  // configuration (lines such as "SetEnv HOME=...").
  explicit SshServer(const std::string& folder, const std::string& extra_config = "");
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  bool ready() const { return ready_; }
  const std::string& why_not() const { return why_not_; }
  int port() const { return port_; }
  // The ssh command line that runs `remote` on this server, without a
  // configuration file or agent of the user's.
  std::vector<std::string> ssh_args(const std::string& remote) const;

 private:
  std::string folder_;
  int port_ = 0;
  bool ready_ = false;
  std::string why_not_;
  std::unique_ptr<ChildProcess> sshd_;
};

}  // namespace marlinth::test_support
