#pragma once
// libsecret, and GLib, GObject and GIO through it, loaded when the keychain
// is first used instead of linked into the client: loading them would about
// double the start-up of every command, and most commands never touch the
// keychain.
//
// `SecretLibrary` is the table of the functions the Secret Service store
// calls, each field named and typed after the function in the library's own
// header, so the compiler checks every call as if it were linked. The GLib
// functions are found through libsecret, which depends on their libraries.
//
// A library once loaded stays loaded for the rest of the process: GLib's
// threads and objects may outlive any one keychain call.

#include <libsecret/secret.h>

#include <string>

#include "ai/key_store.hpp"

namespace marlinth::ai {

// X(name) for every function the store calls.
#define MARLINTH_SECRET_FUNCTIONS(X)    \
  X(secret_service_get_type)            \
  X(secret_service_open)                \
  X(secret_service_open_finish)         \
  X(secret_service_store)               \
  X(secret_service_store_finish)        \
  X(secret_service_clear)               \
  X(secret_service_clear_finish)        \
  X(secret_value_new)                   \
  X(secret_value_unref)                 \
  X(secret_error_get_quark)             \
  X(g_object_ref)                       \
  X(g_object_unref)                     \
  X(g_error_free)                       \
  X(g_dbus_error_strip_remote_error)    \
  X(g_cancellable_new)                  \
  X(g_cancellable_cancel)               \
  X(g_main_context_new)                 \
  X(g_main_context_unref)               \
  X(g_main_context_push_thread_default) \
  X(g_main_context_pop_thread_default)  \
  X(g_main_context_iteration)           \
  X(g_timeout_source_new)               \
  X(g_source_set_callback)              \
  X(g_source_attach)                    \
  X(g_source_destroy)                   \
  X(g_source_unref)                     \
  X(g_hash_table_new)                   \
  X(g_hash_table_insert)                \
  X(g_hash_table_unref)                 \
  X(g_str_hash)                         \
  X(g_str_equal)

struct SecretLibrary {
#define MARLINTH_SECRET_FUNCTION_FIELD(name) decltype(&::name) name = nullptr;
  MARLINTH_SECRET_FUNCTIONS(MARLINTH_SECRET_FUNCTION_FIELD)
#undef MARLINTH_SECRET_FUNCTION_FIELD
};

// The file the dynamic loader looks up for libsecret.
inline constexpr const char* kSecretLibraryFile = "libsecret-1.so.0";

// Loads `file` (a name the dynamic loader looks up, or a path) and finds
// every function of the table in it or in the libraries it depends on.
// NoDefaultStore, with the loader's words as the cause, when the file can't
// be loaded or lacks one of the functions; nothing of it is kept then.
[[nodiscard]] KeychainResult<SecretLibrary> load_secret_library(const std::string& file);

// The process's libsecret: loaded from kSecretLibraryFile on the first call
// only (concurrent first calls load it once); every call gives that outcome.
[[nodiscard]] KeychainResult<const SecretLibrary*> secret_library();

}  // namespace marlinth::ai
