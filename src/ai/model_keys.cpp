/*
 * Stores and deletes secrets in a keychain under an entry name derived from a model's name. Both
 * operations first fetch the store, which a once-flag opens on the first request, then make a
 * single call on it through a plain pointer; `ModelKeys` keeps the ownership. A keychain failure
 * is wrapped in the error of the step that failed, with the keychain's text as its cause. The free
 * functions forward to one instance shared by the process.
 */
#include "ai/model_keys.hpp"

#include <fmt/format.h>

#include "ai/secret_service_store.hpp"
#include "base/trim.hpp"

namespace marlinth::ai {

std::string_view describe(ModelKeyError error) {
  switch (error) {
    case ModelKeyError::Unavailable:
      return "the keychain isn't available";
    case ModelKeyError::CantKeep:
      return "can't keep the key";
    case ModelKeyError::CantForget:
      return "can't forget the key";
  }
  return "";
}

KeyEntryName model_key_name(std::string_view model) {
  // For the model `m 1` the account is `ai:m 1` and the label `Marlinth: key for m 1`.
  return {std::string(kKeyService), fmt::format("ai:{}", model),
          fmt::format("Marlinth: key for {}", model)};
}

namespace {

base::Error failed(ModelKeyError error, const KeychainFailure& failure) {
  return base::Error(error).because(keychain_error_text(failure));
}

}  // namespace

KeychainResult<KeyStore*> ModelKeys::default_key_store() {
  std::call_once(once_, [this] {
    auto made = setup_();
    // A failed setup is kept as no store: every later call gives the same
    // failure without trying the bus again.
    if (made) store_ = std::move(*made);
  });
  if (!store_) return std::unexpected(KeychainFailure{KeychainFailureKind::NoDefaultStore, {}});
  return store_.get();
}

base::Result<KeyStore*> ModelKeys::key_entry() {
  auto store = default_key_store();
  if (!store) return std::unexpected(failed(ModelKeyError::Unavailable, store.error()));
  return *store;
}

base::Status ModelKeys::keep(std::string_view model, std::string_view key) {
  auto store = key_entry();
  if (!store) return std::unexpected(std::move(store.error()));
  auto set = (*store)->set_secret(model_key_name(model), base::trim_white_space(key));
  if (!set) return std::unexpected(failed(ModelKeyError::CantKeep, set.error()));
  return {};
}

base::Status ModelKeys::forget(std::string_view model) {
  auto store = key_entry();
  if (!store) return std::unexpected(std::move(store.error()));
  auto deleted = (*store)->delete_secret(model_key_name(model));
  // The store reports a missing entry as a failure; it becomes success here, so forgetting a key
  // twice works.
  if (!deleted && deleted.error().kind != KeychainFailureKind::NoEntry) {
    return std::unexpected(failed(ModelKeyError::CantForget, deleted.error()));
  }
  return {};
}

namespace {

// Never destroyed: the store's objects belong to GLib's threads, which may
// still run when the process ends.
ModelKeys& process_model_keys() {
  // The static is made once even when first calls race, and making it opens nothing: the lambda
  // runs at the first request for the store.
  static ModelKeys* const keys =
      new ModelKeys([] { return open_secret_service_store(kKeychainPatience); });
  return *keys;
}

}  // namespace

base::Status keep_model_key(std::string_view model, std::string_view key) {
  return process_model_keys().keep(model, key);
}

base::Status forget_model_key(std::string_view model) {
  return process_model_keys().forget(model);
}

}  // namespace marlinth::ai
