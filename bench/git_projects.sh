#!/usr/bin/env bash
# ListProjects through a running coordinator against the git it stands for,
# in the same run: 20 repositories under ~/Code of a private HOME; the
# request names one as its current folder and lists 16 others (17 run
# through git), the last three are found by the search.
#   floor          a shell loop running, one after another, the git commands
#                  the project list needs for those 17: three per listed
#                  folder, six for the current one
#   worktree-list  a shell loop of `git worktree list` over the same 17
#   list-projects  one ListProjects, from a small client
# Goal: list-projects at most 1.2x the floor (the coordinator asks git in
# fewer runs and several folders at a time, so it can go below 1x).
# usage: bash bench/git_projects.sh BUILD_DIR   (a Release build is what counts)
# Needs hyperfine and jq.
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/git_projects.sh BUILD_DIR}
runs=${RUNS:-50}

build_targets marlinthd marlinth-session ask_projects

coordinator_pid=""
cleanup() {
  [[ -n "$coordinator_pid" ]] && kill "$coordinator_pid" 2>/dev/null || true
}

make_sandbox mrn-bench
# git reads the private HOME's .gitconfig and nothing of the machine's.
export GIT_CONFIG_NOSYSTEM=1
unset GIT_DIR GIT_WORK_TREE GIT_COMMON_DIR GIT_INDEX_FILE GIT_CONFIG GIT_CONFIG_GLOBAL \
  GIT_CONFIG_PARAMETERS GIT_CONFIG_COUNT
printf '[user]\n\tname = Bench\n\temail = bench@marlinth.invalid\n[init]\n\tdefaultBranch = main\n' \
  >"$HOME/.gitconfig"

repositories=()
for i in $(seq -w 0 19); do
  repo="$HOME/Code/r$i"
  mkdir -p "$repo"
  git -C "$repo" init --quiet
  echo "$i" >"$repo/file"
  git -C "$repo" add file
  git -C "$repo" commit --quiet --message "r$i"
  repositories+=("$repo")
done
current=${repositories[0]}
listed=("${repositories[@]:1:16}")
# The current repository has a few branches and a linked worktree to list.
for b in feature/a feature/b agent-1; do git -C "$current" branch "$b"; done
git -C "$current" worktree add --quiet "$HOME/Code/r00.worktrees/feature-a" feature/a

{
  echo "current='$current'"
  echo "git -C \"\$current\" rev-parse --show-toplevel >/dev/null"
  echo "git -C \"\$current\" rev-parse --path-format=absolute --git-common-dir >/dev/null"
  echo "git -C \"\$current\" symbolic-ref --quiet --short HEAD >/dev/null"
  echo "git -C \"\$current\" for-each-ref --sort=-committerdate --format='%(refname:short)' refs/heads >/dev/null"
  echo "git -C \"\$current\" worktree list --porcelain -z >/dev/null"
  echo "git -C \"\$current\" branch --list 'agent-*' --format='%(refname:short)' >/dev/null"
  echo "for f in ${listed[*]}; do"
  echo "  git -C \"\$f\" rev-parse --show-toplevel >/dev/null"
  echo "  git -C \"\$f\" rev-parse --path-format=absolute --git-common-dir >/dev/null"
  echo "  git -C \"\$f\" symbolic-ref --quiet --short HEAD >/dev/null"
  echo "done"
} >"$sandbox/floor.sh"
echo "for f in $current ${listed[*]}; do git -C \"\$f\" worktree list >/dev/null; done" \
  >"$sandbox/worktree_list.sh"

mkdir -p "$sandbox/bin"
for program in src/daemon/marlinthd src/session/marlinth-session; do
  ln "$build/$program" "$sandbox/bin/" 2>/dev/null || cp "$build/$program" "$sandbox/bin/"
done
# The shell loops take a while; the coordinator must not stop as idle meanwhile.
exec 3< <(MARLINTH_IDLE_EXIT_SECS=3600 exec "$sandbox/bin/marlinthd")
coordinator_pid=$!
read -r -t 30 line <&3 && [[ "$line" == ready ]] || { echo "marlinthd did not start" >&2; exit 1; }

ask="$build/bench/git_projects/ask-projects"
count=$("$ask" "$current" "${listed[@]}")
[[ "$count" == 20 ]] || { echo "ListProjects gave $count projects, not 20" >&2; exit 1; }

json="$sandbox/results.json"
hyperfine -N --warmup 5 --runs "$runs" --export-json "$json" \
  -n floor "bash $sandbox/floor.sh" \
  -n worktree-list "bash $sandbox/worktree_list.sh" \
  -n list-projects "$ask $current ${listed[*]}" >/dev/null

jq -r '
  (.results | map({key: .command, value: .mean}) | from_entries) as $t
  | "command          mean (ms)   x floor",
    (.results[] | "\(.command | . + (" " * (17 - length)))\(.mean * 1000 | . * 100 | round / 100 | tostring | . + (" " * (12 - length)))\(.mean / $t["floor"] | . * 100 | round / 100)"),
    "",
    "list-projects / floor: \($t["list-projects"] / $t["floor"] | . * 100 | round / 100)  (goal <= 1.2)"
' "$json"
