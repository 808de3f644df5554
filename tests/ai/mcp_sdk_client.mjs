// The MCP TypeScript SDK's own client against the real `marlinth mcp`:
// connect, list the tools, call them with no Marlinth running, and send
// `initialize` raw through the SDK's transport for the versions its Client
// would not ask for.
//
//   node mcp_sdk_client.mjs MARLINTH NPM_DIR GOLDEN_TOOLS SCRATCH_DIR
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [marlinth, npmDir, goldenPath, scratch] = process.argv.slice(2);
const sdk = (file) =>
  import(pathToFileURL(path.join(npmDir, "node_modules/@modelcontextprotocol/sdk/dist/esm", file)).href);
const { Client } = await sdk("client/index.js");
const { StdioClientTransport } = await sdk("client/stdio.js");

// A private home, runtime folder and settings with AI features on.
for (const dir of ["home", "run", "config/marlinth", "state"]) {
  fs.mkdirSync(path.join(scratch, dir), { recursive: true, mode: 0o700 });
}
fs.writeFileSync(path.join(scratch, "config/marlinth/config.toml"), "[ai]\nenabled = true\n");
const env = {
  PATH: process.env.PATH,
  HOME: path.join(scratch, "home"),
  XDG_RUNTIME_DIR: path.join(scratch, "run"),
  XDG_CONFIG_HOME: path.join(scratch, "config"),
  XDG_STATE_HOME: path.join(scratch, "state"),
  MARLINTH_INSTANCE: "sdk",
};
const server = { command: marlinth, args: ["mcp"], env, stderr: "pipe" };

const instructions =
  "Marlinth is the user's terminal. list_panes names its panes; list_commands and read_output " +
  "show what ran in one and what it printed. run_command asks the user to run a command in a " +
  "pane: it runs only if they press Run, at an empty prompt, and you get its exit code and " +
  "output. Output has likely secrets redacted.";

// The SDK's Client: handshake, tools, errors as tool results.
{
  const client = new Client({ name: "sdk-test", version: "1.0.0" });
  await client.connect(new StdioClientTransport(server));
  assert.deepEqual(client.getServerVersion(), { name: "marlinth", version: "0.9.14" });
  assert.deepEqual(client.getServerCapabilities(), { tools: {} });
  assert.equal(client.getInstructions(), instructions);
  assert.equal(instructions.length, 312);
  await client.ping();

  const tools = await client.listTools();
  assert.deepEqual(tools, JSON.parse(fs.readFileSync(goldenPath, "utf8")));

  const notRunning = "Marlinth isn't running; open it, or run marlinth-app";
  for (const [name, args] of [
    ["list_panes", {}],
    ["list_commands", { pane: "1f" }],
    ["read_output", { pane: "1f", command: 3 }],
    ["run_command", { pane: "1f", command: "ls" }],
  ]) {
    const result = await client.callTool({ name, arguments: args });
    assert.deepEqual(result, { content: [{ type: "text", text: notRunning }], isError: true }, name);
  }
  const unknown = await client.callTool({ name: "nope", arguments: {} });
  assert.deepEqual(unknown.content, [{ type: "text", text: "there's no tool called nope" }]);
  assert.equal(unknown.isError, true);
  await client.close();
}

// Raw initialize per version: the four agreeable ones come back unchanged.
const cases = [
  ["2024-11-05", "2024-11-05"],
  ["2025-03-26", "2025-03-26"],
  ["2025-06-18", "2025-06-18"],
  ["2025-11-25", "2025-11-25"],
  ["2026-07-28", "2025-11-25"],
  ["2030-01-01", "2025-11-25"],
  ["2024-10-07", "2025-11-25"],
];
for (const [asked, agreed] of cases) {
  const transport = new StdioClientTransport(server);
  const answer = new Promise((resolve, reject) => {
    transport.onmessage = resolve;
    transport.onerror = reject;
  });
  await transport.start();
  await transport.send({
    jsonrpc: "2.0",
    id: 1,
    method: "initialize",
    params: { protocolVersion: asked, capabilities: {}, clientInfo: { name: "raw" } },
  });
  const message = await answer;
  assert.equal(message.result.protocolVersion, agreed, asked);
  assert.deepEqual(Object.keys(message.result), ["protocolVersion", "capabilities", "serverInfo", "instructions"]);
  await transport.close();
}
console.log("the SDK client agrees with marlinth mcp");
