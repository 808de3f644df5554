/*
 * Checks the list of statuses that programs and clients report. Each entry has an optional id, a
 * path with "/" between its parts, and a sequence number taken from list.last_sequence when it is
 * written. Those numbers decide which entry is evicted and which of two equal ones is on top, so
 * the order of the apply_report calls is part of each test. The summaries are derived on reading,
 * with shortened messages and inherited apps, and leave the entries as they are.
 */
#include "core/status_list.hpp"

#include <gtest/gtest.h>

namespace marlinth::core {
namespace {

// A report without a state is a request to clear, and one without an id concerns the entry that
// has none.
Report report(std::optional<ProgramState> state, std::optional<std::string> id = {},
              std::optional<std::string> app = {}) {
  Report r;
  r.state = state;
  r.id = std::move(id);
  r.app = std::move(app);
  return r;
}

std::vector<std::optional<std::string>> ids(const ProgramStatusList& list) {
  std::vector<std::optional<std::string>> out;
  for (const auto& e : list.entries) out.push_back(e.id);
  return out;
}

TEST(StatusList, ProgramReportsSilenceClients) {
  ProgramStatusList list;
  set_status(list, StatusWord::Waiting);
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].state, ProgramState::Blocked);

  // From here set_status has no effect, neither to write nor to clear, until clear_statuses lifts
  // the block. The ignored calls take no sequence number, so the count stays at 2 and the next
  // entry gets 3.
  apply_program_report(list, report(ProgramState::Working, "build"));
  set_status(list, StatusWord::Done);
  set_status(list, std::nullopt);
  EXPECT_EQ(list.entries.size(), 2u);

  clear_statuses(list);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(list.last_sequence, 2u);  // not reset
  set_status(list, StatusWord::Working);
  EXPECT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].sequence, 3u);
}

TEST(StatusList, ClientClearRemovesEveryEntry) {
  ProgramStatusList list;
  apply_report(list, report(ProgramState::Working, "a"));
  apply_report(list, report(ProgramState::Working));
  // apply_report, unlike apply_program_report, does not silence clients, so this clear works. It
  // removes entries with an id too.
  set_status(list, std::nullopt);
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(list.last_sequence, 2u);
}

TEST(StatusList, EvictsLeastRecentlyWritten) {
  ProgramStatusList list;
  for (int i = 0; i < 64; ++i) apply_report(list, report(ProgramState::Working, std::to_string(i)));
  // Writing "0" again keeps its place at the front but gives it a newer sequence number. At the
  // limit of 64 the next id therefore pushes out "1", and "2" moves up to position 1.
  apply_report(list, report(ProgramState::Done, "0"));  // renews 0 in place
  EXPECT_EQ(list.entries[0].id, "0");
  EXPECT_EQ(list.entries[0].state, ProgramState::Done);
  apply_report(list, report(ProgramState::Working, "new"));
  ASSERT_EQ(list.entries.size(), 64u);
  EXPECT_EQ(list.entries[0].id, "0");
  EXPECT_EQ(list.entries[1].id, "2");  // "1" was the least recently written
  EXPECT_EQ(list.entries.back().id, "new");
}

TEST(StatusList, ClearOfIdRemovesSubtreeOnly) {
  ProgramStatusList list;
  for (const char* id : {"a", "a/b", "a/b/c", "ab", "a-b"}) {
    apply_report(list, report(ProgramState::Working, id));
  }
  apply_report(list, report(ProgramState::Working));
  // The match goes by path parts: "a/b" and "a/b/c" lie below "a", while "ab" and "a-b" merely
  // begin with the same letter.
  apply_report(list, report(std::nullopt, "a"));
  EXPECT_EQ(ids(list), (std::vector<std::optional<std::string>>{"ab", "a-b", std::nullopt}));
}

