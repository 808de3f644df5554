#!/usr/bin/env bash
# Soak: session hosts under floods for minutes while clients come and go,
# printing each host's resident memory and thread count over time. Memory
# must level off: once a host's scrollback is full and its Instant Replay
# ring is at its budget (the oldest frames dropping), it holds what it needs
# and no more, whatever its program writes and however many clients attached
# and left. Filling both takes minutes (the ring about seven at the default
# 16 MiB with the screen changing twenty times a second), and memory rightly
# grows meanwhile, so each host is judged only from the first sample at which
# both are full.
#
# Three hosts, each at 80x24 with the default 10,000 lines of scrollback:
#   yes      `yes` (plain lines as fast as the pty takes them)
#   urandom  raw /dev/urandom (every kind of byte and broken sequence)
#   queries  a flood of device-attribute, status and cursor-position queries
#            from a program that never reads its input (answers pile up
#            unless they are bounded)
# Meanwhile, per host: a client that attaches, takes one screen and leaves,
# over and over; a client that stays attached for a few seconds and leaves;
# and `marlinth send-text`, which connects, writes and goes.
#
# usage: bash bench/soak.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# SOAK_SECONDS=N runs for N seconds (default 900); SAMPLE_SECONDS=N samples
# every N seconds (default 10).
# Prints one line per sample (each host's memory, threads, scrollback lines
# and replay frames), a line when a host is full and what it waited for,
# then per host the growth from that sample to the end, and "flat" when it
# stays within 10% (plus 8 MiB for allocator noise), else "GROWING". A
# scrollback its program erases counts as full once it shrank. A host
# not full at least a minute before the end is "NOT JUDGED", with what it
# was still filling. The exit status is 1 when any grows, else 2 when any
# was not judged.
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/soak.sh BUILD_DIR}
soak_s=${SOAK_SECONDS:-900}
sample_s=${SAMPLE_SECONDS:-10}
# The hosts' default scrollback, and the least stretch of a run that says
# anything about growth.
scrollback_lines=10000
judged_s=60

build_targets marlinth-session marlinth session_client
host_program="$build/src/session/marlinth-session"
cli="$build/src/cli/marlinth"
client="$build/bench/session_client/session-client"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
make_sandbox mrn-soak

names=(yes urandom queries)
ids=(00000000000050a1 00000000000050a2 00000000000050a3)
programs=(
  'exec yes'
  'exec cat /dev/urandom'
  "stty raw -echo; exec yes \"\$(printf '\\033[c\\033[5n\\033[6n\\033[>c')\""
)

host_pids=()
for i in 0 1 2; do
  "$host_program" serve --id "${ids[$i]}" --rows 24 --cols 80 -- /bin/sh -c "${programs[$i]}" \
    >"$sandbox/${names[$i]}.start" 2>"$sandbox/${names[$i]}.err" </dev/null &
  host_pids+=($!)
  pids+=($!)
done
for i in 0 1 2; do
  for _ in $(seq 100); do
    [[ -s "$sandbox/${names[$i]}.start" ]] && break
    sleep 0.1
  done
  if [[ "$(head -n1 "$sandbox/${names[$i]}.start")" != ready ]]; then
    echo "the ${names[$i]} host did not start:" >&2
    cat "$sandbox/${names[$i]}.start" "$sandbox/${names[$i]}.err" >&2
    exit 1
  fi
done

# Clients that come and go until the soak ends.
deadline=$((SECONDS + soak_s))
for i in 0 1 2; do
  id=${ids[$i]}
  (while ((SECONDS < deadline)); do
    "$client" screen --session "$id" --timeout-s 30 >/dev/null 2>&1 || true
  done) &
  pids+=($!)
  (while ((SECONDS < deadline)); do
    timeout 3 "$client" screen --session "$id" --until never-shown --timeout-s 30 \
      >/dev/null 2>&1 || true
  done) &
  pids+=($!)
  (while ((SECONDS < deadline)); do
    "$cli" send-text --pane "$id" "x" >/dev/null 2>&1 || true
    sleep 0.2
  done) &
  pids+=($!)
done

mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

status_field() {  # pid field -> number (kB for sizes), 0 when gone
  awk -v f="$2:" '$1 == f { print $2; found = 1 } END { if (!found) print 0 }' \
    "/proc/$1/status" 2>/dev/null || echo 0
}

