#pragma once
// The keychain on Linux: the freedesktop Secret Service on the D-Bus session
// bus, through libsecret.
//
// Each secret is an item of the default collection with the two string
// attributes "service" and "account" (the schema's name is not matched, so
// `secret-tool lookup service S account A` finds it), labelled with the
// entry's label; storing again replaces the item.
//
// Every call waits at most `patience`: a bus that never answers, or an
// unlock prompt nobody sees, would otherwise hold the command forever. The
// calls run on a main context of the store's own, so nothing else in the
// process has to run a GLib loop.

#include <chrono>

#include "ai/key_store.hpp"

namespace marlinth::ai {

// Long enough for a person to answer a desktop unlock prompt.
inline constexpr std::chrono::seconds kKeychainPatience{120};

// Loads libsecret (secret_library.hpp), connects to the Secret Service and
// opens a session for passing secrets; NoDefaultStore with the reason when
// the library can't be loaded or the bus or the service can't be reached.
[[nodiscard]] KeychainResult<std::unique_ptr<KeyStore>> open_secret_service_store(
    std::chrono::milliseconds patience);

}  // namespace marlinth::ai
