# Debian's packages; scripts/install-deps installs each of them.
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(RE2 REQUIRED re2)
# The Secret Service client (Debian's libsecret-1-dev), for the AI model keys:
# its headers only, without GLib's -pthread compile flag (for the same reason
# as RE2's). The library itself, and GLib and GIO with it, is loaded at run
# time on the first keychain call, so commands that never touch the keychain
# don't pay for loading them at start-up.
pkg_check_modules(LIBSECRET REQUIRED libsecret-1)
add_library(Libsecret::Libsecret INTERFACE IMPORTED)
set_target_properties(Libsecret::Libsecret PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${LIBSECRET_INCLUDE_DIRS}"
                      INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
# RE2 without its package's -pthread compile flag, which only defines
# _REENTRANT: clang's precompiled headers need one thread setting for all files.
add_library(RE2::RE2 INTERFACE IMPORTED)
set_target_properties(RE2::RE2 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${RE2_INCLUDE_DIRS}"
                                          INTERFACE_LINK_LIBRARIES "${RE2_LINK_LIBRARIES}")
# The image decoders: libpng, libjpeg-turbo and giflib; zlib, which comes with
# libpng, also inflates compressed kitty graphics data.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
if(MARLINTH_TESTS)
  find_package(GTest REQUIRED)
endif()
if(MARLINTH_BENCH)
  find_package(benchmark REQUIRED)
endif()
# Standalone Asio (Debian's libasio-dev): headers only, no Boost.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_package(Threads REQUIRED)
add_library(Asio::Asio INTERFACE IMPORTED)
set_target_properties(Asio::Asio PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ASIO_INCLUDE_DIR}"
                                            INTERFACE_COMPILE_DEFINITIONS ASIO_STANDALONE
                                            INTERFACE_LINK_LIBRARIES Threads::Threads)
