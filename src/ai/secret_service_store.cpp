/*
 * Keeps secrets in the Secret Service by driving libsecret's asynchronous calls as if they were
 * blocking ones with a deadline. Opening loads the library, creates a private main context and
 * connects on it; the store then keeps library, context and connection for its later calls. Each
 * operation starts a call through `CallLoop::run`, which iterates the context until the callback
 * or a timer fires, and then passes the result to the matching finish function. No result means a
 * timeout, and a `GError` is translated into a keychain failure.
 */
#include "ai/secret_service_store.hpp"

#include <memory>
#include <string>

#include "ai/secret_library.hpp"
#include "base/utf8.hpp"

namespace marlinth::ai {
namespace {

using std::chrono::milliseconds;

// After a call is cancelled at its deadline, how long its cancellation may
// take to come back before the call is abandoned where it stands.
constexpr milliseconds kCancelGrace{2000};

// Items are found by "service" and "account" alone, whoever wrote them.
const SecretSchema kSchema = {"marlinth.ModelKey",
                              SECRET_SCHEMA_DONT_MATCH_NAME,
                              {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

// The deleters carry the function table because GLib isn't linked: its functions are reachable
// only through the loaded library. `unique_ptr` doesn't call a deleter for null.
struct GObjectUnref {
  const SecretLibrary* library;
  void operator()(gpointer object) const { library->g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  const SecretLibrary* library;
  void operator()(GError* error) const { library->g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

KeychainFailure timed_out(milliseconds patience) {
  // The cast drops fractions, so a patience of 2500 ms reads as 2 seconds. The time spent waiting
  // for a cancellation isn't included.
  return {KeychainFailureKind::PlatformFailure,
          "the keychain didn't answer in " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) +
              " seconds"};
}

// Locked or missing collections are the user's to fix; the rest is the
// platform's.
KeychainFailure failure_of(const SecretLibrary& library, GError* error) {
  // Strips the D-Bus error name from the front of the message in place, so it has to come before
  // the message is read. Domain and code stay as they were.
  library.g_dbus_error_strip_remote_error(error);
  const bool storage =
      error->domain == library.secret_error_get_quark() &&
      (error->code == SECRET_ERROR_IS_LOCKED || error->code == SECRET_ERROR_NO_SUCH_OBJECT);
  return {storage ? KeychainFailureKind::NoStorageAccess : KeychainFailureKind::PlatformFailure,
          error->message};
}

// A private main context on which one asynchronous call at a time runs to
// its end or its deadline.
class CallLoop {
 public:
  explicit CallLoop(const SecretLibrary& library)
      : library_(library), context_(library.g_main_context_new()) {}
  ~CallLoop() { library_.g_main_context_unref(context_); }
  CallLoop(const CallLoop&) = delete;
  CallLoop& operator=(const CallLoop&) = delete;

  // Starts a call with `start(cancellable, callback, data)` and runs the
  // context until the call is ready; its result, or none at the deadline.
  template <typename Start>
  GObjectPtr<GAsyncResult> run(Start start, milliseconds patience) {
    // Shared with the callback, which may come after the call was given up:
    // then the outcome is left to it and never freed.
    auto* outcome = new Outcome{&library_};
    // Asynchronous GIO calls report to the context that is the thread's default when they start.
    // Without this push before `start`, the callback would go to another context and the loop
    // below would never see it. Every return pops it again, on the same thread.
    library_.g_main_context_push_thread_default(context_);
    GObjectPtr<GCancellable> cancellable(library_.g_cancellable_new(), {&library_});
    start(cancellable.get(), &Outcome::ready, outcome);
    const bool finished = run_until_ready(*outcome, patience);
    if (!finished) {
      // Cancelling doesn't end the call at once: the callback still has to come, and the context
      // must run for it. Hence the second wait, which makes a patience of 5000 ms last about 7000
      // ms at most.
      library_.g_cancellable_cancel(cancellable.get());
      if (!run_until_ready(*outcome, kCancelGrace)) {
        library_.g_main_context_pop_thread_default(context_);
        return {nullptr, {&library_}};
      }
    }
    library_.g_main_context_pop_thread_default(context_);
    // Takes over the reference that `ready` added. The callback has run by now and comes only
    // once, so the outcome can be deleted.
    GObjectPtr<GAsyncResult> result(outcome->result, {&library_});
    delete outcome;
    // A result that came only after the cancellation is released and reported as none, so the
    // caller sees a timeout.
    if (!finished) return {nullptr, {&library_}};
    return result;
  }

 private:
  struct Outcome {
    const SecretLibrary* library;
    GAsyncResult* result = nullptr;
    // Only stores the result and leaves the finish function to the caller. The extra reference
    // keeps the result alive after the callback returns, when GIO may drop its own.
    static void ready(GObject*, GAsyncResult* result, gpointer data) {
      auto* outcome = static_cast<Outcome*>(data);
      // Parenthesised: GLib's header makes `g_object_ref(...)` a macro.
      outcome->result = static_cast<GAsyncResult*>((outcome->library->g_object_ref)(result));
    }
  };

  bool run_until_ready(const Outcome& outcome, milliseconds patience) {
    bool passed = false;
    // The patience in milliseconds has to be non-negative and fit a `guint`.
    GSource* deadline = library_.g_timeout_source_new(static_cast<guint>(patience.count()));
    library_.g_source_set_callback(
        deadline,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &passed, nullptr);
    // The timer sits on the same context as the call, so it wakes the blocking iteration below;
    // without it a silent service would block the thread for good.
    library_.g_source_attach(deadline, context_);
    while (outcome.result == nullptr && !passed) library_.g_main_context_iteration(context_, TRUE);
    // The timer's callback writes to `passed` on this stack frame, so the source must be gone
    // before the function returns. Destroying it after it has fired is harmless, as the reference
    // is still held until the next line.
    library_.g_source_destroy(deadline);
    library_.g_source_unref(deadline);
    // Looks at the result and not at `passed`, so an answer arriving in the same iteration as the
    // deadline still counts.
    return outcome.result != nullptr;
  }

  const SecretLibrary& library_;
  GMainContext* context_;
};

struct AttributesUnref {
  const SecretLibrary* library;
  void operator()(GHashTable* table) const { library->g_hash_table_unref(table); }
};

// The attribute table of an entry; it points into `entry`, which must
// outlive it.
std::unique_ptr<GHashTable, AttributesUnref> attributes_of(const SecretLibrary& library,
                                                           const KeyEntryName& entry) {
  // A table made this way has no free functions and copies nothing, which is why the casts from
  // const are acceptable. Keys are compared by their text, not by address.
  std::unique_ptr<GHashTable, AttributesUnref> table(
      library.g_hash_table_new(library.g_str_hash, library.g_str_equal), {&library});
  library.g_hash_table_insert(table.get(), const_cast<char*>("service"),
                              const_cast<char*>(entry.service.c_str()));
  library.g_hash_table_insert(table.get(), const_cast<char*>("account"),
                              const_cast<char*>(entry.account.c_str()));
  return table;
}

// D-Bus carries only UTF-8 text, so a name that isn't can have no item.
bool fits_the_bus(const KeyEntryName& entry) {
  return base::is_valid_utf8(entry.service) && base::is_valid_utf8(entry.account) &&
         base::is_valid_utf8(entry.label);
}

class SecretServiceStore final : public KeyStore {
 public:
  SecretServiceStore(const SecretLibrary& library, std::unique_ptr<CallLoop> loop,
                     GObjectPtr<SecretService> service, milliseconds patience)
      : library_(library),
        loop_(std::move(loop)),
        service_(std::move(service)),
        patience_(patience) {}

  [[nodiscard]] KeychainResult<void> set_secret(const KeyEntryName& entry,
                                                std::string_view secret) override {
    if (!fits_the_bus(entry)) {
      return std::unexpected(
          KeychainFailure{KeychainFailureKind::PlatformFailure, "the model's name isn't UTF-8"});
    }
    auto attributes = attributes_of(library_, entry);
    // libsecret copies the secret into memory of its own that is wiped when
    // freed; the caller's copy stays the caller's to wipe.
    SecretValue* value =
        library_.secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    // The lambda may capture by reference because `run` calls it before returning.
    auto result = loop_->run(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
          library_.secret_service_store(service_.get(), &kSchema, attributes.get(),
                                        SECRET_COLLECTION_DEFAULT, entry.label.c_str(), value,
                                        cancellable, ready, data);
        },
        patience_);
    // Drops this function's reference before the result is examined, so all the returns below are
    // covered.
    library_.secret_value_unref(value);
    if (!result) return std::unexpected(timed_out(patience_));
    GError* error = nullptr;
    if (!library_.secret_service_store_finish(service_.get(), result.get(), &error)) {
      // Frees the error on leaving the block, after `failure_of` has read it.
      GErrorPtr owned(error, {&library_});
      return std::unexpected(failure_of(library_, error));
    }
    return {};
  }

  [[nodiscard]] KeychainResult<void> delete_secret(const KeyEntryName& entry) override {
    // Such a name could never have been stored, so deleting it reports a missing entry, which
    // `ModelKeys::forget` accepts; storing under it has to fail instead.
    if (!fits_the_bus(entry))
      return std::unexpected(KeychainFailure{KeychainFailureKind::NoEntry, {}});
    auto attributes = attributes_of(library_, entry);
    auto result = loop_->run(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
          library_.secret_service_clear(service_.get(), &kSchema, attributes.get(), cancellable,
                                        ready, data);
        },
        patience_);
    if (!result) return std::unexpected(timed_out(patience_));
    GError* error = nullptr;
    const gboolean deleted =
        library_.secret_service_clear_finish(service_.get(), result.get(), &error);
    // The error is tested before the return value, because FALSE has two meanings: with an error
    // the call failed, without one nothing matched.
    if (error != nullptr) {
      GErrorPtr owned(error, {&library_});
      return std::unexpected(failure_of(library_, error));
    }
    if (!deleted) return std::unexpected(KeychainFailure{KeychainFailureKind::NoEntry, {}});
    return {};
  }

 private:
  const SecretLibrary& library_;
  // Declared before `service_`, so the service is released first, while its context still exists.
  std::unique_ptr<CallLoop> loop_;
  GObjectPtr<SecretService> service_;
  milliseconds patience_;
};

}  // namespace

KeychainResult<std::unique_ptr<KeyStore>> open_secret_service_store(milliseconds patience) {
  auto loaded = secret_library();
  if (!loaded) return std::unexpected(loaded.error());
  // Refers to the static inside `secret_library`, so the store and its deleters can keep pointing
  // to it.
  const SecretLibrary& library = **loaded;
  // The connection is opened on the very loop the store will use later, since a D-Bus proxy
  // delivers its signals to the context it was created under.
  auto loop = std::make_unique<CallLoop>(library);
  auto result = loop->run(
      [&library](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
        // Asks for the session right away, so a service that can't provide one fails here and not
        // at the first key.
        library.secret_service_open(library.secret_service_get_type(), nullptr,
                                    SECRET_SERVICE_OPEN_SESSION, cancellable, ready, data);
      },
      patience);
  if (!result) {
    // Keeps the timeout's text but changes its kind: at this stage no store exists yet.
    return std::unexpected(
        KeychainFailure{KeychainFailureKind::NoDefaultStore, timed_out(patience).cause});
  }
  GError* error = nullptr;
  GObjectPtr<SecretService> service(library.secret_service_open_finish(result.get(), &error),
                                    {&library});
  if (!service) {
    GErrorPtr owned(error, {&library});
    return std::unexpected(KeychainFailure{KeychainFailureKind::NoDefaultStore,
                                           error != nullptr ? error->message : ""});
  }
  return std::make_unique<SecretServiceStore>(library, std::move(loop), std::move(service),
                                              patience);
}

}  // namespace marlinth::ai
