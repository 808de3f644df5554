# Writes the C++ source that holds the integration scripts, run at build time:
#   cmake -DSCRIPTS=<this folder> -DOUT=<file.cpp> -P embed.cmake
# The order of SCRIPT_PATHS is the order of the script table, and so part of
# the version stamp: change it only with the table's readers in mind.
set(SCRIPT_PATHS
  bash/marlinth.bash
  zsh/.zshenv
  zsh/marlinth.zsh
  fish/fish/vendor_conf.d/marlinth.fish
  powershell/marlinth.ps1
  cmd/marlinth.lua
  wsl/start.sh)

set(arrays "")
set(entries "")
set(index 0)
foreach(path ${SCRIPT_PATHS})
  file(READ ${SCRIPTS}/${path} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "const char kScript${index}[${size}] = {${bytes}};\n")
  string(APPEND entries "    {\"${path}\", {kScript${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated from src/shells/scripts by embed.cmake; edit the scripts, not this file.
#include \"shells/integration_scripts.hpp\"

namespace marlinth::shells {
namespace {

${arrays}
}  // namespace

const IntegrationScript detail::kIntegrationScripts[kIntegrationScriptCount] = {
${entries}};

}  // namespace marlinth::shells
")
# Unchanged output keeps its time stamp, so nothing is rebuilt for nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${text}")
