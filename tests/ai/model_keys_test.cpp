// The model keys over a store the test holds: where a key is filed, what
// reaches the store, how each kind of failure is worded, that a failed
// set-up is never tried again, that a bus that never answers cannot hold a
// call past its deadline, and what happens when libsecret can't be loaded.

#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/model_keys.hpp"
#include "ai/secret_library.hpp"
#include "ai/secret_service_store.hpp"
#include "base/unique_fd.hpp"
#include "isolated_folder.hpp"

namespace marlinth::ai {
namespace {

constexpr std::string_view kHint =
    ". The system's keychain may have no default keyring, or it's locked; on Linux, Passwords "
    "and Keys (Seahorse) creates or unlocks one";

// Records what it is asked and answers with `failure` when there is one.
struct RecordingStore final : KeyStore {
  struct Call {
    std::string service, account, label, secret;
  };
  std::vector<Call>* calls;
  std::optional<KeychainFailure> failure;

  KeychainResult<void> set_secret(const KeyEntryName& entry, std::string_view secret) override {
    calls->push_back({entry.service, entry.account, entry.label, std::string(secret)});
    if (failure) return std::unexpected(*failure);
    return {};
  }
  KeychainResult<void> delete_secret(const KeyEntryName& entry) override {
    calls->push_back({entry.service, entry.account, entry.label, {}});
    if (failure) return std::unexpected(*failure);
    return {};
  }
};

KeyStoreSetup recording(std::vector<RecordingStore::Call>& calls,
                        std::optional<KeychainFailure> failure = std::nullopt) {
  return [&calls, failure]() -> KeychainResult<std::unique_ptr<KeyStore>> {
    auto store = std::make_unique<RecordingStore>();
    store->calls = &calls;
    store->failure = failure;
    return store;
  };
}

TEST(ModelKeys, KeyIsTrimmedAndFiledUnderTheNameExactly) {
  std::vector<RecordingStore::Call> calls;
  ModelKeys keys(recording(calls));
  ASSERT_TRUE(keys.keep("Claude  Sonnet ", " \t sk-1\u3000\r\n"));
  ASSERT_TRUE(keys.forget("claude sonnet"));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].service, "marlinth");
  EXPECT_EQ(calls[0].account, "ai:Claude  Sonnet ");
  EXPECT_EQ(calls[0].label, "Marlinth: key for Claude  Sonnet ");
  EXPECT_EQ(calls[0].secret, "sk-1");
  EXPECT_EQ(calls[1].account, "ai:claude sonnet");
}

// Built by a constructor, not as an aggregate: g++ 12 at -O3 takes the
// cleanup of a braced list of aggregates holding a struct with a string for
// reads of strings never initialised.
struct FailureCase {
  FailureCase(std::string name, KeychainFailure failure, std::string keep_error,
              std::string forget_error)
      : name(std::move(name)),
        failure(std::move(failure)),
        keep_error(std::move(keep_error)),
        forget_error(std::move(forget_error)) {}
  std::string name;
  KeychainFailure failure;
  std::string keep_error;  // empty: keeping succeeds
  std::string forget_error;
};

TEST(ModelKeys, FailuresAreWordedByKind) {
  const std::string platform = "Platform failure: no reply" + std::string(kHint);
  const std::string storage =
      "Couldn't access platform storage: Cannot create an item in a locked collection" +
      std::string(kHint);
  const std::vector<FailureCase> cases{
      {"platform",
       {KeychainFailureKind::PlatformFailure, "no reply"},
       "can't keep the key: " + platform,
       "can't forget the key: " + platform},
      {"storage",
       {KeychainFailureKind::NoStorageAccess, "Cannot create an item in a locked collection"},
       "can't keep the key: " + storage,
       "can't forget the key: " + storage},
      // Deleting what is not there is what was asked for.
      {"no entry",
       {KeychainFailureKind::NoEntry, {}},
       "can't keep the key: No matching credential found",
       ""},
  };
  for (const auto& c : cases) {
    std::vector<RecordingStore::Call> calls;
    ModelKeys keys(recording(calls, c.failure));
    auto kept = keys.keep("Claude Sonnet", "sk-1");
    auto forgot = keys.forget("Claude Sonnet");
    EXPECT_EQ(kept ? "" : kept.error().chain(), c.keep_error) << c.name;
    EXPECT_EQ(forgot ? "" : forgot.error().chain(), c.forget_error) << c.name;
  }
}

TEST(ModelKeys, FailedSetUpIsNeverTriedAgain) {
  int setups = 0;
  ModelKeys keys([&setups]() -> KeychainResult<std::unique_ptr<KeyStore>> {
    ++setups;
    return std::unexpected(KeychainFailure{KeychainFailureKind::NoDefaultStore, "no bus"});
  });
  const std::string unavailable =
      "the keychain isn't available: No default store has been set, so cannot search or create "
      "entries";
  for (int round = 0; round < 2; ++round) {
    auto kept = keys.keep("Claude Sonnet", "sk-1");
    auto forgot = keys.forget("Claude Sonnet");
    ASSERT_FALSE(kept);
    ASSERT_FALSE(forgot);
    EXPECT_EQ(kept.error().chain(), unavailable);
    EXPECT_EQ(forgot.error().chain(), unavailable);
  }
  EXPECT_EQ(setups, 1);
}

// A session bus whose socket takes connections and never says a word: the
// set-up gives up at its deadline instead of waiting for ever.
TEST(SecretServiceStore, SilentBusFailsAtTheDeadline) {
  test_support::IsolatedFolder folder("/tmp/mrn-keys-XXXXXX", {});
  const std::string socket_path = folder.root() + "/bus";
  base::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(listener);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 8), 0);
  folder.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_path);

  auto store = open_secret_service_store(std::chrono::milliseconds(1000));
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind, KeychainFailureKind::NoDefaultStore);
  EXPECT_EQ(store.error().cause, "the keychain didn't answer in 1 seconds");
}

// Real files through the real loader: libsecret itself has every function
// the store calls (GLib's found through it); a file that isn't there, or a
// library that isn't libsecret, is no keychain, and the loader says why.
TEST(SecretLibrary, LoadsOnlyALibraryWithEveryFunction) {
  struct Case {
    std::string file;
    std::string cause;  // empty: loads
  };
  const std::vector<Case> cases = {
      {kSecretLibraryFile, ""},
      {"libmarlinth-no-such-library.so.0", "libmarlinth-no-such-library.so.0: cannot open"},
      {"libc.so.6", "undefined symbol: secret_service_get_type"},
  };
  for (const Case& c : cases) {
    auto library = load_secret_library(c.file);
    if (c.cause.empty()) {
      ASSERT_TRUE(library) << c.file << ": " << library.error().cause;
      EXPECT_NE(library->g_str_equal, nullptr);
      continue;
    }
    ASSERT_FALSE(library) << c.file;
    EXPECT_EQ(library.error().kind, KeychainFailureKind::NoDefaultStore) << c.file;
    EXPECT_NE(library.error().cause.find(c.cause), std::string::npos) << library.error().cause;
  }
}

}  // namespace
}  // namespace marlinth::ai
