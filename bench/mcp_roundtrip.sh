#!/usr/bin/env bash
# Round trips of one long-lived `marlinth mcp` against the coordinator and
# the test application with 20 panes: p50 and p99 of 1,000 `list_panes`
# calls and of 1,000 `read_output` calls of a 100 KB output (kept to its end
# and redacted each time), and in the same run `marlinth list --plain` timed
# with hyperfine. Goal: each call at most 0.5x the client's time (no process
# start).
# usage: bash bench/mcp_roundtrip.sh BUILD_DIR   (a Release build is what counts)
# Needs hyperfine, jq and node. Everything runs in a temporary runtime
# directory and is stopped at the end.
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/mcp_roundtrip.sh BUILD_DIR}
calls=${CALLS:-1000}
runs=${RUNS:-300}

build_targets marlinth marlinthd marlinth-session fake_app

coordinator_pid=""
app_pid=""
cleanup() {
  "$build/src/cli/marlinth" stop --yes >/dev/null 2>&1 || true
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$coordinator_pid" ]] && kill "$coordinator_pid" 2>/dev/null || true
}

make_sandbox mrn-bench
printf '[ai]\nenabled = true\n' >>"$sandbox/config/marlinth/config.toml"
mkdir -p "$sandbox/bin"
cp "$build/src/daemon/marlinthd" "$build/src/session/marlinth-session" "$sandbox/bin/"

exec 3< <("$sandbox/bin/marlinthd")
coordinator_pid=$!
read -r -t 30 line <&3 && [[ "$line" == ready ]] || { echo "marlinthd did not start" >&2; exit 1; }
# The application's one command in every pane: 100 KB of build log with a
# token in it, in lines of 100 characters.
node -e '
const line = (i) => `[${String(i).padStart(6, "0")}] compiling src/module_${i % 97}.cpp -O2 -Wall`.padEnd(99, ".");
const lines = Array.from({ length: 1024 }, (_, i) => line(i));
lines[700] = "export API_TOKEN=\"abcdefghijklmnopqrstuvwxyz012345\"".padEnd(99, " ");
const text = lines.join("\n") + "\n";
process.stdout.write(JSON.stringify({ outputs: [{ command: 1, text }] }));
' >"$sandbox/app_script.json"
exec 4< <("$build/tests/support/fake_app/marlinth-app" --script "$sandbox/app_script.json")
app_pid=$!
read -r -t 30 line <&4 && [[ "$line" == linked ]] || { echo "the test app did not link" >&2; exit 1; }

marlinth="$build/src/cli/marlinth"
for _ in $(seq 20); do "$marlinth" new-tab -- /bin/cat >/dev/null; done

pane=$("$marlinth" list --plain | head -n 1 | cut -f 1)

# One server, calls one after another; each timed from the request written
# to its answer read.
node - "$marlinth" "$calls" "$pane" <<'JS'
const { spawn } = require("node:child_process");
const readline = require("node:readline");
const [marlinth, calls, pane] = [process.argv[2], Number(process.argv[3]), process.argv[4]];
const server = spawn(marlinth, ["mcp"], { stdio: ["pipe", "pipe", "inherit"] });
const lines = readline.createInterface({ input: server.stdout });
const waiting = new Map();
lines.on("line", (line) => {
  const message = JSON.parse(line);
  waiting.get(message.id)?.(message);
});
const ask = (id, method, params) =>
  new Promise((resolve) => {
    waiting.set(id, resolve);
    server.stdin.write(JSON.stringify({ jsonrpc: "2.0", id, method, params }) + "\n");
  });
(async () => {
  await ask(0, "initialize", { protocolVersion: "2025-11-25", capabilities: {}, clientInfo: { name: "bench" } });
  let id = 0;
  for (const [name, args] of [["list_panes", {}], ["read_output", { pane, command: 1 }]]) {
    const times = [];
    for (let call = 0; call < calls; ++call) {
      const start = process.hrtime.bigint();
      const answer = await ask(++id, "tools/call", { name, arguments: args });
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
      if (answer.result?.isError) throw new Error(answer.result.content[0].text);
    }
    times.sort((a, b) => a - b);
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(2);
    console.log(`${name} over MCP: p50 ${at(0.5)} ms, p99 ${at(0.99)} ms (${calls} calls)`);
    require("node:fs").writeFileSync(`${process.env.XDG_RUNTIME_DIR}/${name}.p50`, at(0.5));
  }
  server.stdin.end();
})();
JS

json="$sandbox/results.json"
hyperfine -N --warmup 5 --runs "$runs" --export-json "$json" -n marlinth-list "$marlinth list --plain" >/dev/null
cli_ms=$(jq '.results[0].median * 1000' "$json")
echo "marlinth list --plain: median $(printf '%.2f' "$cli_ms") ms"
for tool in list_panes read_output; do
  p50=$(cat "$XDG_RUNTIME_DIR/$tool.p50")
  echo "$tool p50 / list --plain: $(echo "$p50 / $cli_ms" | bc -l | xargs printf '%.2f')  (goal <= 0.5)"
done
echo "load: $(machine_load)"
