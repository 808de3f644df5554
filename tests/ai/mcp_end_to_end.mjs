// The MCP SDK's client against the real `marlinth mcp`, with a real
// coordinator, real bash panes and the test application answering from the
// script that tests/ai/mcp_end_to_end_test.cpp writes (commands 1 to 122,
// outputs of 120 to 122, and one run per decision). That test starts
// everything, runs this once per phase, and checks the panes' screens.
//
//   node mcp_end_to_end.mjs MARLINTH NPM_DIR linked QUIET_PANE SHELL_PANE
//   node mcp_end_to_end.mjs MARLINTH NPM_DIR unlinked PANE
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [marlinth, npmDir, phase, ...panes] = process.argv.slice(2);
const sdk = (file) =>
  import(pathToFileURL(path.join(npmDir, "node_modules/@modelcontextprotocol/sdk/dist/esm", file)).href);
const { Client } = await sdk("client/index.js");
const { StdioClientTransport } = await sdk("client/stdio.js");

// The test's private folders and settings; the SDK passes on only a few
// variables unless told.
const client = new Client({ name: "end-to-end", version: "1.0.0" });
await client.connect(
  new StdioClientTransport({ command: marlinth, args: ["mcp"], env: { ...process.env }, stderr: "inherit" }),
);
// A loaded machine under the sanitizers is slow, and run_command polls; yet
// a lost answer must fail while the test that runs this still waits, and say
// which call it was.
const patience = { timeout: 60_000 };
const call = async (name, args, options = patience) => {
  let result;
  try {
    result = await client.callTool({ name, arguments: args }, undefined, options);
  } catch (error) {
    throw new Error(`${name} ${JSON.stringify(args)}: ${error.message}`, { cause: error });
  }
  assert.equal(result.content.length, 1, name);
  return [result.content[0].text, result.isError === true];
};
const expectCalls = async (cases) => {
  for (const [name, args, expected] of cases) {
    assert.deepEqual(await call(name, args), expected, `${name} ${JSON.stringify(args)}`);
  }
};

const linked = async (quiet, shell) => {
  // Both bash panes, with their real IDs; the one opened last has the keyboard.
  const [rows] = await call("list_panes", {});
  const lines = rows.split("\n");
  assert.equal(lines.length, 2, rows);
  assert.ok(lines[0].startsWith(`${quiet} | window 1 tab `), rows);
  assert.ok(!lines[0].endsWith(" | has the keyboard"), rows);
  assert.ok(lines[1].startsWith(`${shell} | window 1 tab `), rows);
  assert.ok(lines[1].endsWith(" | has the keyboard"), rows);

  // The application keeps 122 commands; `last` is clamped to 1..100, else 10.
  const step = (id) => `${id} | make step ${id} | exit 0 | 2.5 s`;
  const curl = "121 | curl -H 'Authorization: [redacted]' https://x.test | exit 22 | 0.0 s";
  const sleeping = "122 | sleep 100 | running | ?";
  for (const [args, count, first] of [
    [{ pane: quiet, last: 0 }, 1, sleeping],
    [{ pane: ` ${quiet.replace(/^0+/, "").toUpperCase()} `, last: 2 }, 2, curl],
    [{ pane: `+${quiet}`, last: 1000 }, 100, step(23)],
    [{ pane: quiet, last: -5 }, 10, step(113)],
    [{ pane: quiet, last: 2.5 }, 10, step(113)],
    [{ pane: quiet, last: "7" }, 10, step(113)],
  ]) {
    const [text, isError] = await call("list_commands", args);
    const got = text.split("\n");
    assert.equal(isError, false, text);
    assert.equal(got.length, count, JSON.stringify(args));
    assert.equal(got[0], first, JSON.stringify(args));
    assert.equal(got.at(-1), sleeping, JSON.stringify(args));
  }

  // Output: redacted as a whole, then its end kept.
  const kept = Array.from({ length: 200 }, (_, i) => `line ${i + 51}`).join("\n");
  await expectCalls([
    ["read_output", { pane: quiet, command: 120 }, [`(50 earlier lines left out)\n${kept}`, false]],
    ["read_output", { pane: quiet, command: 121 }, ["[redacted]\ndone\npassword=[redacted]", false]],
    ["read_output", { pane: quiet, command: 122 }, ["x".repeat(15995) + "\u00e9tail", false]],
  ]);

  // One run per decision of the user; the one allowed is typed into bash.
  await expectCalls([
    [
      "run_command",
      { pane: shell, command: "  echo mcp-run-$((6*7)) " },
      ["Exit code: 0\nOutput:\nmcp-run-42\nTOKEN=[redacted]", false],
    ],
    ["run_command", { pane: shell, command: "rm -rf ~/work" }, ["The user chose not to run it.", false]],
    ["run_command", { pane: shell, command: "make deploy" }, ["deploy refused: Authorization: [redacted]", true]],
    ["run_command", { pane: shell, command: "ls" }, ["the test app can't ask about ls", true]],
  ]);

  // What the application refuses comes back as its own text; what the
  // server refuses never reaches it.
  await expectCalls([
    ["list_commands", { pane: "ffffffffffffffff" }, ["no pane ffffffffffffffff", true]],
    ["read_output", { pane: quiet, command: 999 }, ["no command 999 in this pane", true]],
    ["read_output", { pane: quiet, command: "120" }, ["give the command's ID from list_commands", true]],
    ["list_commands", { pane: "xyz" }, ["xyz isn't a pane ID; list_panes shows them", true]],
    ["list_commands", {}, ["name a pane: this server doesn't run in one", true]],
    ["run_command", { command: "ls" }, ["name a pane at a shell prompt; list_panes shows them", true]],
    ["run_command", { pane: shell }, ["give the command to run", true]],
    [
      "run_command",
      { pane: shell, command: "ls\nrm -rf ~" },
      ["give the command on one line, without control characters", true],
    ],
    ["no_such_tool", {}, ["there's no tool called no_such_tool", true]],
  ]);

  // A run the user has not decided on holds up nothing, and can be cancelled.
  const cancel = new AbortController();
  let settled = false;
  const waiting = call("run_command", { pane: shell, command: "sleep 600" }, { ...patience, signal: cancel.signal });
  waiting.then(
    () => (settled = true),
    () => (settled = true),
  );
  assert.deepEqual(await call("run_command", { pane: shell, command: "rm -rf ~/work" }), [
    "The user chose not to run it.",
    false,
  ]);
  await client.ping();
  assert.equal((await client.listTools()).tools.length, 4);
  assert.equal(settled, false);
  cancel.abort("the agent changed its mind");
  await assert.rejects(waiting);
};

// With the application closed, the coordinator's own text for every tool.
const unlinked = async (pane) => {
  const closed = ["Marlinth isn't open; open it, and try again", true];
  await expectCalls([
    ["list_panes", {}, closed],
    ["list_commands", { pane }, closed],
    ["read_output", { pane, command: 1 }, closed],
    ["run_command", { pane, command: "ls" }, closed],
  ]);
};

await { linked, unlinked }[phase](...panes);
await client.close();
console.log(`the SDK client got every ${phase} answer end to end`);
