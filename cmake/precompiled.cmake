# Precompiled headers: the standard, fmt and GoogleTest headers most files
# include take longer to read than most of our files take to compile.
#
# The headers are built once per configuration, each by a target of its own
# that compiles nothing else, and reused by every other target: one for the
# libraries and fuzz targets, one for the tests, and, where the libraries get
# the fuzzer's coverage instrumentation (which clang will not mix in one
# precompiled header), one for the programs, benchmarks and test support
# code, which go without it. A reused header must be built with the same
# options and definitions as the files using it, so the owners carry only
# what every user has (the warnings, and fmt's and GoogleTest's definitions,
# which users get by linking them here); a definition a user adds is fine as
# long as nothing in the header reads it.

# On by default with clang, where they take a fifth off a test file and a
# tenth off a library file. g++'s are five times larger and slow a small
# file down more than they speed a large one up, so they are off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(marlinth_precompiled_default ON)
else()
  set(marlinth_precompiled_default OFF)
endif()
option(MARLINTH_PRECOMPILED_HEADERS "Precompile the standard, fmt and GoogleTest headers"
       ${marlinth_precompiled_default})

set(MARLINTH_PRECOMPILED_LIBRARY_HEADERS
    <algorithm> <array> <atomic> <charconv> <chrono> <cstddef> <cstdint> <cstdlib> <cstring>
    <expected> <filesystem> <functional> <map> <memory> <mutex> <optional> <span> <string>
    <string_view> <system_error> <thread> <tuple> <utility> <variant> <vector>
    <fmt/format.h>)
set(MARLINTH_PRECOMPILED_TEST_HEADERS
    ${MARLINTH_PRECOMPILED_LIBRARY_HEADERS} <fstream> <sstream> <gtest/gtest.h>)

# Makes an owner target NAME that builds the header of HEADERS, linking LIBS,
# with the compile options OPTIONS.
function(marlinth_precompiled_owner name libs options)
  set(source ${CMAKE_BINARY_DIR}/precompiled/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Builds the precompiled header ${name}; compiles nothing of its own.\n")
  endif()
  add_library(${name} OBJECT ${source})
  target_compile_options(${name} PRIVATE ${MARLINTH_WARNINGS} ${options})
  target_link_libraries(${name} PRIVATE ${libs})
  target_precompile_headers(${name} PRIVATE ${ARGN})
  # Without the headers' times in it, the same header is the same file, which
  # ccache needs to reuse what was built with it.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Xclang -fno-pch-timestamp>)
endfunction()

if(MARLINTH_PRECOMPILED_HEADERS)
  marlinth_precompiled_owner(marlinth_precompiled_library "fmt::fmt"
                             "${MARLINTH_FUZZ_COVERAGE_FLAGS}" ${MARLINTH_PRECOMPILED_LIBRARY_HEADERS})
  if(MARLINTH_FUZZ_COVERAGE_FLAGS)
    marlinth_precompiled_owner(marlinth_precompiled_plain "fmt::fmt" ""
                               ${MARLINTH_PRECOMPILED_LIBRARY_HEADERS})
  endif()
  if(MARLINTH_TESTS)
    marlinth_precompiled_owner(marlinth_precompiled_test "fmt::fmt;GTest::gtest" ""
                               ${MARLINTH_PRECOMPILED_TEST_HEADERS})
  endif()
endif()

# marlinth_use_precompiled_headers(TARGET library|plain|test): library for
# code with the fuzzer's coverage instrumentation, plain for code without it
# (the same header where there is none), test for the tests.
function(marlinth_use_precompiled_headers target kind)
  if(NOT MARLINTH_PRECOMPILED_HEADERS)
    return()
  endif()
  if(kind STREQUAL "plain" AND NOT TARGET marlinth_precompiled_plain)
    set(kind library)
  endif()
  target_precompile_headers(${target} REUSE_FROM marlinth_precompiled_${kind})
  # What the header holds, so the target has its definitions.
  target_link_libraries(${target} PRIVATE fmt::fmt)
  if(kind STREQUAL "test")
    target_link_libraries(${target} PRIVATE GTest::gtest)
  endif()
endfunction()
