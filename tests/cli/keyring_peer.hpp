#pragma once
// Real keychain peers for the `ai key` tests: a private D-Bus session bus
// and gnome-keyring's Secret Service on it, each a child process owned (and
// on destruction killed and reaped) by its object, so nothing outlives a
// test. The bus activates nothing: no service folders are configured, so
// what answers on it is only what a test started.

#include <optional>
#include <string>

#include "child_process.hpp"

namespace marlinth::cli::testing {

class SessionBus {
 public:
  // Listens in `folder`, which must outlive the bus.
  explicit SessionBus(const std::string& folder);
  const std::string& address() const { return address_; }

 private:
  std::optional<test_support::ChildProcess> daemon_;
  std::string address_;
};

class Keyring {
 public:
  // Unlocked starts with the login keyring unlocked (made on first start);
  // Locked leaves it as it is on disk, which after a first start is locked.
  enum class Start { Unlocked, Locked };
  // Keeps its keyrings under `home`; serves on `bus`, once it has taken the
  // Secret Service's name there.
  Keyring(const SessionBus& bus, const std::string& home, Start start);

 private:
  std::optional<test_support::ChildProcess> daemon_;
};

}  // namespace marlinth::cli::testing
