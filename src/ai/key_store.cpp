#include "ai/key_store.hpp"

#include <fmt/format.h>

namespace marlinth::ai {
namespace {

// What helps when the keyring is missing or locked, the usual reasons for
// the two kinds that get it.
constexpr std::string_view kKeyringHint =
    ". The system's keychain may have no default keyring, or it's locked; on Linux, Passwords "
    "and Keys (Seahorse) creates or unlocks one";

}  // namespace

std::string keychain_error_text(const KeychainFailure& failure) {
  switch (failure.kind) {
    case KeychainFailureKind::PlatformFailure:
      return fmt::format("Platform failure: {}{}", failure.cause, kKeyringHint);
    case KeychainFailureKind::NoStorageAccess:
      return fmt::format("Couldn't access platform storage: {}{}", failure.cause, kKeyringHint);
    case KeychainFailureKind::NoEntry:
      return "No matching credential found";
    case KeychainFailureKind::NoDefaultStore:
      return "No default store has been set, so cannot search or create entries";
  }
  return failure.cause;
}

}  // namespace marlinth::ai
