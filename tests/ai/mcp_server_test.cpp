// `marlinth mcp` as an agent sees it: the real program on piped standard
// input and output, its handshake, its default answers, the lines it refuses
// and how it ends.

#include <gtest/gtest.h>

#include <fstream>

#include "mcp_peer.hpp"

namespace marlinth::cli::testing {
namespace {

// Compared word for word as part of the initialize answer, so a change to the server's text must
// be made here too, along with the length checked below.
const std::string kInstructions =
    "Marlinth is the user's terminal. list_panes names its panes; list_commands and read_output "
    "show what ran in one and what it printed. run_command asks the user to run a command in a "
    "pane: it runs only if they press Run, at an empty prompt, and you get its exit code and "
    "output. Output has likely secrets redacted.";

TEST(McpServer, InitializeAgreesOnAVersionAndDescribesTheServer) {
  McpSandbox sandbox;
  // The first four are agreed to as asked. Anything else, whether older, newer or empty, gets
  // 2025-11-25. That includes 2026-07-28, which the server does support, but through metadata on
  // each request and not through this handshake.
  const std::pair<std::string, std::string> cases[] = {
      {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-06-18"},
      {"2025-11-25", "2025-11-25"}, {"2026-07-28", "2025-11-25"}, {"2031-01-01", "2025-11-25"},
      {"2024-01-01", "2025-11-25"}, {"", "2025-11-25"},
  };
  for (const auto& [asked, agreed] : cases) {
    McpPeer peer;
    const Json answer = peer.initialize(asked);
    const Json expected = {{"jsonrpc", "2.0"},
                           {"id", 0},
                           {"result",
                            {{"protocolVersion", agreed},
                             {"capabilities", {{"tools", Json::object()}}},
                             {"serverInfo", {{"name", "marlinth"}, {"version", "0.9.14"}}},
                             {"instructions", kInstructions}}}};
    // Json keeps keys in insertion order, so comparing dumps checks the order of the fields as
    // well as their values.
    EXPECT_EQ(answer.dump(), expected.dump()) << asked;
    EXPECT_EQ(kInstructions.size(), 312u);
    // The server runs until its input closes, so this has to come before the wait for its exit.
    peer.process().close_stdin();
    EXPECT_EQ(peer.process().wait_exit(), 0) << asked;
    EXPECT_EQ(peer.process().read_stderr(), "") << asked;
  }
}

// Without a handshake, ping is answered but tools/list is refused unless its _meta names a
// protocol version and client capabilities. Such a request does not take the place of the
// handshake: initialize still works after it.
TEST(McpServer, BeforeInitializeAnswersPingAndAsksForMetadata) {
  McpSandbox sandbox;
  McpPeer peer;
  peer.send(request("p", "ping"));
  EXPECT_EQ(peer.next().dump(), R"({"jsonrpc":"2.0","id":"p","result":{}})");
  peer.send(request(7, "tools/list"));
  EXPECT_EQ(peer.next().dump(),
            R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"request _meta is )"
            R"(missing or has malformed required fields: io.modelcontextprotocol/protocolVersion, )"
            R"(io.modelcontextprotocol/clientCapabilities"}})");
  // A request carrying the newest version's metadata needs no handshake.
  peer.send(request(8, "tools/list",
                    {{"_meta",
                      {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
                       {"io.modelcontextprotocol/clientCapabilities", Json::object()}}}}));
  EXPECT_EQ(peer.next().at("result").at("tools").size(), 4u);
  EXPECT_EQ(peer.initialize().at("result").at("protocolVersion"), "2025-11-25");
  peer.send(request(9, "ping"));
  EXPECT_EQ(peer.next().dump(), R"({"jsonrpc":"2.0","id":9,"result":{}})");
}

TEST(McpServer, EndsTheHandshakeOnAnythingButARequest) {
  McpSandbox sandbox;
  struct Case {
    std::string name;
    std::string input;  // empty: standard input closed at once
    std::string err;
  };
  const Case cases[] = {
      {"empty input", "",
       "marlinth: the client didn't connect: connection closed: initialize request\n"},
      {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
       "marlinth: the client didn't connect: expect initialized request, but received: "
       R"({"method":"notifications/initialized"})"
       "\n"},
      {"response", R"({"jsonrpc":"2.0","id":3,"result":{}})",
       "marlinth: the client didn't connect: expect initialized request, but received: "
       R"({"jsonrpc":"2.0","id":3,"result":{}})"
       "\n"},
  };
  for (const auto& c : cases) {
    McpPeer peer;
    // An empty input sends nothing at all. Sending "" would write a bare line end, which is a line
    // to be read and not the end of input.
    if (!c.input.empty()) peer.send_line(c.input);
    peer.process().close_stdin();
    // No line may appear on standard output: these failures are told on standard error and by exit
    // status 2.
    EXPECT_EQ(peer.process().read_line(kPatience), std::nullopt) << c.name;
    EXPECT_EQ(peer.process().wait_exit(), 2) << c.name;
    EXPECT_EQ(peer.process().read_stderr(), c.err) << c.name;
  }
}

TEST(McpServer, AnswersBadLinesAndGoesOn) {
  McpSandbox sandbox;
  struct Case {
    std::string name;
    std::string line;
    std::string answer;
  };
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  // 16 << 20 is 16,777,216, so with the 10 extra letters and two quotes the line has 16,777,228
  // bytes. It is valid JSON, so its length is the only ground for refusing it.
  const std::string long_line = "\"" + std::string((16 << 20) + 10, 'a') + "\"";
  // The answer carries the request's ID where one could be read, even 4.5, and null otherwise.
  // Text that can't be parsed gives -32700; JSON that is no proper message gives -32600.
  const Case cases[] = {
      {"not json", "{oops",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
      {"not utf-8", "\"\xff\"",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
      {"too deep", deep,
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: nested too deeply"}})"},
      {"too long", long_line,
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: line too long"}})"},
      {"not an object", "[1]",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request: not an object"}})"},
      {"no version", R"({"id":"x","method":"ping"})",
       R"({"jsonrpc":"2.0","id":"x","error":{"code":-32600,"message":"Invalid request: jsonrpc must be \"2.0\""}})"},
      {"bad params", R"({"jsonrpc":"2.0","id":4.5,"method":"ping","params":3})",
       R"({"jsonrpc":"2.0","id":4.5,"error":{"code":-32600,"message":"Invalid request: params must be an object or an array"}})"},
  };
  // Before the handshake and after it.
  for (const bool initialized : {false, true}) {
    McpPeer peer;
    if (initialized) peer.initialize();
    for (const auto& c : cases) {
      peer.send_line(c.line);
      EXPECT_EQ(peer.next().dump(), c.answer) << c.name;
    }
    // Shows that the server is still running and that each bad line got exactly one answer: a
    // second one would be read here in place of the ping's.
    peer.send(request(1, "ping"));
    EXPECT_EQ(peer.next().dump(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  }
}

TEST(McpServer, DefaultAnswers) {
  McpSandbox sandbox;
  McpPeer peer;
  peer.initialize();
  // The expected texts leave out "jsonrpc" and "id", which are erased from each answer before the
  // comparison. A method the server lacks gets -32601 with the method's own name as the message.
  const std::pair<std::string, std::string> cases[] = {
      {"prompts/list", R"({"result":{"prompts":[]}})"},
      {"resources/list", R"({"result":{"resources":[]}})"},
      {"resources/templates/list", R"({"result":{"resourceTemplates":[]}})"},
      {"completion/complete", R"({"result":{"completion":{"values":[]}}})"},
      {"resources/read", R"({"error":{"code":-32601,"message":"resources/read"}})"},
      {"logging/setLevel", R"({"error":{"code":-32601,"message":"logging/setLevel"}})"},
      {"tasks/get", R"({"error":{"code":-32601,"message":"tasks/get"}})"},
      {"no/such/method", R"({"error":{"code":-32601,"message":"no/such/method"}})"},
      {"server/discover",
       R"({"error":{"code":-32602,"message":"request _meta is missing or has malformed required )"
       R"(fields: io.modelcontextprotocol/protocolVersion, io.modelcontextprotocol/clientCapabilities"}})"},
  };
  // Each request has a new ID, so an answer meant for an earlier one shows as a mismatch.
  int id = 10;
  for (const auto& [method, expected] : cases) {
    peer.send(request(id, method, Json::object()));
    Json answer = peer.next();
    EXPECT_EQ(answer.at("id"), id) << method;
    answer.erase("jsonrpc");
    answer.erase("id");
    EXPECT_EQ(answer.dump(), expected) << method;
    ++id;
  }
  // The same method failed in the table above for want of metadata. With it the server answers,
  // even though this peer has already shaken hands on 2025-11-25.
  peer.send(request(id, "server/discover",
                    {{"_meta",
                      {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
                       {"io.modelcontextprotocol/clientCapabilities", Json::object()}}}}));
  const Json discovered = peer.next().at("result");
  EXPECT_EQ(discovered.at("supportedVersions").dump(),
            R"(["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"])");
  EXPECT_EQ(discovered.at("serverInfo").at("name"), "marlinth");
  // Under the newest version's rules ping is no method.
  peer.send(request("p", "ping",
                    {{"_meta",
                      {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
                       {"io.modelcontextprotocol/clientCapabilities", Json::object()}}}}));
  EXPECT_EQ(peer.next().dump(),
            R"({"jsonrpc":"2.0","id":"p","error":{"code":-32601,"message":"ping"}})");
}

