/*
 * Builds the descriptions an agent reads to learn which pane tools exist and how to call them. One
 * helper makes the schema of a single value, another wraps such values as an object, and the table
 * combines both into a new vector on each call, with no shared state. The texts lean on each
 * other: IDs from list_panes and list_commands are the arguments of the other tools.
 */
#include "ai/tool_table.hpp"

namespace marlinth::ai {

// A const at namespace scope is local to its file by default; the extern declaration in the
// included header is what lets other files link to this one.
const std::string_view kInstructions =
    "Marlinth is the user's terminal. list_panes names its panes; list_commands and read_output "
    "show what ran in one and what it printed. run_command asks the user to run a command in a "
    "pane: it runs only if they press Run, at an empty prompt, and you get its exit code and "
    "output. Output has likely secrets redacted.";

namespace {

mcp::Json argument(std::string_view type, std::string_view description) {
  mcp::Json schema = mcp::Json::object();
  schema["type"] = type;
  schema["description"] = description;
  return schema;
}

// With nothing required the "required" key is left out altogether, as for list_panes and
// list_commands; read_output gets ["command"].
mcp::Json object_schema(mcp::Json properties, std::vector<std::string_view> required = {}) {
  mcp::Json schema = mcp::Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  if (!required.empty()) schema["required"] = required;
  return schema;
}

}  // namespace

std::vector<ToolSpec> pane_tool_table() {
  // Shared by the two reading tools, where the pane may be left out; run_command declares its own,
  // which is required.
  const mcp::Json optional_pane =
      argument("string", "The pane's ID from list_panes; empty: the pane this server runs in");
  // The default of 10 stands only in the description; the schema carries just the inclusive bounds
  // 1 and 100.
  mcp::Json last = argument("integer", "How many, 10 if not given");
  last["minimum"] = 1;
  last["maximum"] = 100;

  return {
      ToolSpec{"list_panes",
               "Lists Marlinth's panes: ID, window and tab, title, folder, and which one has the "
               "keyboard.",
               object_schema(mcp::Json::object())},
      ToolSpec{"list_commands",
               "Lists a pane's recent commands, oldest first: ID, command line, exit code, how "
               "long it took, and whether it still runs.",
               object_schema(mcp::Json{{"pane", optional_pane}, {"last", last}})},
      ToolSpec{
          "read_output",
          "A command's output (its end, at most 200 lines), with likely secrets redacted.",
          object_schema(
              mcp::Json{{"pane", optional_pane},
                        {"command", argument("integer", "The command's ID from list_commands")}},
              {"command"})},
      ToolSpec{
          "run_command",
          "Asks the user to run one command in a pane at a shell prompt (not your own pane, "
          "which runs you). It runs only if they press Run in Marlinth, and only at an empty "
          "prompt; then it returns the exit code and the end of the output (redacted). The "
          "user may deny it.",
          object_schema(mcp::Json{{"pane", argument("string", "The pane's ID from list_panes")},
                                  {"command", argument("string", "The command line, on one line")}},
                        {"pane", "command"})},
  };
}

}  // namespace marlinth::ai
