# Build helpers: one static library per source folder, one test binary per library.

# Warnings are errors where the project's own scripts and CI build; a plain
# configure leaves them warnings, so that a compiler newer or older than the
# ones CI knows cannot stop a user's build.
option(MARLINTH_WERROR "Treat compiler warnings as errors" OFF)
set(MARLINTH_WARNINGS -Wall -Wextra)
if(MARLINTH_WERROR)
  list(APPEND MARLINTH_WARNINGS -Werror)
endif()
# Nothing here reads errno after a math function or turns floating-point
# traps on. Without either, g++ computes sqrt, round and lround inline, and
# the programs need no math library: one library fewer to load and relocate
# at every command's start and to map in every session host.
add_compile_options(-fno-math-errno -fno-trapping-math)
# GNU ld takes three times as long as lld over the sanitized test and fuzz
# binaries, and linking them is a good part of a build from a warm cache.
find_program(MARLINTH_LLD ld.lld)
if(MARLINTH_LLD)
  add_link_options(-fuse-ld=lld)
endif()
set(MARLINTH_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
if(MARLINTH_SANITIZE)
  add_compile_options(${MARLINTH_SANITIZER_FLAGS})
  add_link_options(${MARLINTH_SANITIZER_FLAGS})
endif()
if(MARLINTH_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "MARLINTH_FUZZ needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++-19")
  endif()
  if(NOT MARLINTH_SANITIZE)
    add_compile_options(${MARLINTH_SANITIZER_FLAGS})
    add_link_options(${MARLINTH_SANITIZER_FLAGS})
  endif()
endif()

# The fuzzer's coverage instrumentation, for what the fuzz targets run: the
# libraries of src/ (each linked by some fuzz target) and the targets' own
# code. The tests, their support code, the programs and the benchmarks go
# without: in them it would only slow every comparison down and add tables
# that each of the thousands of test processes loads and the leak checker
# scans at exit. The libraries and the tests still share one build, as the
# sanitizers' runtime gives its callbacks to every program that links an
# instrumented library.
set(MARLINTH_FUZZ_COVERAGE_FLAGS)
if(MARLINTH_FUZZ)
  set(MARLINTH_FUZZ_COVERAGE_FLAGS -fsanitize=fuzzer-no-link)
endif()

# The sanitized build's programs and tests start thousands of times in a test
# run, and the fuzzer's coverage tables give a position-independent program
# over a million relocations to apply at each start, a good part of its start
# time. These builds are never installed, so fixed addresses cost nothing.
if(MARLINTH_SANITIZE OR MARLINTH_FUZZ)
  add_link_options(-no-pie)
endif()

# Release programs linked by lld place the functions of their common work
# side by side (marlinth_hot_symbols below): a client command is over in a
# few milliseconds, most of them page faults on code scattered over the
# program, and an idle session host keeps every page it touched. Only a
# function in a section of its own can be moved.
if(MARLINTH_LLD AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT MARLINTH_SANITIZE
   AND NOT MARLINTH_FUZZ)
  set(MARLINTH_ORDERED_LINK ON)
  add_compile_options(-ffunction-sections)
endif()

# A full build reads the same standard and library headers once per file;
# compiling a library's files in batches reads them once per batch, which
# roughly halves a cold build. Incremental work is better off without it (a
# change recompiles its whole batch), so it is for builds from scratch.
option(MARLINTH_UNITY_BUILD "Compile each library's and test folder's files in batches of eight" OFF)

include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/precompiled.cmake)

