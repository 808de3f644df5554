#!/usr/bin/env bash
# What the shell integration costs bash, zsh and fish, measured in a pty
# (a shell shows no prompt to hyperfine), with and without it in the same run:
# - start-up, from spawn to the first prompt (a marker prompt the rc files
#   print), median of 50 per round; with integration bash also pays the
#   session host's look at its kept `bash --version` answers (the probe runs
#   once per bash file, at the first start of the first round here). Goals:
#   bash 1.3x, zsh 1.1x, fish 1.05x.
# - per prompt, 1000 empty commands. Goal: 1.2x. Beside it, the floor: the
#   same shell running one empty hook per prompt (bash: a function in
#   PROMPT_COMMAND, zsh: one in precmd_functions, fish: a fish_prompt event
#   handler), what any integration pays before doing anything. For bash
#   also the bare marks: PS1 marked and a hook that only writes the end mark
#   (one more write to the terminal per prompt), what any integration that
#   marks as this one does pays.
# - processes started per prompt (strace -f over 200 empty commands, less
#   the same without integration). Goal: 0 for bash and zsh; fish reported.
# Start-up and prompts are given in wall time and in the CPU time the shell
# spends (steadier than wall time on a shared machine), each the median of 7
# rounds (ROUNDS) taking turns with and without (and the floor), the order
# turned round every round, the load average beside it. A prompt is a round
# trip between the driver and the shell: left to the scheduler, each wakes
# the other on whichever CPU is idle, and on a virtual machine waking an idle
# CPU costs as much as the prompt itself, so the wall times swung with
# whatever else ran. The driver and the shell are therefore pinned, with and
# without alike, to one CPU (BENCH_CPU, by default the last one this script
# may use), where a prompt's wall time is the two programs' CPU time.
# SHELLS chooses the shells (default "bash zsh fish").
# The shells start exactly as a session starts them: the environment and
# arguments are the ones `marlinth-session` gives them (its folder of scripts
# included), in a private HOME and runtime directory.
# usage: bash bench/shell_integration.sh BUILD_DIR   (a Release build)
# Needs python3, strace and taskset (Debian packages).
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/shell_integration.sh BUILD_DIR}
starts=${STARTS:-50}
prompts=${PROMPTS:-1000}
rounds=${ROUNDS:-7}
shells=${SHELLS:-bash zsh fish}
cpu=${BENCH_CPU:-$(taskset -cp $$ | awk -F'[,-]' '{ print $NF }')}
driver="$(cd "$(dirname "$0")" && pwd)/lib/pty_shell.py"

build_targets marlinth-session
make_sandbox mrn-shint
export TERM=xterm-256color
unset ENV BASH_ENV ZDOTDIR XDG_DATA_DIRS PROMPT_COMMAND HISTFILE
# MRN_EMPTY_HOOK in the environment adds the floor's empty hook,
# MRN_BARE_MARKS bash's bare marks.
cat >"$HOME/.bashrc" <<'EOF'
PS1='mrn-ready> '
if [[ -n ${MRN_EMPTY_HOOK-} ]]; then
  mrn_hook() { :; }
  PROMPT_COMMAND=mrn_hook
fi
if [[ -n ${MRN_BARE_MARKS-} ]]; then
  PS1='\['$'\e]133;A\a''\]'"$PS1"'\['$'\e]133;B\a''\]'
  mrn_end() { builtin printf '\e]133;D;%s\a' "$1"; }
  PROMPT_COMMAND='mrn_end $?'
fi
EOF
cat >"$HOME/.zshrc" <<'EOF'
PS1='mrn-ready> '
if [[ -n ${MRN_EMPTY_HOOK-} ]]; then
  mrn_hook() { }
  precmd_functions+=(mrn_hook)
fi
EOF
mkdir -p "$XDG_CONFIG_HOME/fish"
cat >"$XDG_CONFIG_HOME/fish/config.fish" <<'EOF'
set -g fish_greeting
function fish_prompt; printf 'mrn-ready> '; end
if set -q MRN_EMPTY_HOOK
  function mrn_hook --on-event fish_prompt; end
end
EOF

# The session host writes the folder; its path names the scripts' version.
"$build/src/session/marlinth-session" dump --shell /bin/true --shell-integration >/dev/null 2>&1 || true
folder=$(ls -d "$runtime_folder"/shell-integration-* | head -1)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The environment (`vars`) and the command (`program`) of SHELL in a setting:
# "with" gets what load_shell_integration gives each shell, "without" none
# of it, "hook" none of it but the floor's empty hook, "marks" none of it but
# bash's bare marks.
setting() {  # with|without|hook|marks, shell
  case $1 in
    with) case $2 in
        bash) vars=(ENV="$folder/bash/marlinth.bash" MARLINTH_BASH_INJECT=1 MARLINTH_BASH_HISTFILE=1
            HISTFILE="$HOME/.bash_history" MRN_PROBE=/bin/bash MRN_PROBE_KEPT="$folder/bash-versions") ;;
        zsh) vars=(ZDOTDIR="$folder/zsh") ;;
        fish) vars=(XDG_DATA_DIRS="$folder/fish:/usr/local/share:/usr/share"
            MARLINTH_FISH_XDG_DIR="$folder/fish" MARLINTH_FISH_XDG_UNSET=1) ;;
      esac ;;
    without) vars=() ;;
    hook) vars=(MRN_EMPTY_HOOK=1) ;;
    marks) vars=(MRN_BARE_MARKS=1) ;;
  esac
  case $1-$2 in
    with-bash) program=(/bin/bash --posix) ;;
    *-bash) program=(/bin/bash) ;;
    *-zsh) program=(/bin/zsh) ;;
    *-fish) program=(/usr/bin/fish) ;;
  esac
}

