# Sourced by the whole-program benchmarks: what each does before it measures.
#
# `build_targets TARGET...` makes $build (the build folder the script was
# given) an absolute path and builds TARGETs there; the build's output is
# shown only when it fails, and the script then ends.
#
# `make_sandbox PREFIX` makes the private folder /tmp/PREFIX-XXXXXX (in
# $sandbox), gives the programs their own folders in it (private_folders.sh)
# and removes it when the script exits, after calling the script's `cleanup`
# when it defines one to stop what it started.
#
# `machine_load` prints the machine's load averages over 1, 5 and 15
# minutes, shown beside every figure: one taken on a busy machine says little.
#
# `median` reads runs, one a line, and prints the middle one by its first
# column (a number), the rest of that run's line with it; of an even count,
# the lower of the two middle ones, so every figure printed was measured.
source "$(dirname "${BASH_SOURCE[0]}")/private_folders.sh"

build_targets() {
  local built
  build=$(cd "$build" && pwd)
  if ! built=$(cmake --build "$build" --target "$@" 2>&1); then
    echo "$built" >&2
    exit 1
  fi
}

make_sandbox() {
  sandbox=$(mktemp -d "/tmp/$1-XXXXXX")
  trap remove_sandbox EXIT
  use_private_folders "$sandbox"
}

machine_load() {
  cut -d' ' -f1-3 /proc/loadavg
}

median() { sort -g | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'; }

remove_sandbox() {
  if declare -F cleanup >/dev/null; then cleanup; fi
  rm -rf "$sandbox"
}
