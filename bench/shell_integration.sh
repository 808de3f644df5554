#!/usr/bin/env bash
# What the shell integration costs bash, zsh and fish, measured in a pty
# (a shell shows no prompt to hyperfine), with and without it in the same run:
# - start-up, from spawn to the first prompt (a marker prompt the rc files
#   print), median of 50 per round; with integration bash also pays the
#   session host's look at its kept `bash --version` answers (the probe runs
#   once per bash file, at the first start of the first round here). Goals:
#   bash 1.3x, zsh 1.1x, fish 1.05x.
# - per prompt, 1000 empty commands. Goal: 1.2x.
# - processes started per prompt (strace -f over 200 empty commands, less
#   the same without integration). Goal: 0 for bash and zsh; fish reported.
# Start-up and prompts are given in wall time and in the CPU time the shell
# spends (steadier than wall time on a shared machine), each the median of 3
# rounds (ROUNDS) taking turns with and without, the load average beside it.
# The shells start exactly as a session starts them: the environment and
# arguments are the ones `marlinth-session` gives them (its folder of scripts
# included), in a private HOME and runtime directory.
# usage: bash bench/shell_integration.sh BUILD_DIR   (a Release build)
# Needs python3 and strace (Debian packages).
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/shell_integration.sh BUILD_DIR}
starts=${STARTS:-50}
prompts=${PROMPTS:-1000}
rounds=${ROUNDS:-3}
driver="$(cd "$(dirname "$0")" && pwd)/lib/pty_shell.py"

build_targets marlinth-session
make_sandbox mrn-shint
export TERM=xterm-256color
unset ENV BASH_ENV ZDOTDIR XDG_DATA_DIRS PROMPT_COMMAND HISTFILE
printf "PS1='mrn-ready> '\n" >"$HOME/.bashrc"
printf "PS1='mrn-ready> '\n" >"$HOME/.zshrc"
mkdir -p "$XDG_CONFIG_HOME/fish"
printf "set -g fish_greeting\nfunction fish_prompt; printf 'mrn-ready> '; end\n" \
  >"$XDG_CONFIG_HOME/fish/config.fish"

# The session host writes the folder; its path names the scripts' version.
"$build/src/session/marlinth-session" dump --shell /bin/true --shell-integration >/dev/null 2>&1 || true
folder=$(ls -d "$XDG_RUNTIME_DIR"/marlinth-bench/shell-integration-* | head -1)

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The same environment and arguments load_shell_integration gives each shell.
with_integration() {
  case $1 in
    bash) env ENV="$folder/bash/marlinth.bash" MARLINTH_BASH_INJECT=1 MARLINTH_BASH_HISTFILE=1 \
            HISTFILE="$HOME/.bash_history" MRN_PROBE=/bin/bash MRN_PROBE_KEPT="$folder/bash-versions" \
            "${@:2}" /bin/bash --posix ;;
    zsh) env ZDOTDIR="$folder/zsh" "${@:2}" /bin/zsh ;;
    fish) env XDG_DATA_DIRS="$folder/fish:/usr/local/share:/usr/share" \
            MARLINTH_FISH_XDG_DIR="$folder/fish" MARLINTH_FISH_XDG_UNSET=1 "${@:2}" /usr/bin/fish ;;
  esac
}
without_integration() {
  case $1 in
    bash) env "${@:2}" /bin/bash ;;
    zsh) env "${@:2}" /bin/zsh ;;
    fish) env "${@:2}" /usr/bin/fish ;;
  esac
}

count_processes() {  # shell, with|without: processes started over 200 empty commands
  local log="$sandbox/strace-$1-$2"
  "${2}_integration" "$1" strace -f -qq -e trace=execve,fork,vfork,clone,clone3 -o "$log" \
    python3 "$driver" prompts 200 >/dev/null 2>&1 || true
  grep -cE '(clone|clone3|fork|vfork)\(.*= [0-9]+$' "$log" || true
}

# Lines of "wall cpu" in; the median of each column out, as "wall cpu".
medians() {
  local rows
  rows=$(cat)
  echo "$(cut -d' ' -f1 <<<"$rows" | median) $(cut -d' ' -f2 <<<"$rows" | median)"
}

# pty_shell.py MODE COUNT in the shell without and with the integration,
# taking turns for ROUNDS rounds (a round of starts counts as its median):
# prints "wall cpu" without, then "wall cpu" with, each over the rounds.
measure() {
  local shell=$1 mode=$2 count=$3 round unmarked_runs=() marked_runs=()
  for ((round = 0; round < rounds; round++)); do
    unmarked_runs+=("$(without_integration "$shell" python3 "$driver" "$mode" "$count" | medians)")
    marked_runs+=("$(with_integration "$shell" python3 "$driver" "$mode" "$count" | medians)")
  done
  echo "$(printf '%s\n' "${unmarked_runs[@]}" | medians) $(printf '%s\n' "${marked_runs[@]}" | medians)"
}

row() {  # shell, measure, without, with, goal: one line of the table
  printf '%-6s %-26s %10.4f %10.4f %7s %-9s %s\n' "$1" "$2" "$3" "$4" "$(ratio "$4" "$3")" "<= $5" \
    "$(cut -d' ' -f1 /proc/loadavg)"
}

printf '%-6s %-26s %10s %10s %7s %-9s %s\n' shell measure without with ratio goal load
for shell in bash zsh fish; do
  case $shell in bash) goal=1.3 ;; zsh) goal=1.1 ;; fish) goal=1.05 ;; esac
  read -r plain_wall plain_cpu marked_wall marked_cpu < <(measure "$shell" startup "$starts")
  row "$shell" "start-up median (s)" "$plain_wall" "$marked_wall" "$goal"
  row "$shell" "start-up median CPU (s)" "$plain_cpu" "$marked_cpu" "$goal"
  read -r plain_wall plain_cpu marked_wall marked_cpu < <(measure "$shell" prompts "$prompts")
  row "$shell" "$prompts prompts (s)" "$plain_wall" "$marked_wall" 1.2
  row "$shell" "$prompts prompts CPU (s)" "$plain_cpu" "$marked_cpu" 1.2
  plain=$(count_processes "$shell" without)
  marked=$(count_processes "$shell" with)
  printf '%-6s %-26s %10s %10s %7s %s\n' "$shell" "processes / 200 prompts" "$plain" "$marked" \
    "+$((marked - plain))" "$([[ $shell == fish ]] && echo reported || echo '+0')"
done
