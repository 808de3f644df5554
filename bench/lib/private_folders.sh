# Sourced by the whole-program benchmarks. `use_private_folders SANDBOX`
# gives the programs a runtime, state, config and home folder of their own
# under SANDBOX and the instance "bench", so a benchmark never meets the
# user's Marlinth, and lets outside programs (the benchmark's own clients)
# read and type. The instance's runtime folder, where the sessions' sockets
# and the shell-integration scripts go, is then $runtime_folder.
use_private_folders() {
  local sandbox=$1
  mkdir -p "$sandbox"/{run,home,state,config/marlinth}
  chmod 700 "$sandbox/run"
  export XDG_RUNTIME_DIR="$sandbox/run" XDG_STATE_HOME="$sandbox/state"
  export XDG_CONFIG_HOME="$sandbox/config" HOME="$sandbox/home" MARLINTH_INSTANCE=bench
  runtime_folder="$XDG_RUNTIME_DIR/marlinth-$MARLINTH_INSTANCE"
  unset MARLINTH_SESSION MARLINTH_CONFIG MARLINTH_STATE_DIR MARLINTH_LOG_DIR MARLINTH_SHELL_ENV
  printf '[control]\noutside_programs = true\n' >"$sandbox/config/marlinth/config.toml"
}
