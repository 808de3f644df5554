#!/usr/bin/env bash
# Start-to-exit time of `marlinth config set font.size 14` on a 500-line
# commented settings file with a current schema file beside it, side by side
# in the same run with `true`, `marlinth --version`, and a tiny program that
# does only the durable write every set must do (write a temporary file,
# fsync it, rename it over the file, fsync the folder). Each timed set
# changes the value: an untimed set to 15 prepares every run.
# Goal: config set at most 2x the floor, the floor being `true` plus the
# durable write.
# usage: bash bench/config_set.sh BUILD_DIR   (a Release build is what counts)
# Needs hyperfine, jq and a C++ compiler.
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/config_set.sh BUILD_DIR}
runs=${RUNS:-300}

build_targets marlinth
marlinth="$build/src/cli/marlinth"

make_sandbox mrn-bench
config="$sandbox/config/marlinth/config.toml"

# The default file with a user's notes: about 500 lines of comments. The
# first set writes the schema file, so every timed run finds it current.
"$marlinth" config default | awk '{ print } NR % 9 == 0 { print "# my note " NR }' >"$config"
"$marlinth" config set font.size 15 >/dev/null
echo "settings file: $(wc -l <"$config") lines"

cat >"$sandbox/durable_write.cpp" <<'PROGRAM'
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <string>
// The durable write alone: the settings file's bytes to a temporary file,
// flushed, renamed over the file, and the folder flushed.
int main(int argc, char** argv) {
  const std::string target = argv[1], folder = argv[2], temporary = folder + "/.write.tmp";
  int in = open(target.c_str(), O_RDONLY);
  std::string text(1 << 20, '\0');
  ssize_t got = read(in, text.data(), text.size());
  close(in);
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0 || got < 0 || write(out, text.data(), got) != got || fsync(out) != 0) return 1;
  close(out);
  if (rename(temporary.c_str(), target.c_str()) != 0) return 1;
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) return 1;
  return close(dir);
}
PROGRAM
c++ -O2 -o "$sandbox/durable_write" "$sandbox/durable_write.cpp"
copy="$sandbox/copy.toml"
cp "$config" "$copy"

json="$sandbox/results.json"
# One --prepare per command, in order; only the set's does anything.
hyperfine -N --warmup 10 --runs "$runs" --export-json "$json" \
  --prepare true --prepare true --prepare true --prepare "$marlinth config set font.size 15" \
  -n true -n version -n durable-write -n config-set \
  "true" "$marlinth --version" "$sandbox/durable_write $copy $sandbox" \
  "$marlinth config set font.size 14" >/dev/null

jq -r '
  (.results | map({key: .command, value: .mean}) | from_entries) as $t
  | ($t["true"] + $t["durable-write"]) as $floor
  | "command          mean (ms)   x true",
    (.results[] | "\(.command | . + (" " * (16 - length)))\(.mean * 1000 | . * 1000 | round / 1000 | tostring | . + (" " * (12 - length)))\(.mean / $t["true"] | . * 100 | round / 100)"),
    "",
    "config set / floor (true + durable write): \($t["config-set"] / $floor | . * 100 | round / 100)  (goal <= 2)"
' "$json"
