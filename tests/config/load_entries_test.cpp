/*
 * Runs the entry checkers on entries built in memory and compares their answers: nothing when the
 * entry may stay, otherwise one reason as text. Small builders make an entry that is valid except
 * for the field under test, so the reason can only come from that field. The reasons are compared
 * whole in nearly all cases, so rewording a checker means changing the text here. They are
 * fragments rather than sentences because the loader puts a label such as "host 2:" in front of
 * them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/load/entry_checks.hpp"

namespace marlinth::config {
namespace {

using Reason = std::optional<std::string>;

// Counts pieces, not bytes: repeat("é", 60) is 60 characters but 120 bytes in UTF-8, which is what
// separates the two ways of measuring a name.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

SavedHost host(std::string name) {
  SavedHost out;
  out.name = std::move(name);
  return out;
}

// The name is filled in because an unnamed host would be refused for that instead of for its
// forward.
SavedHost forwarding(std::string forward) {
  SavedHost out = host("mini");
  out.forwards = {std::move(forward)};
  return out;
}

// The common tail of each forward refusal; the rows put the word forward and the quoted text in
// front of it.
const std::string kBadForward =
    " isn't like 8080:localhost:80 (a port here, then a host and port there)";

// A name may have 60 characters, however many bytes they take. A forward is port, host, port, with
// an optional address to listen on in front; square brackets keep the colons of an IPv6 address
// from splitting it. Ports may carry a leading + and must lie from 1 to 65535, so 0 and 65536 are
// refused, as are an empty host, a missing part and one part too many.
TEST(LoadEntries, SavedHosts) {
  const struct {
    SavedHost host;
    Reason reason;
  } cases[] = {
      {host(""), "needs a name"},
      {host("two words"), "name can't be \"two words\": one word, not starting with -"},
      {host("-x"), "name can't be \"-x\": one word, not starting with -"},
      {host(repeat("é", 60)), std::nullopt},
      {host(repeat("é", 61)),
       "name can't be \"" + repeat("é", 61) + "\": one word, not starting with -"},
      {forwarding("8080:localhost:80"), std::nullopt},
      {forwarding("+8080:localhost:+80"), std::nullopt},
      {forwarding("127.0.0.1:8080:localhost:80"), std::nullopt},
      {forwarding("[::1]:8080:[fe80::1]:80"), std::nullopt},
      {forwarding("0:localhost:80"), "forward \"0:localhost:80\"" + kBadForward},
      {forwarding("8080:localhost:65536"), "forward \"8080:localhost:65536\"" + kBadForward},
      {forwarding("8080::80"), "forward \"8080::80\"" + kBadForward},
      {forwarding("8080:80"), "forward \"8080:80\"" + kBadForward},
      {forwarding("a:b:8080:localhost:80"), "forward \"a:b:8080:localhost:80\"" + kBadForward},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(check_saved_host(row.host), row.reason) << row.host.name;
  }
  SavedHost bad_address = host("mini");
  bad_address.address = "user @host";
  EXPECT_EQ(check_saved_host(bad_address),
            "address can't be \"user @host\": one word, like user@host");
  SavedHost jumps = host("mini");
  jumps.jump = "a@gw,b@gw2";
  EXPECT_EQ(check_saved_host(jumps), std::nullopt);
  // The field is split at commas only, so the space after the comma belongs to the second host and
  // spoils it.
  jumps.jump = "a@gw, b@gw2";
  EXPECT_EQ(check_saved_host(jumps),
            "jump can't be \"a@gw, b@gw2\": hosts separated by commas, like user@gateway");
  SavedHost grouped = host("mini");
  // 41 characters is too long for a group; the reason quotes the value without naming the limit.
  grouped.group = repeat("g", 41);
  EXPECT_EQ(check_saved_host(grouped), "group can't be \"" + repeat("g", 41) + "\"");
}

WorkspaceTemplate workspace(size_t tabs, size_t panes, std::string command) {
  WorkspaceTemplate out;
  out.name = "work";
  out.tabs.resize(tabs);
  // Only the first tab gets a command and panes; the others stay as resize made them. With no tabs
  // there is no first one to fill, and the other two arguments are ignored.
  if (!out.tabs.empty()) {
    out.tabs[0].command = std::move(command);
    out.tabs[0].panes.resize(panes);
  }
  return out;
}

// The first row stands at all three limits together, 30 tabs, 8 panes and 4096 characters, and
// passes. The next three each go one over a single limit, so each reason belongs to one rule.
TEST(LoadEntries, Workspaces) {
  const struct {
    WorkspaceTemplate workspace;
    Reason reason;
  } cases[] = {
      {workspace(30, 8, repeat("x", 4096)), std::nullopt},
      {workspace(31, 0, ""), "has more than 30 tabs"},
      {workspace(1, 9, ""), "a tab has more than 8 panes beside it"},
      {workspace(1, 0, repeat("x", 4097)), "a command is longer than 4096 characters"},
      {workspace(1, 0, "make\nmake install"),
       "a command has control characters or more than one line"},
  };
  for (const auto& row : cases) EXPECT_EQ(check_workspace(row.workspace), row.reason);
  WorkspaceTemplate unnamed = workspace(1, 0, "");
  // A name of nothing but spaces counts as no name, so it gets the same reason as a missing one.
  unnamed.name = "  ";
  EXPECT_EQ(check_workspace(unnamed), "needs a name");
  unnamed.name = repeat("w", 41);
  EXPECT_EQ(check_workspace(unnamed), "name can't be \"" + repeat("w", 41) + "\"");
}

TEST(LoadEntries, McpServersCountBytes) {
  McpServer server;
  server.name = repeat("m", 60);
  EXPECT_EQ(check_mcp_server(server), std::nullopt);
  server.name = repeat("é", 31);  // 62 bytes
  EXPECT_EQ(check_mcp_server(server), "name can't be \"" + repeat("é", 31) + "\"");
  // The same name is fine for a saved host, which counts characters.
  EXPECT_EQ(check_saved_host(host(repeat("é", 31))), std::nullopt);
  server.name = "files";
  // A blank first word is no program, even with an argument after it.
  server.command = {" ", "-y"};
  EXPECT_EQ(check_mcp_server(server), "command must start with a program");
  // A checker gives a single reason, so the command is made valid again before the env rule is
  // tried. A variable name can't hold =, the sign that separates a name from its value in an
  // environment.
  server.command = {"npx"};
  server.env = {{"A=B", "x"}};
  EXPECT_EQ(check_mcp_server(server), "env can't set a variable called \"A=B\"");
}

TEST(LoadEntries, AiModels) {
  AiModel model{"local", AiProvider::Openai, "m", ""};
  EXPECT_EQ(check_ai_model(model), std::nullopt);
  model.endpoint = "HTTPS://example.com";
  EXPECT_EQ(check_ai_model(model),
            "endpoint must be a web address starting with https:// or http://, not "
            "\"HTTPS://example.com\"");
  model.provider = AiProvider::OpenaiCompatible;
  // For this provider an endpoint is required, and spaces alone count as leaving it out.
  model.endpoint = "   ";
  EXPECT_EQ(check_ai_model(model),
            "an openai-compatible model needs an endpoint, like \"http://localhost:11434/v1\"");
  // The endpoint is still blank here, so getting the name's reason shows that the name is checked
  // first.
  model.name = "";
  EXPECT_EQ(check_ai_model(model), "needs a name");
}

TEST(LoadEntries, Shells) {
  ShellEntry shell;
  EXPECT_EQ(check_shell_entry(shell), "needs an id or a name");
  // Spaces are enough for an id, unlike a workspace name: only an id and a name that are both
  // empty are refused here.
  shell.id = "   ";
  EXPECT_EQ(check_shell_entry(shell), std::nullopt);
  shell.id = "a\tb";
  // The tab is shown escaped, as a backslash and a t, so the reason stays readable on one line.
  EXPECT_EQ(check_shell_entry(shell), "id can't be \"a\\tb\"");
  shell.id = "pwsh";
  shell.env = {{"", "x"}};
  EXPECT_EQ(check_shell_entry(shell), "env can't set a variable called \"\"");
}

TEST(LoadEntries, Profiles) {
  // An empty background or term means the profile doesn't set it, and passes. A color needs the #
  // and six hex digits in either case; the short form with three digits is refused.
  const struct {
    const char* background;
    const char* term;
    Reason reason;
  } cases[] = {
      {"#2A1414", "xterm-256color", std::nullopt},
      {"#2a1414", "", std::nullopt},
      {"#2a141g", "", "background must be a color like \"#2a1414\", not \"#2a141g\""},
      {"2a1414", "", "background must be a color like \"#2a1414\", not \"2a1414\""},
      {"#fff", "", "background must be a color like \"#2a1414\", not \"#fff\""},
      {"", "xterm 256", "term must be a terminfo name, not \"xterm 256\""},
  };
  for (const auto& row : cases) {
    Profile profile;
    profile.background = row.background;
    profile.term = row.term;
    EXPECT_EQ(check_profile(profile), row.reason) << row.background << row.term;
  }
  Profile long_term;
  // One past the longest accepted term if the limit is 64; the reason is the same as for a name
  // with a space.
  long_term.term = repeat("x", 65);
  EXPECT_EQ(check_profile(long_term),
            "term must be a terminfo name, not \"" + repeat("x", 65) + "\"");
}

// Notify defaults to true because a trigger that neither notifies nor highlights is refused, which
// would hide what the pattern itself does.
Trigger trigger(std::string pattern, bool notify = true) {
  Trigger out;
  out.pattern = std::move(pattern);
  out.notify = notify;
  return out;
}

// A pattern that can match empty text is refused, since it would fire on every line: a* matches
// zero letters, ^ only a position. Groups may nest 250 deep, so 250 pairs around x pass and 251
// fail. The count follows real nesting, not the number of parentheses in the text.
TEST(LoadEntries, TriggerPatterns) {
  const struct {
    Trigger trigger;
    Reason reason;
  } cases[] = {
      {trigger("error|failed"), std::nullopt},
      {trigger("(?i)warning"), std::nullopt},
      {trigger(""), "needs a pattern"},
      {trigger("a*"), "pattern \"a*\" matches empty text, so every line"},
      {trigger("^"), "pattern \"^\" matches empty text, so every line"},
      {trigger("()"), "pattern \"()\" matches empty text, so every line"},
      {trigger("(abc"), "pattern \"(abc\" isn't valid: missing ): (abc"},
      {trigger("x", false), "does nothing: give it a highlight or notify = true"},
      {trigger(repeat("(", 251) + "x" + repeat(")", 251)),
       "pattern \"" + repeat("(", 251) + "x" + repeat(")", 251) +
           "\" isn't valid: groups nest more than 250 deep"},
      {trigger(repeat("(", 250) + "x" + repeat(")", 250)), std::nullopt},
      // Parentheses escaped or inside a class do not nest.
      {trigger(repeat("\\(", 300) + "x"), std::nullopt},
      {trigger("[(]" + repeat("[()]", 300)), std::nullopt},
  };
  for (const auto& row : cases) {
    // Shows only the first 40 characters, because some patterns run to hundreds.
    EXPECT_EQ(check_trigger(row.trigger), row.reason) << row.trigger.pattern.substr(0, 40);
  }
  Trigger tinted = trigger("x", false);
  // A default tint is already a highlight, so the trigger does something although notify is false.
  tinted.highlight = TriggerTint{};
  EXPECT_EQ(check_trigger(tinted), std::nullopt);
  Trigger named = trigger("x");
  named.name = repeat("n", 61);
  EXPECT_EQ(check_trigger(named), "name can't be \"" + repeat("n", 61) + "\"");
}

TEST(LoadEntries, TriggerPatternTooLargeIsRefused) {
  // Each counted repetition is compiled out; this one far exceeds 1 MiB.
  auto reason = check_trigger(trigger("((a{1000}){1000}){1000}"));
  // Has to stop the test on failure, because the next line reads through the optional. The three
  // counts multiply to a thousand million copies of a. Only the start of the reason is pinned, and
  // the whole text is printed if it doesn't match.
  ASSERT_TRUE(reason.has_value());
  EXPECT_TRUE(reason->starts_with("pattern \"((a{1000}){1000}){1000}\" isn't valid: ")) << *reason;
}

}  // namespace
}  // namespace marlinth::config