# Runs COMMAND... in the setting's environment, the shell's command last.
run_in() {  # setting, shell, command...
  local vars program
  setting "$1" "$2"
  env "${vars[@]}" "${@:3}" "${program[@]}"
}

count_processes() {  # shell, with|without: processes started over 200 empty commands
  local log="$sandbox/strace-$1-$2"
  run_in "$2" "$1" strace -f -qq -e trace=execve,fork,vfork,clone,clone3 -o "$log" \
    python3 "$driver" prompts 200 >/dev/null 2>&1 || true
  grep -cE '(clone|clone3|fork|vfork)\(.*= [0-9]+$' "$log" || true
}

# Lines of "wall cpu" in; the median of each column out, as "wall cpu".
medians() {
  local rows
  rows=$(cat)
  echo "$(cut -d' ' -f1 <<<"$rows" | median) $(cut -d' ' -f2 <<<"$rows" | median)"
}

# Start-ups of SHELL without and with the integration, pinned to the chosen
# CPU, taking turns for ROUNDS rounds, the order turned round every round
# (a round counts as its median): prints "wall cpu" without, then "wall cpu"
# with, each over the rounds.
measure_startup() {
  local shell=$1 round unmarked_runs=() marked_runs=()
  local run_unmarked=(run_in without "$shell" taskset -c "$cpu" python3 "$driver" startup "$starts")
  local run_marked=(run_in with "$shell" taskset -c "$cpu" python3 "$driver" startup "$starts")
  for ((round = 0; round < rounds; round++)); do
    if ((round % 2)); then
      marked_runs+=("$("${run_marked[@]}" | medians)")
      unmarked_runs+=("$("${run_unmarked[@]}" | medians)")
    else
      unmarked_runs+=("$("${run_unmarked[@]}" | medians)")
      marked_runs+=("$("${run_marked[@]}" | medians)")
    fi
  done
  echo "$(printf '%s\n' "${unmarked_runs[@]}" | medians) $(printf '%s\n' "${marked_runs[@]}" | medians)"
}

# PROMPTS empty commands in SHELL in each setting given, side by side in one
# driver, pinned to the chosen CPU, taking turns prompt by prompt, for ROUNDS
# rounds: prints "wall cpu" for each, in the order given, each over the
# rounds.
measure_prompts() {
  local shell=$1 round setting vars program commands=() runs column
  for setting in "${@:2}"; do
    setting "$setting" "$shell"
    commands+=(-- env "${vars[@]}" "${program[@]}")
  done
  runs=$(for ((round = 0; round < rounds; round++)); do
    taskset -c "$cpu" python3 "$driver" turns "$prompts" "${commands[@]}" | paste -sd' '
  done)
  for ((column = 1; column < 2 * $# - 1; column += 2)); do
    printf '%s ' "$(cut -d' ' -f"$column,$((column + 1))" <<<"$runs" | medians)"
  done
  echo
}

row() {  # shell, measure, without, with, goal: one line of the table
  printf '%-6s %-26s %10.4f %10.4f %7s %-9s %s\n' "$1" "$2" "$3" "$4" "$(ratio "$4" "$3")" "<= $5" \
    "$(machine_load | cut -d' ' -f1)"
}

echo "pinned to CPU $cpu, medians of $rounds rounds"
printf '%-6s %-26s %10s %10s %7s %-9s %s\n' shell measure without with ratio goal load
for shell in $shells; do
  case $shell in bash) goal=1.3 ;; zsh) goal=1.1 ;; fish) goal=1.05 ;; esac
  read -r plain_wall plain_cpu marked_wall marked_cpu < <(measure_startup "$shell")
  row "$shell" "start-up median (s)" "$plain_wall" "$marked_wall" "$goal"
  row "$shell" "start-up median CPU (s)" "$plain_cpu" "$marked_cpu" "$goal"
  settings=(without with hook)
  [[ $shell == bash ]] && settings+=(marks)
  read -r plain_wall plain_cpu marked_wall marked_cpu hook_wall hook_cpu marks_wall marks_cpu \
    < <(measure_prompts "$shell" "${settings[@]}")
  row "$shell" "$prompts prompts (s)" "$plain_wall" "$marked_wall" 1.2
  row "$shell" "$prompts prompts CPU (s)" "$plain_cpu" "$marked_cpu" 1.2
  row "$shell" "  floor: empty hook (s)" "$plain_wall" "$hook_wall" floor
  row "$shell" "  floor: empty hook CPU (s)" "$plain_cpu" "$hook_cpu" floor
  if [[ $shell == bash ]]; then
    row "$shell" "  floor: bare marks (s)" "$plain_wall" "$marks_wall" floor
    row "$shell" "  floor: bare marks CPU (s)" "$plain_cpu" "$marks_cpu" floor
  fi
  plain=$(count_processes "$shell" without)
  marked=$(count_processes "$shell" with)
  printf '%-6s %-26s %10s %10s %7s %s\n' "$shell" "processes / 200 prompts" "$plain" "$marked" \
    "+$((marked - plain))" "$([[ $shell == fish ]] && echo reported || echo '+0')"
done
