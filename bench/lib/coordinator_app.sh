# Sourced by the benchmarks that open panes the way users do: `start_with_app
# SANDBOX BUILD` starts the coordinator from SANDBOX/bin (where marlinthd sits
# beside the session host it is to start) and the test application from the
# build tree, waits until each is ready, and sets coordinator_pid and app_pid.
# Their first lines are read through descriptors 3 and 4, which stay open.
start_with_app() {
  local sandbox=$1 build=$2 line
  exec 3< <("$sandbox/bin/marlinthd")
  coordinator_pid=$!
  read -r -t 30 line <&3 && [[ "$line" == ready ]] || { echo "marlinthd did not start" >&2; exit 1; }
  exec 4< <("$build/tests/support/fake_app/marlinth-app")
  app_pid=$!
  read -r -t 30 line <&4 && [[ "$line" == linked ]] || { echo "the test app did not link" >&2; exit 1; }
}
