// The order in which clients hear of what the session holds: what changed in
// one turn of the serve loop, and what a client is told when it connects. The
// program stands in for tmux (its name begins with "tmux", so the host takes
// its start sequence for control mode) and prints, each in one write, pieces
// that change everything at once; test clients at several protocol versions
// compare the events they receive with the order the host keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session_client_support.hpp"
#include "support/text_files.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;
using ipc::session::SessionEvent;
using Kinds = std::vector<std::string>;

// Every event kind whose place the host keeps, with the name a failure shows.
struct OrderedKind {
  const char* name;
  bool (*matches)(const SessionEvent&);
};

constexpr OrderedKind kOrderedKinds[] = {
    {"ShellId", is<event::ShellId>},
    {"FirstBlock", is<event::FirstBlock>},
    {"Blocks", is<event::Blocks>},
    {"Notifications", is<event::Notifications>},
    {"TmuxState", is<event::TmuxState>},
    {"LegacyStatus", is<event::LegacyStatus>},
    {"TopStatus", is<event::TopStatus>},
    {"Statuses", is<event::Statuses>},
    {"Problems", is<event::Problems>},
    {"Progress", is<event::Progress>},
    {"WorkingDirectory", is<event::WorkingDirectory>},
    {"ClipboardStore", is<event::ClipboardStore>},
    {"ClipboardLoad", is<event::ClipboardLoad>},
    {"BlockLabels", is<event::BlockLabels>},
    {"HighlightsRemoved", is<event::HighlightsRemoved>},
    {"Highlights", is<event::Highlights>},
    {"ImagesRemoved", is<event::ImagesRemoved>},
};

std::optional<std::string> ordered_kind(const SessionEvent& e) {
  for (const OrderedKind& kind : kOrderedKinds)
    if (kind.matches(e)) return kind.name;
  return std::nullopt;
}

// The trigger whose highlights the pieces make and erase.
request::SetTriggers flag_trigger() {
  return {{{"flag", "flagged", ipc::session::TriggerTint::Info, false}}};
}

// A session host whose program stands in for tmux: with echo and output
// processing off, it says it is ready, then prints one piece per line a
// client types, each piece in one write (so the host takes it in one turn),
// and stays.
class TmuxStandin {
 public:
  bool start(const std::vector<std::string>& pieces, ServeOptions options = {}) {
    std::string script = "#!/bin/sh\nstty -echo -opost\nprintf 'standing-by\\r\\n'\n";
    for (size_t i = 0; i < pieces.size(); ++i) {
      const auto piece = folder_.path() / ("piece-" + std::to_string(i));
      test_support::put_file(piece, pieces[i]);
      script += "read go; cat '" + piece.string() + "'\n";
    }
    // Not exec: the stand-in stays in the foreground for the host to see.
    script += "sleep 600\n";
    const auto program = folder_.path() / "tmux-standin";
    test_support::put_file(program, script);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    options.program = {program.string()};
    served = ServedSession::start(options);
    return served != nullptr;
  }

  // Lets the stand-in print its next piece, once it has turned echo off.
  static bool print_next(TestClient& driver) {
    return driver.wait_for_text("standing-by") && driver.type_line("go");
  }

  std::unique_ptr<ServedSession> served;

 private:
  test_support::TempFolder folder_{"marlinth-standin"};
};

bool has_problems(const SessionEvent& e) {
  const auto* problems = std::get_if<event::Problems>(&e);
  return problems && std::ranges::any_of(problems->commands,
                                         [](const auto& list) { return !list.problems.empty(); });
}

bool has_finished_block(const SessionEvent& e) {
  const auto* blocks = std::get_if<event::Blocks>(&e);
  return blocks && std::ranges::any_of(blocks->blocks,
                                       [](const auto& block) { return block.end.has_value(); });
}

bool has_tmux_view(const SessionEvent& e) {
  const auto* tmux = std::get_if<event::TmuxState>(&e);
  return tmux && tmux->view;
}

// Reads until the client has seen an event that satisfies each check.
bool wait_for_all(TestClient& client, std::vector<bool (*)(const SessionEvent&)> checks) {
  for (const SessionEvent& e : client.events())
    std::erase_if(checks, [&](auto check) { return check(e); });
  if (checks.empty()) return true;
  return client
      .wait_for([&](const SessionEvent& e) {
        std::erase_if(checks, [&](auto check) { return check(e); });
        return checks.empty();
      })
      .has_value();
}

// The ordered kinds the client received after its first `from` events, each
// at its first arrival, reading until `count` kinds came.
Kinds first_arrivals(TestClient& client, size_t from, size_t count) {
  Kinds kinds;
  auto note = [&](const SessionEvent& e) {
    const auto kind = ordered_kind(e);
    if (kind && std::ranges::find(kinds, *kind) == kinds.end()) kinds.push_back(*kind);
    return kinds.size() >= count;
  };
  const auto& events = client.events();
  for (size_t i = from; i < events.size(); ++i)
    if (note(events[i])) return kinds;
  (void)client.wait_for(note);
  return kinds;
}

// What the stand-in prints first: a problem and a highlighted line, outside
// any command, and a one-pixel image.
constexpr std::string_view kBeforeTheTurn =
    "gone.c:3:1: error: cleared\r\n"
    "flagged line\r\n"
    "\x1b_Ga=T,q=2,f=24,s=1,v=1,i=7;AAAA\x1b\\\r\n";

