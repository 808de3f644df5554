#include "ai/secret_library.hpp"

#include <dlfcn.h>

namespace marlinth::ai {
namespace {

// The loader's own words for its last failure; it always has some after one.
std::string loader_error() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "the dynamic loader gave no reason";
}

KeychainFailure not_loaded(std::string cause) {
  return {KeychainFailureKind::NoDefaultStore, std::move(cause)};
}

// Sets `function` to `name` in `library`'s scope; false when it isn't there.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

}  // namespace

KeychainResult<SecretLibrary> load_secret_library(const std::string& file) {
  // Local, so the GLib it brings can't stand in for symbols of anything
  // loaded later; loaded in full now, so a missing symbol fails here and not
  // at its first call.
  void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::unexpected(not_loaded(loader_error()));
  SecretLibrary functions;
#define MARLINTH_SECRET_FUNCTION_RESOLVE(name)            \
  if (!resolve(library, #name, functions.name)) {         \
    std::string cause = loader_error();                   \
    ::dlclose(library);                                   \
    return std::unexpected(not_loaded(std::move(cause))); \
  }
  MARLINTH_SECRET_FUNCTIONS(MARLINTH_SECRET_FUNCTION_RESOLVE)
#undef MARLINTH_SECRET_FUNCTION_RESOLVE
  return functions;
}

KeychainResult<const SecretLibrary*> secret_library() {
  // A function's static is set up once even when threads race to it.
  static const KeychainResult<SecretLibrary> loaded = load_secret_library(kSecretLibraryFile);
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace marlinth::ai
