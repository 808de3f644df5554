// Command blocks from a real bash with the integration loaded, in a served
// session, as test clients see them: the blocks of its commands, labels and
// folds that one client sets and every client hears of, what runs, and a
// clear that keeps the prompt being typed.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <ranges>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;
using ipc::session::Block;

// The block whose prompt is being typed at, once the client knows one.
std::optional<Block> wait_for_current(TestClient& client, uint64_t after_line = 0) {
  std::optional<Block> found;
  client.wait_for([&](const ipc::session::SessionEvent&) {
    for (const auto& [id, block] : known_blocks(client))
      if (!block.output_start && block.prompt.line >= after_line) found = block;
    return found.has_value();
  });
  return found;
}

struct CommandCase {
  std::string name;
  std::string shell;  // "bash", "zsh" or "fish"
  std::string typed;  // each line typed with its own Enter
  std::optional<int32_t> exit_code;
  std::string shown = {};  // the block's command when it is not the typed text
  bool exact = true;
  // On screen once the shell asks for the next line, which is typed only
  // then: a line typed ahead is echoed twice, once by the terminal before
  // the shell reads it, and the screen's command would show it twice.
  std::string asks_more = {};
};

void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

// A served shell with the integration loaded and none of the user's start-up
// files: the host's HOME and XDG_CONFIG_HOME are its own, and zsh's ZDOTDIR
// is `dot`, holding only a plain prompt.
ServeOptions integrated_shell(const std::string& shell, const TempDir& dot) {
  ServeOptions options = integrated_bash();
  if (shell == "zsh") {
    options.program = {"/bin/zsh"};
    std::ofstream(dot.path() / ".zshrc") << "PS1='mrn%% '\n";
    options.env["ZDOTDIR"] = dot.path().string();
  } else if (shell == "fish") {
    options.program = {"/usr/bin/fish"};
  }
  return options;
}

class ServeBlocks : public ::testing::TestWithParam<CommandCase> {};

// A command typed on two lines goes on after the shell's continuation prompt,
// so the screen never shows exactly the command: zsh and fish report the
// command they run, which the block keeps; bash reports none, and its block
// holds what the screen shows, continuation prompt and all.
TEST_P(ServeBlocks, ACommandBecomesAFinishedBlockWithItsText) {
  const CommandCase& c = GetParam();
  TempDir dot;
  auto served = ServedSession::start(integrated_shell(c.shell, dot));
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  const auto prompt = wait_for_current(*client);
  ASSERT_TRUE(prompt);
  bool first = true;
  for (const auto line : std::views::split(c.typed, '\n')) {
    if (!std::exchange(first, false) && !c.asks_more.empty()) {
      ASSERT_TRUE(client->wait_for_text(c.asks_more)) << client->screen_text();
    }
    ASSERT_TRUE(client->type_line(std::string(line.begin(), line.end())));
  }
  const auto block = wait_for_finished(*client, c.shown.empty() ? c.typed : c.shown);
  ASSERT_TRUE(block) << client->screen_text();
  EXPECT_EQ(block->id, prompt->id);
  EXPECT_EQ(block->exact, c.exact);
  EXPECT_EQ(block->exit_code, c.exit_code);
  EXPECT_TRUE(block->command_start && block->output_start);
  EXPECT_TRUE(block->started_at && block->finished_at);
}

INSTANTIATE_TEST_SUITE_P(
    Shells, ServeBlocks,
    ::testing::Values(
        CommandCase{"bash_true", "bash", "true", 0}, CommandCase{"bash_false", "bash", "false", 1},
        CommandCase{"bash_cd", "bash", "cd /tmp", 0},
        CommandCase{"bash_exit_status", "bash", "(exit 7)", 7},
        CommandCase{"bash_two_lines", "bash", "echo one \\\ntwo", 0, "echo one \\\n> two", false,
                    "\n>"},
        CommandCase{"zsh_true", "zsh", "true", 0}, CommandCase{"zsh_false", "zsh", "false", 1},
        CommandCase{"zsh_cd", "zsh", "cd /tmp", 0},
        CommandCase{"zsh_two_lines", "zsh", "echo one \\\ntwo", 0, "", false},
        CommandCase{"fish_true", "fish", "true", 0}, CommandCase{"fish_false", "fish", "false", 1},
        CommandCase{"fish_cd", "fish", "cd /tmp", 0},
        CommandCase{"fish_two_lines", "fish", "echo one \\\ntwo", 0, "", false}),
    test_support::CaseName());

