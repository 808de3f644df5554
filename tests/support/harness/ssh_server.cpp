/*
 * Starts an sshd on the loopback address and builds the ssh arguments that reach it. The
 * constructor checks for the program, makes the keys, writes the configuration and starts the
 * child; when sshd is missing, a key cannot be made or the start fails, it leaves a reason in
 * why_not_ and ready_ stays false. ready_ turns true only after a connection to the port has
 * succeeded, so callers ask it before they use ssh_args.
 */
#include "ssh_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/unique_fd.hpp"
#include "wait_until.hpp"

namespace marlinth::test_support {
namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";

// A port the system just gave out and took back: free unless another program
// grabs it in the moment before sshd binds it.
int free_port() {
  base::UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the address is still 0, which lets the system choose one; getsockname reads the
  // choice back. The probe closes on return, so sshd can bind the port.
  if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
  socklen_t size = sizeof address;
  if (::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  return ntohs(address.sin_port);
}

bool accepts(int port) {
  base::UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool make_key(const std::string& path) {
  // ssh-keygen also writes the public half to path + ".pub", which the constructor copies to
  // authorized_keys.
  ChildProcess keygen("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", path});
  return keygen.wait_exit() == 0;
}

}  // namespace

SshServer::SshServer(const std::string& folder, const std::string& extra_config) : folder_(folder) {
  if (!std::filesystem::exists(kSshd)) {
    why_not_ = "sshd is not installed";
    return;
  }
  if (!make_key(folder_ + "/host_key") || !make_key(folder_ + "/user_key")) {
    why_not_ = "ssh-keygen failed";
    return;
  }
  std::filesystem::copy_file(folder_ + "/user_key.pub", folder_ + "/authorized_keys");
  // sshd wants its privilege-separation folder when it runs as root.
  if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
  port_ = free_port();
  std::ofstream(folder_ + "/sshd_config")
      << "ListenAddress 127.0.0.1\n"
      << "HostKey " << folder_ << "/host_key\n"
      << "AuthorizedKeysFile " << folder_ << "/authorized_keys\n"
      << "PidFile " << folder_ << "/sshd.pid\n"
      << "UsePAM no\nPasswordAuthentication no\nStrictModes no\n"
      << extra_config;
  // -D keeps sshd in the foreground, so it stays this child and ends with it; -e sends its log to
  // standard error, where the failure text below comes from.
  sshd_ = std::make_unique<ChildProcess>(
      kSshd, std::vector<std::string>{"-D", "-e", "-f", folder_ + "/sshd_config", "-p",
                                      std::to_string(port_)});
  // The wait also ends when sshd exits, so a refused configuration does not use up the whole
  // patience. A true result therefore does not prove that sshd listens, and the port is tried once
  // more below.
  const bool listening =
      wait_until([&] { return accepts(port_) || sshd_->wait_exit(std::chrono::milliseconds(0)); },
                 kChildPatience, std::chrono::milliseconds(20));
  if (!listening || !accepts(port_)) {
    why_not_ = "sshd did not start: " + sshd_->read_stderr(std::chrono::seconds(1));
    sshd_.reset();
    return;
  }
  ready_ = true;
}

SshServer::~SshServer() = default;  // the child is killed and reaped with sshd_

std::vector<std::string> SshServer::ssh_args(const std::string& remote) const {
  // BatchMode makes ssh fail instead of prompting, and accept-new records the host key at the
  // first connection in a known_hosts file of this folder.
  return {"-F",        "/dev/null",
          "-p",        std::to_string(port_),
          "-i",        folder_ + "/user_key",
          "-o",        "IdentitiesOnly=yes",
          "-o",        "BatchMode=yes",
          "-o",        "UserKnownHostsFile=" + folder_ + "/known_hosts",
          "-o",        "StrictHostKeyChecking=accept-new",
          "127.0.0.1", remote};
}

}  // namespace marlinth::test_support
