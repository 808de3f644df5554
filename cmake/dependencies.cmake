# Debian's packages; scripts/install-deps installs each of them.
find_package(PkgConfig REQUIRED)
# fmt, spdlog and RE2 are built into each program rather than loaded with
# it: the dynamic loader finding and relocating their shared libraries was
# half of what a short client command cost. The compiled parts of fmt and
# spdlog are made here from their own headers and stand in for the packages'
# shared libraries behind the packages' own targets, so every file using them
# builds exactly as before (FMT_SHARED and SPDLOG_SHARED_LIB only set symbol
# visibility); RE2 comes from its static archive.
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
# marlinth_link_archive(PACKAGE_TARGET ARCHIVE): ARCHIVE is linked wherever
# PACKAGE_TARGET is, in every configuration the package names.
function(marlinth_link_archive package_target archive)
  get_target_property(configurations ${package_target} IMPORTED_CONFIGURATIONS)
  if(configurations)
    foreach(configuration IN LISTS configurations)
      set_target_properties(${package_target} PROPERTIES IMPORTED_LOCATION_${configuration} ${archive})
    endforeach()
  endif()
  set_target_properties(${package_target} PROPERTIES IMPORTED_LOCATION ${archive})
endfunction()
# marlinth_static_stand_in(PACKAGE_TARGET NAME SOURCE): the archive NAME,
# built from SOURCE with PACKAGE_TARGET's definitions, linked wherever
# PACKAGE_TARGET is.
function(marlinth_static_stand_in package_target name source)
  add_library(${name} STATIC ${source})
  set_target_properties(${name} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/stand_in)
  get_target_property(definitions ${package_target} INTERFACE_COMPILE_DEFINITIONS)
  target_compile_definitions(${name} PRIVATE ${definitions})
  marlinth_link_archive(${package_target} ${CMAKE_BINARY_DIR}/stand_in/${CMAKE_STATIC_LIBRARY_PREFIX}${name}${CMAKE_STATIC_LIBRARY_SUFFIX})
  add_dependencies(${package_target} ${name})
endfunction()
marlinth_static_stand_in(fmt::fmt marlinth_fmt ${CMAKE_CURRENT_LIST_DIR}/fmt/format.cpp)
marlinth_static_stand_in(spdlog::spdlog marlinth_spdlog ${CMAKE_CURRENT_LIST_DIR}/spdlog/spdlog.cpp)
# The packages' targets still say their libraries are shared, so CMake would
# give every program built here a search path naming the stand-ins' folder
# (and, with an empty entry, the current directory), through which each start
# looks for the C library in vain a dozen times; nothing we link is shared.
set(CMAKE_SKIP_BUILD_RPATH ON)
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
find_package(Threads REQUIRED)
find_library(RE2_ARCHIVE NAMES libre2.a HINTS ${RE2_LIBRARY_DIRS} REQUIRED)
add_library(RE2::RE2 INTERFACE IMPORTED)
set_target_properties(RE2::RE2 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${RE2_INCLUDE_DIRS}"
                                          INTERFACE_LINK_LIBRARIES "${RE2_ARCHIVE};Threads::Threads")
# The image decoders: libpng, libjpeg-turbo and giflib; zlib, which comes with
# libpng, also inflates compressed kitty graphics data. Linked from their
# static archives like RE2: a session host that loaded them as shared
# libraries found, mapped and relocated four of them at every start, a fifth
# of its start-up time.
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
# marlinth_use_archive(PACKAGE_TARGET FILE_NAME...): the package's first
# archive found, linked wherever PACKAGE_TARGET is.
function(marlinth_use_archive package_target)
  string(MAKE_C_IDENTIFIER "${package_target}_ARCHIVE" variable)
  find_library(${variable} NAMES ${ARGN} REQUIRED)
  marlinth_link_archive(${package_target} ${${variable}})
endfunction()
marlinth_use_archive(ZLIB::ZLIB libz.a)
marlinth_use_archive(PNG::PNG libpng16.a libpng.a)
marlinth_use_archive(JPEG::JPEG libjpeg.a)
marlinth_use_archive(GIF::GIF libgif.a)
# libpng's gamma tables call pow; with the archive nothing else names libm.
set_property(TARGET PNG::PNG APPEND PROPERTY INTERFACE_LINK_LIBRARIES m)
if(MARLINTH_TESTS)
  find_package(GTest REQUIRED)
endif()
if(MARLINTH_BENCH)
  find_package(benchmark REQUIRED)
endif()
# Standalone Asio (Debian's libasio-dev): headers only, no Boost.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(Asio::Asio INTERFACE IMPORTED)
set_target_properties(Asio::Asio PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ASIO_INCLUDE_DIR}"
                                            INTERFACE_COMPILE_DEFINITIONS ASIO_STANDALONE
                                            INTERFACE_LINK_LIBRARIES Threads::Threads)
