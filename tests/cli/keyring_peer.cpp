/*
 * Starts a private D-Bus daemon and a gnome-keyring daemon on it, each constructor returning only
 * once its process can be used. The bus counts as ready when it has printed its address, which the
 * keyring then gets through its environment. The keyring counts as ready when dbus-send finds the
 * Secret Service's name owned. A bus must therefore exist before a keyring, and a failed start
 * throws.
 */
#include "keyring_peer.hpp"

#include <fstream>
#include <stdexcept>

#include "wait_for.hpp"

namespace marlinth::cli::testing {
namespace {

using test_support::ChildProcess;

// The folder is inserted as it is, so its path must hold no character that XML or a D-Bus address
// needs escaped.
std::string bus_config(const std::string& folder) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
         folder + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

bool secrets_name_owned(const std::string& address) {
  ChildProcess ask("/usr/bin/dbus-send",
                   {"--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus", "/",
                    "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
  bool owned = false;
  while (auto line = ask.read_line()) {
    if (line->find("boolean true") != std::string::npos) owned = true;
  }
  return ask.wait_exit() == 0 && owned;
}

}  // namespace

SessionBus::SessionBus(const std::string& folder) {
  const std::string config = folder + "/bus.conf";
  // The temporary stream closes at the end of this statement, so the configuration is on disk
  // before the daemon starts.
  std::ofstream(config) << bus_config(folder);
  daemon_.emplace("/usr/bin/dbus-daemon", std::vector<std::string>{"--nofork", "--print-address=1",
                                                                   "--config-file=" + config});
  auto line = daemon_->read_line();
  if (!line || line->empty()) throw std::runtime_error("dbus-daemon gave no address");
  address_ = *line;
}

Keyring::Keyring(const SessionBus& bus, const std::string& home, Start start) {
  std::vector<std::string> args{"--foreground", "--components=secrets"};
  if (start == Start::Unlocked) args.emplace_back("--unlock");
  daemon_.emplace("/usr/bin/gnome-keyring-daemon", args,
                  ChildProcess::Env{{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                    {"HOME", home},
                                    {"XDG_DATA_HOME", home + "/data"},
                                    {"XDG_RUNTIME_DIR", home}},
                  ChildProcess::Stderr::Pipe, ChildProcess::Stdin::Pipe);
  // The password of the login keyring, read before it touches the bus.
  if (start == Start::Unlocked) daemon_->write("pw");
  // The password has no newline, so end of input is what completes it.
  daemon_->close_stdin();
  if (!test_support::wait_for("gnome-keyring to serve the Secret Service",
                              [&bus] { return secrets_name_owned(bus.address()); })) {
    throw std::runtime_error("gnome-keyring did not start");
  }
}

}  // namespace marlinth::cli::testing