TEST(ServeBlocks, AFolderChangeReachesTheNextBlockAndAnEmptyLineKeepsTheID) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(wait_for_current(*client));
  ASSERT_TRUE(client->type_line("cd /tmp"));
  ASSERT_TRUE(wait_for_finished(*client, "cd /tmp"));
  const auto after_cd = wait_for_current(*client);
  ASSERT_TRUE(after_cd);
  ASSERT_TRUE(client->type_line(""));
  const auto again = wait_for_current(*client, after_cd->prompt.line + 1);
  ASSERT_TRUE(again) << client->screen_text();
  EXPECT_EQ(again->id, after_cd->id);
  ASSERT_TRUE(again->cwd);
  EXPECT_TRUE(again->cwd->ends_with("/tmp")) << *again->cwd;
}

// The block messages a client heard from `from` on: each oldest kept ID
// (FirstBlock) and each list of changed blocks, in order.
using BlockMessage = std::pair<std::optional<uint64_t>, std::vector<Block>>;
std::vector<BlockMessage> block_messages(const TestClient& client, size_t from) {
  std::vector<BlockMessage> messages;
  for (const auto& e : std::span(client.events()).subspan(from)) {
    if (const auto* first = std::get_if<event::FirstBlock>(&e))
      messages.push_back({first->block, {}});
    else if (const auto* blocks = std::get_if<event::Blocks>(&e))
      messages.push_back({std::nullopt, blocks->blocks});
  }
  return messages;
}

// A burst of blocks begun and finished within one turn, then real commands:
// every client hears the same block messages in the same order, whichever
// of them the host's message was built for last.
TEST(ServeBlocks, EveryClientHearsTheSameBlockMessages) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  std::vector<TestClient> clients;
  std::vector<size_t> heard_before;
  for (int i = 0; i < 3; ++i) {
    auto client = TestClient::connect(served->socket_path());
    ASSERT_TRUE(client);
    clients.push_back(std::move(*client));
  }
  // Each client reads until it knows the whole first prompt: its marks and
  // folder may come over several turns, and one a client has not read yet
  // would count as heard by that client alone.
  for (auto& client : clients) {
    ASSERT_TRUE(client.wait_for([&](const ipc::session::SessionEvent&) {
      return std::ranges::any_of(known_blocks(client), [](const auto& known) {
        const Block& block = known.second;
        return !block.output_start && block.command_start && block.cwd;
      });
    }));
  }
  for (const auto& client : clients) heard_before.push_back(client.events().size());
  // A client that connected within the turn that changed the prompt's block
  // may be sent that block again, as it already knows it: not heard anew.
  std::vector<std::map<uint64_t, Block>> known_at_start;
  for (const auto& client : clients) known_at_start.push_back(known_blocks(client));
  const auto heard_anew = [&](size_t i) {
    auto messages = block_messages(clients[i], heard_before[i]);
    const auto known = [&](const Block& block) {
      const auto found = known_at_start[i].find(block.id);
      return found != known_at_start[i].end() && found->second == block;
    };
    while (!messages.empty() && !messages.front().first &&
           std::ranges::all_of(messages.front().second, known))
      messages.erase(messages.begin());
    return messages;
  };
  ASSERT_TRUE(clients[0].type_line(
      "for i in $(seq 1 40); do printf '\\e]133;A\\a$ \\e]133;B\\apart %d\\r\\n"
      "\\e]133;C\\aline\\r\\n\\e]133;D;%d\\a' $i $((i % 3)); done"));
  ASSERT_TRUE(clients[0].type_line("false"));
  ASSERT_TRUE(clients[0].type_line("echo last"));
  uint64_t last_id = 0;
  for (auto& client : clients) {
    const auto last = wait_for_finished(client, "echo last");
    ASSERT_TRUE(last);
    last_id = last->id;
  }
  // The blocks before `echo last`'s, which no later output changes.
  const auto known_before_last = [&](const TestClient& client) {
    auto known = known_blocks(client);
    known.erase(known.lower_bound(last_id), known.end());
    return known;
  };
  const auto heard = heard_anew(0);
  std::set<uint64_t> heard_of;
  for (const auto& [first, blocks] : heard)
    for (const Block& block : blocks) heard_of.insert(block.id);
  // The burst's blocks, the loop's own, and those of `false` and `echo last`.
  EXPECT_GE(heard_of.size(), 43u);
  // A client whose queue was full when blocks changed is later sent every
  // block afresh, after the oldest kept ID: on a loaded machine the messages
  // then differ, but never what each client ends up knowing.
  const auto sent_afresh = [](const std::vector<BlockMessage>& messages) {
    return std::ranges::any_of(messages, [](const BlockMessage& m) { return m.first.has_value(); });
  };
  bool any_afresh = sent_afresh(heard);
  for (size_t i = 1; i < clients.size(); ++i) {
    EXPECT_EQ(known_before_last(clients[i]), known_before_last(clients[0])) << "client " << i;
    any_afresh = any_afresh || sent_afresh(heard_anew(i));
  }
  if (any_afresh) return;
  for (size_t i = 1; i < clients.size(); ++i) EXPECT_EQ(heard_anew(i), heard) << "client " << i;
}