// Then, in one write, a change for every event one turn can tell, in another
// order than the host's: the host orders them, not the program. (A block
// label comes only from a client's request, and FirstBlock only once old
// blocks are dropped.) The erase leaves the cursor below the lines the
// triggers already read, as each line is read once.
constexpr std::string_view kOneTurn =
    "\x1b]9;4;1;50\a"                                 // progress
    "\x1b]52;c;aGVsbG8=\a"                            // clipboard
    "\x1b]7;file://localhost/tmp\a"                   // working directory
    "\x1b_Ga=d,q=2,d=I,i=7\x1b\\"                     // the image leaves the store
    "\x1b[2J"                                         // the problem and the highlight go
    "\x1b]7501;state=working:id=build\a"              // top status and statuses
    "\x1b]9;turn notice\a"                            // notifications
    "\x1b]133;A\a$ \x1b]133;B\amake\x1b]133;C\a\r\n"  // a block
    "flagged again\r\n"                               // a new highlight
    "\x1bP1000p";                                     // tmux control mode

// The kinds a client of one protocol version hears first, in order.
struct OrderCase {
  uint16_t version;
  Kinds order;
};

TEST(ServeEventOrder, OneTurnsChangesReachClientsInTheHostsOrder) {
  const OrderCase cases[] = {
      {36,
       {"Blocks", "Notifications", "TmuxState", "TopStatus", "Statuses", "Problems", "Progress",
        "WorkingDirectory", "ClipboardStore", "HighlightsRemoved", "Highlights", "ImagesRemoved"}},
      {29,
       {"Blocks", "Notifications", "TopStatus", "Statuses", "Problems", "Progress",
        "WorkingDirectory", "ClipboardStore", "HighlightsRemoved", "Highlights", "ImagesRemoved"}},
      {25,
       {"Blocks", "Notifications", "LegacyStatus", "Progress", "WorkingDirectory", "ClipboardStore",
        "HighlightsRemoved", "Highlights", "ImagesRemoved"}},
  };
  TmuxStandin standin;
  ASSERT_TRUE(standin.start({std::string(kBeforeTheTurn), std::string(kOneTurn)}));
  std::vector<TestClient> clients;
  for (const OrderCase& test : cases) {
    auto client = TestClient::connect(standin.served->socket_path(), 1, test.version);
    ASSERT_TRUE(client);
    clients.push_back(std::move(*client));
  }
  TestClient& driver = clients.front();
  ASSERT_TRUE(driver.send(flag_trigger()));
  ASSERT_TRUE(TmuxStandin::print_next(driver));
  for (size_t i = 0; i < clients.size(); ++i) {
    std::vector<bool (*)(const SessionEvent&)> before{is<event::Highlights>};
    if (cases[i].version >= 29) before.push_back(has_problems);
    ASSERT_TRUE(wait_for_all(clients[i], before)) << "protocol " << cases[i].version;
  }

  std::vector<size_t> heard;
  for (const TestClient& client : clients) heard.push_back(client.events().size());
  ASSERT_TRUE(TmuxStandin::print_next(driver));
  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "protocol " << cases[i].version);
    EXPECT_EQ(first_arrivals(clients[i], heard[i], cases[i].order.size()), cases[i].order);
  }
}

// What the stand-in prints before tmux starts: a finished command with a
// problem and a highlighted line, a notification, a status with progress,
// and a folder.
constexpr std::string_view kKept =
    "\x1b]133;A\a$ \x1b]133;B\amake\x1b]133;C\a\r\n"
    "kept.c:3:1: error: kept\r\n"
    "flagged line\r\n"
    "\x1b]133;D;1\a"
    "\x1b]9;a notice\a"
    "\x1b]7501;state=working:id=build\a"
    "\x1b]9;4;1;50\a"
    "\x1b]7;file://localhost/tmp\a";

TEST(ServeEventOrder, ANewClientHearsWhatTheSessionHoldsInTheHostsOrder) {
  const OrderCase cases[] = {
      // The folder is no first event: it comes with the same turn's changes,
      // before the client's first screen.
      {36,
       {"ShellId", "Blocks", "Notifications", "TopStatus", "Statuses", "Problems", "TmuxState",
        "Progress", "BlockLabels", "Highlights", "WorkingDirectory"}},
      {29,
       {"ShellId", "Blocks", "Notifications", "TopStatus", "Statuses", "Problems", "Progress",
        "BlockLabels", "Highlights", "WorkingDirectory"}},
      {25,
       {"ShellId", "Blocks", "Notifications", "LegacyStatus", "Progress", "BlockLabels",
        "Highlights", "WorkingDirectory"}},
  };
  ServeOptions options;
  options.serve_args = {"--shell-id", "standin"};
  TmuxStandin standin;
  ASSERT_TRUE(standin.start({std::string(kKept), "\x1bP1000p"}, options));
  auto driver = TestClient::connect(standin.served->socket_path());
  ASSERT_TRUE(driver);
  ASSERT_TRUE(driver->send(flag_trigger()));
  ASSERT_TRUE(TmuxStandin::print_next(*driver));
  ASSERT_TRUE(wait_for_all(
      *driver, {has_finished_block, has_problems, is<event::Highlights>, is<event::Progress>}));
  ASSERT_EQ(known_blocks(*driver).size(), 1u);
  ASSERT_TRUE(driver->send(request::LabelBlock{known_blocks(*driver).begin()->first, "labelled"}));
  ASSERT_TRUE(driver->wait_for(is<event::BlockLabels>));
  ASSERT_TRUE(TmuxStandin::print_next(*driver));
  ASSERT_TRUE(driver->wait_for(has_tmux_view));

  for (const OrderCase& test : cases) {
    SCOPED_TRACE(::testing::Message() << "protocol " << test.version);
    auto client = TestClient::connect(standin.served->socket_path(), 1, test.version);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->wait_for(is<event::Update>));
    Kinds order;
    for (const SessionEvent& e : client->events())
      if (auto kind = ordered_kind(e)) order.push_back(*kind);
    EXPECT_EQ(order, test.order);
  }
}

}  // namespace
}  // namespace marlinth::session::testing
