#pragma once
// The keychain as the AI features see it: a store of secrets, each filed
// under a service and an account, that can be set and deleted but is never
// read back here. `SecretServiceStore` (secret_service_store.hpp) is the real
// one; tests give their own.
//
// A store's failures are `KeychainFailure`s: a kind, which decides how the
// model-key commands word and treat it, and the cause the platform gave.
// Neither ever holds a secret.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace marlinth::ai {

enum class KeychainFailureKind {
  // The platform's keychain service failed in a way it does not explain.
  PlatformFailure,
  // The store is there but cannot be used: it is locked, or has no default
  // collection to keep secrets in.
  NoStorageAccess,
  // Nothing is filed under the service and account.
  NoEntry,
  // The store could not be set up (no session bus, no keychain service).
  NoDefaultStore,
};

struct KeychainFailure {
  KeychainFailureKind kind = KeychainFailureKind::PlatformFailure;
  // The platform's own words; empty for the kinds that need none.
  std::string cause;
};

template <typename T>
using KeychainResult = std::expected<T, KeychainFailure>;

// Where one secret is filed, and the label a keychain viewer shows for it.
struct KeyEntryName {
  std::string service;
  std::string account;
  std::string label;
};

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // Files `secret` under the entry's service and account, replacing any
  // secret already there.
  [[nodiscard]] virtual KeychainResult<void> set_secret(const KeyEntryName& entry,
                                                        std::string_view secret) = 0;
  // Deletes what is filed under the entry; NoEntry when there was nothing.
  [[nodiscard]] virtual KeychainResult<void> delete_secret(const KeyEntryName& entry) = 0;
};

// Makes the store a process uses; called at most once per process.
using KeyStoreSetup = std::function<KeychainResult<std::unique_ptr<KeyStore>>()>;

// The text of a failure as users read it: the kind's own text (with the
// cause where it has one) and, for the kinds a locked or missing keyring
// causes, the hint that says what to do.
std::string keychain_error_text(const KeychainFailure& failure);

}  // namespace marlinth::ai