// The blocks a client knows that the host still keeps: those below the
// oldest kept ID it was last told of are gone.
std::map<uint64_t, Block> kept_blocks(const TestClient& client) {
  std::map<uint64_t, Block> kept;
  for (const auto& e : client.events()) {
    if (const auto* first = std::get_if<event::FirstBlock>(&e))
      kept.erase(kept.begin(), kept.lower_bound(first->block));
    else if (const auto* blocks = std::get_if<event::Blocks>(&e))
      for (const Block& block : blocks->blocks) kept.insert_or_assign(block.id, block);
  }
  return kept;
}

// A burst of commands whose output floods: their block changes go out at
// most once per pacing interval, and the last ones still reach the client
// once the flood stops, with nothing printed after them to start a turn.
TEST(ServeBlocks, AFloodOfCommandsLeavesAClientKnowingEveryKeptBlock) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto early = TestClient::connect(served->socket_path());
  ASSERT_TRUE(early);
  ASSERT_TRUE(early->acknowledge_updates());
  // Long command texts make each block several rows, so blocks also scroll
  // out of the kept lines while the flood goes on.
  ASSERT_TRUE(
      early->type_line("long=$(printf '%0600d' 0); for i in $(seq 3000); do "
                       R"(printf '\e]133;A\a$ \e]133;B\a%s %d\n\e]133;C\aline %d\n\e]133;D;0\a' )"
                       R"("$long" "$i" "$i"; done; echo burst-$((6*7)))"));
  ASSERT_TRUE(early->wait_for_text("burst-42"));
  auto late = TestClient::connect(served->socket_path());
  ASSERT_TRUE(late);
  ASSERT_TRUE(late->wait_for([&](const auto&) { return kept_blocks(*late).size() > 100; }));
  EXPECT_TRUE(test_support::wait_for(
      "the early client to know what a new client is told",
      [&] {
        while (early->next(TestClock::now() + std::chrono::milliseconds(100))) {
        }
        return kept_blocks(*early) == kept_blocks(*late);
      }))
      << kept_blocks(*early).size() << " blocks known, " << kept_blocks(*late).size() << " kept";
}