# One host's scrollback and replay ring as `session-client kept` gives them:
# sets history, frames and first_ms, or fails when the host did not answer.
read_kept() {
  local line
  line=$("$client" kept --session "$1" --timeout-s 30 2>/dev/null) || return 1
  [[ $line =~ history=([0-9]+)\ replay_frames=([0-9]+)\ replay_first_ms=([0-9]+) ]] || return 1
  history=${BASH_REMATCH[1]} frames=${BASH_REMATCH[2]} first_ms=${BASH_REMATCH[3]}
}

printf '%6s' seconds
for name in "${names[@]}"; do printf '  %12s %7s %7s %6s' "$name MiB" threads history frames; done
printf '\n'
declare -A rss_at
# Per host: the oldest replay frame's time when first seen (the ring is at
# its budget once that frame is dropped), whether the scrollback and the
# ring were ever full (or the scrollback erased), the sample at which both
# were, and what it held last.
first_seen_ms=(0 0 0)
history_full=(0 0 0)
replay_full=(0 0 0)
full_at=(-1 -1 -1)
last_history=(0 0 0)
last_frames=(0 0 0)
samples=0
start=$SECONDS
while ((SECONDS < deadline)); do
  sleep "$sample_s"
  elapsed=$((SECONDS - start))
  at_s[samples]=$elapsed
  became_full=()
  printf '%6d' "$elapsed"
  for i in 0 1 2; do
    kb=$(status_field "${host_pids[$i]}" VmRSS)
    threads=$(status_field "${host_pids[$i]}" Threads)
    rss_at[$i,$samples]=$kb
    if ! read_kept "${ids[$i]}"; then
      history=${last_history[$i]} frames=${last_frames[$i]} first_ms=0
    fi
    # A program that keeps erasing its scrollback (random bytes do) may never
    # fill it: once it shrank, what it holds is its program's choice.
    if ((history >= scrollback_lines || history < last_history[i])); then history_full[i]=1; fi
    if ((first_seen_ms[i] == 0)); then first_seen_ms[i]=$first_ms; fi
    if ((first_ms > first_seen_ms[i])); then replay_full[i]=1; fi
    last_history[i]=$history
    last_frames[i]=$frames
    if ((full_at[i] < 0 && history_full[i] && replay_full[i])); then
      full_at[i]=$samples
      if ((history >= scrollback_lines)); then
        kept="all $history lines of scrollback it keeps"
      else
        kept="$history lines of scrollback, which its program erases"
      fi
      became_full+=("${names[$i]} full at ${elapsed}s: $kept, $frames replay frames (the oldest dropping)")
    fi
    printf '  %12s %7d %7d %6d' "$(mib "$kb")" "$threads" "$history" "$frames"
  done
  printf '\n'
  for line in "${became_full[@]}"; do echo "# $line"; done
  samples=$((samples + 1))
done

status=0
last=$((samples - 1))
for i in 0 1 2; do
  from_sample=${full_at[$i]}
  if ((from_sample < 0)); then
    filling=""
    if ((!history_full[i])); then
      filling="scrollback at ${last_history[$i]} of $scrollback_lines lines"
    fi
    if ((!replay_full[i])); then
      filling+="${filling:+; }replay at ${last_frames[$i]} frames, none dropped yet"
    fi
    printf '%-8s NOT JUDGED: still filling at the end (%s); run longer\n' "${names[$i]}" "$filling"
    if ((status == 0)); then status=2; fi
    continue
  fi
  from_s=${at_s[$from_sample]}
  if ((at_s[last] - from_s < judged_s)); then
    printf '%-8s NOT JUDGED: full only at %ds, less than %ds before the end; run longer\n' \
      "${names[$i]}" "$from_s" "$judged_s"
    if ((status == 0)); then status=2; fi
    continue
  fi
  from=${rss_at[$i,$from_sample]}
  to=${rss_at[$i,$last]}
  limit=$((from + from / 10 + 8 * 1024))
  verdict=flat
  if ((to > limit)); then
    verdict=GROWING
    status=1
  fi
  printf '%-8s %8s MiB once full at %ds -> %8s MiB at the end: %s\n' "${names[$i]}" \
    "$(mib "$from")" "$from_s" "$(mib "$to")" "$verdict"
done
exit $status