# marlinth_library(NAME [EXCLUDE_DIRS dir...] [DEPS target...])
# Takes every .cpp below the calling folder except main.cpp files and the
# excluded subfolders (which are libraries of their own). DEPS are what its
# code includes: the libraries of src/layers.txt it may use, and packages.
function(marlinth_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE_DIRS;DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(dir ${ARG_EXCLUDE_DIRS})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  if(NOT sources)  # a library of headers only
    add_library(marlinth_${name} INTERFACE)
    target_include_directories(marlinth_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(marlinth_${name} INTERFACE ${ARG_DEPS})
  else()
    add_library(marlinth_${name} STATIC ${sources})
    # Every library includes as "folder/file.hpp" from src/; src/layers.txt and
    # scripts/check-includes say which folders each one may name.
    target_include_directories(marlinth_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(marlinth_${name} PRIVATE ${MARLINTH_WARNINGS} ${MARLINTH_FUZZ_COVERAGE_FLAGS})
    target_link_libraries(marlinth_${name} PUBLIC ${ARG_DEPS})
    marlinth_use_precompiled_headers(marlinth_${name} library)
    if(MARLINTH_UNITY_BUILD)
      set_target_properties(marlinth_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
  endif()
  add_library(marlinth::${name} ALIAS marlinth_${name})
  marlinth_layer_member(marlinth_${name} "${ARG_DEPS}")
endfunction()

# marlinth_program(NAME SOURCES file... DEPS target...)
function(marlinth_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MARLINTH_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  # The compiler names the math library for every C++ program; a program
  # that calls nothing in it need not load it.
  target_link_options(${name} PRIVATE -Wl,--as-needed)
  marlinth_use_precompiled_headers(${name} plain)
  marlinth_layer_member(${name} "${ARG_DEPS}")
endfunction()

# marlinth_hot_symbols(PROGRAM LIST): PROGRAM's link places the functions
# named in LIST (one mangled name a line, written by bench/hot_symbols.sh)
# first and side by side. A name the program no longer has is passed over.
function(marlinth_hot_symbols program list)
  if(MARLINTH_ORDERED_LINK)
    target_link_options(${program} PRIVATE -Wl,--symbol-ordering-file=${list}
                        -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${list})
  endif()
endfunction()

# marlinth_test(NAME [SERIAL] [DEPS target...]): every .cpp in the calling
# folder is one GoogleTest binary NAME_tests, registered with CTest a test
# suite per entry by cmake/test_entries.cmake (tests/test_costs.txt names the
# long tests that get entries of their own). SERIAL tests run while no other
# test does: those that drive a whole stack of our programs and outside peers,
# which a loaded machine starves. In batched builds the files compile eight at
# a time, so their file-local names must differ.
function(marlinth_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_compile_options(${name}_tests PRIVATE ${MARLINTH_WARNINGS})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
      MARLINTH_BUILD_DIR="${CMAKE_BINARY_DIR}"
      MARLINTH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  marlinth_use_precompiled_headers(${name}_tests test)
  if(MARLINTH_UNITY_BUILD)
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  marlinth_register_test_entries(${name} ${ARG_SERIAL})
endfunction()

# The entries are written as the binary is linked, from its own listing; the
# binary is linked again when the cost table or the script changes, so the
# entries follow them too.
function(marlinth_register_test_entries name serial)
  set(costs ${CMAKE_SOURCE_DIR}/tests/test_costs.txt)
  set(script ${CMAKE_SOURCE_DIR}/cmake/test_entries.cmake)
  set(entries ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_entries.cmake)
  add_custom_command(TARGET ${name}_tests POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -D BINARY=$<TARGET_FILE:${name}_tests> -D FOLDER=${name}
                             -D COSTS=${costs} -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
                             -D SERIAL=${serial} -D OUTPUT=${entries} -P ${script}
                     BYPRODUCTS ${entries} VERBATIM)
  set_property(TARGET ${name}_tests APPEND PROPERTY LINK_DEPENDS ${costs} ${script})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS [==[${entries}]==])\n"
       "  include([==[${entries}]==])\n"
       "else()\n"
       "  add_test(${name}_tests_NOT_BUILT ${name}_tests_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# marlinth_benchmark(NAME [DEPS target...]): every .cpp in the calling folder.
function(marlinth_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(bench_${name} ${sources})
  target_compile_options(bench_${name} PRIVATE ${MARLINTH_WARNINGS})
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/bench/lib)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  marlinth_use_precompiled_headers(bench_${name} plain)
endfunction()

# marlinth_fuzz_target(NAME SOURCE file DEPS target...): compiled like the
# libraries, with their coverage instrumentation, linked with the fuzzer's
# main.
function(marlinth_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCE})
  target_compile_options(fuzz_${name} PRIVATE ${MARLINTH_WARNINGS} ${MARLINTH_FUZZ_COVERAGE_FLAGS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  marlinth_use_precompiled_headers(fuzz_${name} library)
endfunction()

# Adds every subfolder of FOLDER that has a CMakeLists.txt, in name order.
function(marlinth_add_each_subdirectory folder)
  file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_SOURCE_DIR}/${folder}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/${child}/CMakeLists.txt)
      add_subdirectory(${folder}/${child})
    endif()
  endforeach()
endfunction()