// A pager paged far down on the alternate screen, then quit: the blocks of
// the commands before it live on the normal screen's lines and stay.
TEST(ServeBlocks, BlocksOutliveAPagerPagedFarOnTheAlternateScreen) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(wait_for_current(*client));
  ASSERT_TRUE(client->type_line("echo before-the-pager"));
  const auto before = wait_for_finished(*client, "echo before-the-pager");
  ASSERT_TRUE(before);
  ASSERT_TRUE(client->type_line("seq 1 20000 | less"));
  ASSERT_TRUE(client->wait_for_text("\n23\n")) << client->screen_text();
  ASSERT_TRUE(client->send(request::Text{"G"}));
  ASSERT_TRUE(client->wait_for_text("20000")) << client->screen_text();
  ASSERT_TRUE(client->send(request::Text{"q"}));
  ASSERT_TRUE(client->type_line("echo after-the-pager"));
  ASSERT_TRUE(wait_for_finished(*client, "echo after-the-pager")) << client->screen_text();
  for (const auto& e : client->events()) {
    if (const auto* first = std::get_if<event::FirstBlock>(&e)) {
      EXPECT_LE(first->block, before->id);
    }
  }
  EXPECT_TRUE(client->wait_for_text("before-the-pager")) << client->screen_text();
}

TEST(ServeBlocks, AskRunningNamesTheRunningCommandsFirstWord) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(wait_for_current(*client));
  // The loop runs inside the shell: no other process is in the foreground.
  ASSERT_TRUE(client->type_line("while :; do :; done"));
  ASSERT_TRUE(client->wait_for([&](const ipc::session::SessionEvent&) {
    for (const auto& [id, block] : known_blocks(*client))
      if (block.output_start && !block.end) return true;
    return false;
  }));
  ASSERT_TRUE(client->send(request::AskRunning{}));
  const auto running = client->wait_for(is<event::Running>);
  ASSERT_TRUE(running);
  EXPECT_EQ(std::get<event::Running>(*running).name, std::optional<std::string>("while"));
}

TEST(ServeBlocks, ClearKeepsTheLineBeingTyped) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line("echo before-the-clear"));
  ASSERT_TRUE(wait_for_finished(*client, "echo before-the-clear"));
  ASSERT_TRUE(client->send(request::Text{"echo half-typed"}));
  ASSERT_TRUE(client->wait_for_text("echo half-typed"));
  ASSERT_TRUE(client->send(request::Clear{}));
  ASSERT_TRUE(client->wait_for([&](const ipc::session::SessionEvent&) {
    return client->screen_text().find("before-the-clear") == std::string::npos;
  })) << client->screen_text();
  EXPECT_NE(client->screen_text().find("echo half-typed"), std::string::npos);
}