TEST(McpServer, ToolsListIsTheGoldenTable) {
  McpSandbox sandbox;
  McpPeer peer;
  peer.initialize();
  std::ifstream golden(MARLINTH_SOURCE_DIR "/tests/ai/mcp_tools.json");
  ASSERT_TRUE(golden.good());
  const Json expected = Json::parse(golden);
  // A cursor changes nothing: the whole table comes back both times. Key order counts here too,
  // and the indented dumps let a failure show line by line.
  for (const Json& params : {Json::object(), Json{{"cursor", "abc"}}}) {
    peer.send(request(1, "tools/list", params));
    const Json answer = peer.next();
    EXPECT_EQ(answer.at("result").dump(2), expected.dump(2));
  }
}

TEST(McpServer, RefusesToStartWithoutAiOrWithBadArguments) {
  // A plain Sandbox, without the settings McpSandbox writes, so AI features are off. The usage
  // cases show that help works all the same.
  Sandbox sandbox;
  const std::string usage =
      "Usage: marlinth mcp\n\nAn MCP server on standard input and output, for coding agents: "
      "they can list Marlinth's\npanes, read a pane's recent commands and their output, and ask "
      "to run a command in a pane,\nwhich waits for you to press Run in Marlinth. Output is "
      "redacted before the agent sees it.\nNeeds AI features on (ai.enabled). For example:\n\n  "
      "claude mcp add marlinth -- marlinth mcp\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // The first argument after "mcp" decides. "--help extra" prints the usage on standard output
  // with status 0, while "extra --help" stops at "extra" and prints it on standard error with
  // status 2.
  const Case cases[] = {
      {{"mcp", "--help", "extra"}, 0, usage, ""},
      {{"mcp", "help"}, 0, usage, ""},
      {{"mcp", "-h"}, 0, usage, ""},
      {{"mcp", "extra", "--help"}, 2, "", "marlinth: unknown option extra\n\n" + usage + "\n"},
      {{"mcp"},
       2,
       "",
       "marlinth: AI features are off in Marlinth; turn them on in the settings, or with "
       "`marlinth config set ai.enabled true`\n"},
  };
  for (const auto& c : cases) {
    const auto result = sandbox.run(c.args, RunOptions().with_input(R"({"jsonrpc":"2.0"})"));
    EXPECT_EQ(result.status, c.status) << c.args.back();
    EXPECT_EQ(result.out, c.out) << c.args.back();
    EXPECT_EQ(result.err, c.err) << c.args.back();
  }
  // With all three variables removed there is nothing to derive the settings path from. This is
  // reported instead of AI features being off, since the settings can't be looked up at all.
  const auto no_home =
      sandbox.run({"mcp"}, RunOptions().with_env({{"HOME", std::nullopt},
                                                  {"XDG_CONFIG_HOME", std::nullopt},
                                                  {"MARLINTH_CONFIG", std::nullopt}}));
  EXPECT_EQ(no_home.status, 2);
  EXPECT_EQ(no_home.err, "marlinth: can't tell where the config goes (no home folder)\n");
}

TEST(McpServer, EndsAtOnceWhenInputClosesAndFailsWhenOutputCloses) {
  McpSandbox sandbox;
  {
    McpPeer peer;
    peer.initialize();
    peer.process().close_stdin();
    EXPECT_EQ(peer.process().wait_exit(), 0);
    EXPECT_EQ(peer.process().read_stderr(), "");
  }
  {
    McpPeer peer;
    peer.initialize();
    // The order matters. The server learns that its output is closed only when it writes, so the
    // ping is there to make it write; sent earlier, its answer could still fit in the open pipe.
    // Status 2 and the message also show that the server outlives SIGPIPE and handles the failed
    // write itself.
    peer.process().close_stdout();
    peer.send(request(1, "ping"));
    EXPECT_EQ(peer.process().wait_exit(), 2);
    EXPECT_EQ(peer.process().read_stderr(), "marlinth: the server stopped: Broken pipe\n");
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
