#pragma once
// The API keys of AI models in the user's keychain. A model's key is filed
// under the service "marlinth" and the account "ai:" followed by the model's
// name exactly as given (blanks and letter case kept), so the same model
// always names the same entry and setting a key again replaces it. Nothing
// here reads a key back.
//
// The store is set up once per process, on first use, and never again: when
// that fails (no session bus, no keychain service) every later call fails the
// same way without touching the bus. Every failure is worded for the user
// and never holds the key.

#include <memory>
#include <mutex>
#include <string_view>

#include "ai/key_store.hpp"
#include "base/error.hpp"

namespace marlinth::ai {

enum class ModelKeyError {
  Unavailable,
  CantKeep,
  CantForget,
};
std::string_view describe(ModelKeyError error);

inline constexpr std::string_view kKeyService = "marlinth";

// The entry of `model`'s key.
KeyEntryName model_key_name(std::string_view model);

// One process's keychain: the store made by `setup` on first use.
class ModelKeys {
 public:
  explicit ModelKeys(KeyStoreSetup setup) : setup_(std::move(setup)) {}

  // Stores `key`, white space trimmed from both ends, as `model`'s key.
  [[nodiscard]] base::Status keep(std::string_view model, std::string_view key);
  // Deletes `model`'s key; a model without one counts as done.
  [[nodiscard]] base::Status forget(std::string_view model);

 private:
  // The store, set up on the first call; NoDefaultStore when that failed.
  [[nodiscard]] KeychainResult<KeyStore*> default_key_store();
  [[nodiscard]] base::Result<KeyStore*> key_entry();

  KeyStoreSetup setup_;
  std::once_flag once_;
  std::unique_ptr<KeyStore> store_;
};

// The process's keychain, the Secret Service on the session bus.
[[nodiscard]] base::Status keep_model_key(std::string_view model, std::string_view key);
[[nodiscard]] base::Status forget_model_key(std::string_view model);

}  // namespace marlinth::ai