TEST(ServeBlocks, LabelsAndFoldsFromOneClientReachEveryClientThatKnowsThem) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto labeller = TestClient::connect(served->socket_path());
  auto watcher = TestClient::connect(served->socket_path());
  auto before_folds = TestClient::connect(served->socket_path(), 1, 21);
  auto before_blocks = TestClient::connect(served->socket_path(), 1, 5);
  ASSERT_TRUE(labeller && watcher && before_folds && before_blocks);
  ASSERT_TRUE(labeller->type_line("seq 5"));
  const auto block = wait_for_finished(*labeller, "seq 5");
  ASSERT_TRUE(block);
  ASSERT_TRUE(labeller->send(request::LabelBlock{block->id, "five\nlines"}));
  ASSERT_TRUE(labeller->send(request::Fold{block->id, true}));
  for (TestClient* client : {&*labeller, &*watcher}) {
    const auto labels = client->wait_for([&](const ipc::session::SessionEvent& e) {
      const auto* labels = std::get_if<event::BlockLabels>(&e);
      return labels && !labels->labels.empty() && labels->labels.back().block == block->id;
    });
    ASSERT_TRUE(labels);
    EXPECT_EQ(std::get<event::BlockLabels>(*labels).labels.back().label, "five lines");
    const auto folds = client->wait_for([&](const ipc::session::SessionEvent& e) {
      const auto* folds = std::get_if<event::Folds>(&e);
      return folds && !folds->blocks.empty();
    });
    ASSERT_TRUE(folds);
    const auto& state = std::get<event::Folds>(*folds);
    EXPECT_EQ(state.blocks, std::vector<uint64_t>{block->id});
    ASSERT_EQ(state.ranges.size(), 1u);
    // The five lines of output, from the line below the command.
    EXPECT_EQ(state.ranges[0].start, block->output_start->line);
    EXPECT_EQ(state.ranges[0].end - state.ranges[0].start, 5u);
  }
  // A later client gets the label at once.
  auto late = TestClient::connect(served->socket_path());
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->wait_for(is<event::BlockLabels>));
  // Older clients hear what their protocol knows, and nothing else.
  ASSERT_TRUE(before_folds->wait_for(is<event::BlockLabels>));
  ASSERT_TRUE(before_blocks->wait_for_text("5"));
  for (const auto& e : before_folds->events()) EXPECT_FALSE(is<event::Folds>(e));
  for (const auto& e : before_blocks->events()) {
    EXPECT_FALSE(is<event::Blocks>(e));
    EXPECT_FALSE(is<event::BlockLabels>(e));
  }
}

bool shows_line(const TestClient& client, const std::string& line) {
  return fmt::format("\n{}\n", client.screen_text()).find(fmt::format("\n{}\n", line)) !=
         std::string::npos;
}

TEST(ServeBlocks, FoldedOutputLeavesTheViewAndTheCopyOfClientsThatKnowFolds) {
  auto served = ServedSession::start(integrated_bash());
  ASSERT_TRUE(served);
  auto folding = TestClient::connect(served->socket_path());
  auto older = TestClient::connect(served->socket_path(), 1, 21);
  ASSERT_TRUE(folding && older);
  ASSERT_TRUE(folding->type_line("seq 101 112; echo after-the-fold"));
  const auto block = wait_for_finished(*folding, "seq 101 112; echo after-the-fold");
  ASSERT_TRUE(block);
  ASSERT_TRUE(folding->wait_for(
      [&](const ipc::session::SessionEvent&) { return shows_line(*folding, "after-the-fold"); }));
  ASSERT_TRUE(folding->send(request::Fold{block->id, true}));
  ASSERT_TRUE(folding->wait_for([&](const ipc::session::SessionEvent&) {
    return !shows_line(*folding, "105") && !shows_line(*folding, "after-the-fold");
  })) << folding->screen_text();
  // The command line stays, as the fold's header.
  EXPECT_NE(folding->screen_text().find("seq 101 112"), std::string::npos);
  ASSERT_TRUE(older->wait_for([&](const ipc::session::SessionEvent&) {
    return shows_line(*older, "after-the-fold");
  })) << older->screen_text();
  EXPECT_TRUE(shows_line(*older, "105")) << older->screen_text();

  // A copy from the command line to below the fold leaves the fold out.
  ASSERT_TRUE(
      folding->send(request::Copy{7, {block->prompt.line, 0}, {block->end->line, 79}, false}));
  const auto copied = folding->wait_for(is<event::Copied>);
  ASSERT_TRUE(copied);
  const std::string& text = std::get<event::Copied>(*copied).text;
  EXPECT_NE(text.find("seq 101 112"), std::string::npos) << text;
  EXPECT_EQ(text.find("105"), std::string::npos) << text;

  ASSERT_TRUE(folding->send(request::Fold{block->id, false}));
  EXPECT_TRUE(folding->wait_for([&](const ipc::session::SessionEvent&) {
    return shows_line(*folding, "105");
  })) << folding->screen_text();
}

}  // namespace
}  // namespace marlinth::session::testing