TEST(StatusList, TopStatus) {
  struct Step {
    ProgramState state;
    std::optional<std::string> id;
  };
  struct Case {
    std::vector<Step> steps;
    ProgramState state;
    std::optional<std::string> app;  // apps are set to the id to tell entries apart
  };
  const auto W = ProgramState::Working;
  // State comes first: an older Blocked beats a newer Working. With equal states the entry without
  // an id beats "b" even though it is older, and of "a" and "b", at the same depth, the newer one
  // wins.
  const Case cases[] = {
      {{{ProgramState::Blocked, "x"}, {W, "y"}}, ProgramState::Blocked, "x"},
      {{{W, "a/b"}, {W, "a"}}, W, "a"},
      {{{W, "a"}, {W, "b"}}, W, "b"},
      {{{W, std::nullopt}, {W, "b"}}, W, std::nullopt},
      {{{W, "w"}, {ProgramState::Error, "e"}}, ProgramState::Error, "e"},
      {{{ProgramState::Idle, "i"}, {ProgramState::Done, "d"}}, ProgramState::Done, "d"},
  };
  for (const auto& c : cases) {
    ProgramStatusList list;
    for (const auto& s : c.steps) apply_report(list, report(s.state, s.id, s.id));
    const auto top = top_status(list);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->state, c.state);
    EXPECT_EQ(top->app, c.app);
  }
  EXPECT_EQ(top_status(ProgramStatusList{}), std::nullopt);
}

TEST(StatusList, MessagesAreCutForTheListOnly) {
  ProgramStatusList list;
  Report r = report(ProgramState::Working, "a");
  r.message = std::string(240, 'm');
  apply_report(list, r);
  r.id = "b";
  // One character over the limit: the summary keeps 240 and puts an ellipsis in place of the rest.
  // The top status gives the message uncut.
  r.message = std::string(240, 'm') + "\u00e9";
  apply_report(list, r);
  const auto pairs = status_summaries(list);
  EXPECT_EQ(pairs[0].second.message, std::string(240, 'm'));
  EXPECT_EQ(pairs[1].second.message, std::string(240, 'm') + "\u2026");
  EXPECT_EQ(top_status(list)->message, r.message);
}

TEST(StatusList, SummariesSortByIdPath) {
  ProgramStatusList list;
  // As plain strings "a-b" would come before "a/b", since "-" sorts before "/". Comparing part by
  // part keeps everything below "a" together, ahead of "a-b".
  for (const char* id : {"a-b", "a/c", "b", "a", "a/b"}) {
    apply_report(list, report(ProgramState::Working, id));
  }
  apply_report(list, report(ProgramState::Working));
  std::vector<std::optional<std::string>> order;
  for (const auto& [id, summary] : status_summaries(list)) order.push_back(id);
  EXPECT_EQ(order,
            (std::vector<std::optional<std::string>>{std::nullopt, "a", "a/b", "a/c", "a-b", "b"}));
}

TEST(StatusList, AppIsInherited) {
  ProgramStatusList list;
  apply_report(list, report(ProgramState::Working, "a/b"));
  EXPECT_EQ(status_summary(list, list.entries[0]).app, std::nullopt);
  // The lookup climbs from "a/b" to "a" and then to the entry without an id, and the nearest app
  // found wins. That is why "parent" replaces "root" at the end.
  apply_report(list, report(ProgramState::Working, std::nullopt, "root"));
  EXPECT_EQ(status_summary(list, list.entries[0]).app, "root");
  apply_report(list, report(ProgramState::Working, "a"));  // no app: keep looking
  EXPECT_EQ(status_summary(list, list.entries[0]).app, "root");
  apply_report(list, report(ProgramState::Working, "a", "parent"));
  EXPECT_EQ(status_summary(list, list.entries[0]).app, "parent");
}

TEST(StatusList, DropLiveThenFinished) {
  ProgramStatusList list;
  const ProgramState states[] = {ProgramState::Working, ProgramState::Blocked, ProgramState::Done,
                                 ProgramState::Error, ProgramState::Idle};
  // The state's number serves as the id, so the ids left over tell which states survived.
  for (auto s : states) apply_report(list, report(s, std::to_string(static_cast<int>(s))));
  drop_live(list);
  EXPECT_EQ(ids(list), (std::vector<std::optional<std::string>>{"3", "4"}));
  EXPECT_TRUE(drop_finished(list));
  EXPECT_TRUE(list.entries.empty());
  // The result says whether anything was removed, so a second call on the empty list gives false.
  EXPECT_FALSE(drop_finished(list));
}

}  // namespace
}  // namespace marlinth::core
