/*
 * Builds the sample values that the session protocol tests encode, send and compare. The two lists
 * are ordered by variant index, since a test matches a sample's position with the first byte of
 * its encoding; a new variant therefore belongs at the position it has in the variant type. The
 * larger values are assembled first and then placed in the list, and the tmux sample gets its
 * window layouts from the recursive layout builder. Aggregates are filled by position, so
 * reordering fields in the protocol types can silently change what a sample means.
 */
#include "ipc_session/session_support.hpp"

namespace marlinth::ipc::testing {

using namespace session;

std::vector<SessionRequest> every_request() {
  // The key is F5 while the bare key is é, which takes two bytes in UTF-8, and the layout key is a
  // plain e. A decoder that mixes up the three fields, or counts characters instead of bytes,
  // fails to give this value back.
  const KeyEvent key{key::Named{NamedKey::F, 5}, key::Character{"é"}, U'e', 4,
                     KeyState::Repeated,         KeyLocation::Numpad, "x"};
  // Sets one optional colour and leaves the next empty, so both forms of an option pass through
  // the same message.
  const TermAppearance appearance{{{1, 2, 3}, {250, 251, 252}},
                                  {10, 11, 12},
                                  {0, 0, 0},
                                  {255, 128, 0},
                                  Rgb{1, 1, 1},
                                  std::nullopt,
                                  CursorShape::Flame,
                                  10000};
  // Several numbers are picked to need more than one varint byte, such as the 300 in Mouse, which
  // is 2 * 128 + 44 and encodes as AC 02. Cutting such a body also cuts inside a number, not only
  // between fields.
  return {
      request::RequestUpdate{},
      request::Redraw{},
      request::Resize{{24, 80, 9, 18}},
      request::Key{key},
      request::Text{"ls -l\r"},
      request::Scroll{scroll_target::LineAt{1u << 20, 3}},
      request::Mouse{{mouse_action::Move{MouseButton::WheelRight}, 1, 300, 2}},
      request::Focus{true},
      request::Paste{"a\nb"},
      request::Copy{7, {100, 2}, {105, 70}, true},
      request::Search{8, "err(or)?", true, false},
      request::End{},
      request::SetAppearance{appearance},
      request::Describe{},
      request::Notify{"build", "done", notice_source::Osc{777}},
      request::ReplaySeek{replay_target::Step{-2}},
      request::SetReplayBudget{64u << 20},
      request::SetCursorSetting{true},
      request::SetTriggers{
          {{"fail", "FAIL(ED)?", TriggerTint::Warning, true}, {"ok", "ok", std::nullopt, false}}},
      request::LabelBlock{12, "deploy"},
      request::AskRunning{},
      request::ClipboardAnswer{3, "copied"},
      request::Clear{},
      request::SetStatus{core::StatusWord::Done},
      request::Fold{12, true},
      request::SetImageFiles{true},
      request::SetGuessAgents{true},
      request::DismissProblems{12},
      request::SetFindErrors{true},
      request::Activate{},
      request::SetClientName{"laptop"},
      request::WriteRecording{},
      request::Tmux{tmux_action::SplitPane{4, true}},
  };
}

// Grows from the innermost pane outwards, so the last split made is the root. For depth 2, level 0
// joins pane 2 with pane 0, and level 1 wraps that split together with pane 1. The flag alternates
// by level, true for even ones. Depth 0 skips the loop and returns a single pane.
TmuxLayoutView nested_splits(unsigned depth) {
  TmuxLayoutView node{tmux_layout::Pane{depth, std::nullopt, "bash", 80, 24}};
  for (unsigned level = 0; level < depth; ++level) {
    tmux_layout::Split split{level % 2 == 0, {}, 80, 24};
    split.children.push_back(std::move(node));
    split.children.push_back(TmuxLayoutView{tmux_layout::Pane{level, 99, "vim", 40, 12}});
    // The old node was moved into the new split's children, so it must be given a value again
    // before the next level or the return uses it.
    node = TmuxLayoutView{std::move(split)};
  }
  return node;
}

std::vector<SessionEvent> every_event() {
  core::Cell fancy{U'e',
                   core::CellColor::rgb(1, 2, 3),
                   core::CellColor::indexed(200),
                   core::CellColor::dim_indexed(3),
                   core::attr::kBold | core::attr::kCurlyUnderline,
                   core::CellWidth::Wide,
                   {}};
  // U+0301 is a combining accent that joins the e in the same cell, so this cell holds a second
  // code point and a hyperlink beside its colours. The other cells in the row have no extra part.
  fancy.extra.emplace(core::CellExtra{{U'\u0301'}, core::Hyperlink{"id1", "https://example.org"}});
  core::ScreenUpdate update;
  update.number = 5;
  update.base = 4;
  update.size = {2, 3, 8, 16};
  update.top_line = 1000;
  update.history = 998;
  update.scroll_offset = 2;
  update.scroll = -1;
  // The row has index 1 and three cells, which fits the size of 2 by 3 set above: the styled cell,
  // a default one and a plain x.
  update.rows = {{1, {fancy, core::Cell{}, core::Cell{U'x', {}, {}, {}, 0, {}, {}}}, true}};
  update.cursor = {1, 2, core::CursorShape::HollowBlock, true, false};
  update.modes = core::mode::kNoEcho | core::mode::kAlternateScreen;
  update.title = "vim";
  update.colors = {{core::CellColor::background(), 1, 2, 3},
                   {core::CellColor::indexed(4), 9, 9, 9}};

  // Used by both TopStatus and Statuses. The latter adds a default summary without a name, so
  // filled and empty entries occur in one list.
  const core::StatusSummary summary{
      core::ProgramState::Blocked, core::BlockedKind::Auth, 40, "agent", "t", "m"};
  const core::Problem problem{1, "a.c", 3, 7, "unused", 44};
  // The 1700000000000 here is beyond 32 bits, so a field narrowed on the way would not compare
  // equal afterwards.
  Block block{9,    {10, 0}, Point{10, 2},  Point{11, 0}, std::nullopt, "make",
              true, -1,      1700000000000, std::nullopt, "/src"};
  placement_kind::Normal normal{500, 3, true, 1, 2, 640, 480, 8, 16};
  // One window holds a layout three splits deep and the other a lone pane, covering the recursive
  // and the flat form.
  TmuxView tmux{"main",
                {{1, "editor", nested_splits(3), 2}, {2, "shell", nested_splits(0), std::nullopt}},
                1};

  // Position decides the index here too: Description is sixth and so has index 5, and TmuxState
  // closes the list at 30. Negative numbers such as the exit code -15 check that signs survive.
  return {
      event::Update{update},
      event::Copied{7, "text", "<pre>text</pre>"},
      event::SearchResults{8, {{{1, 2}, {1, 5}}}, true, std::nullopt},
      event::Exited{-15},
      event::WorkingDirectory{"/home/u", "C:\\Users\\u"},
      event::Description{1234, "bash"},
      event::Blocks{{block}},
      event::FirstBlock{9},
      event::Notifications{{{1, "t", "b", 1700000000001, notice_source::Trigger{}, true}}, true},
      event::ShellId{"bash"},
      event::ReplayInfo{{1700000000002, 3, 10, 1, 2, std::nullopt, 4}},
      event::ImageData{77, 2, 1, 0, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}},
      event::Placements{
          {{77, 1, 2, normal, {0, 0, 2, 1}, -5}, {78, 0, 0, placement_kind::Virtual{4, 2}, {}, 0}}},
      event::ImagesRemoved{{77, 78}},
      event::Highlights{{{500, 1, 4, TriggerTint::Success, "PASS"}}},
      event::HighlightsRemoved{{{10, 20}}},
      event::BlockLabels{{{9, "deploy"}, {10, ""}}},
      event::Running{"vim"},
      event::ClipboardStore{"secret", ClipboardTarget::Primary},
      event::ClipboardLoad{4, ClipboardTarget::Clipboard},
      event::Progress{core::ProgressReport{core::ProgressKind::Paused, 50}},
      event::LegacyStatus{LegacyState::Blocked},
      event::Folds{{9}, {{11, 40}}},
      event::Restricted{"only end, notify and status"},
      event::TopStatus{summary},
      event::Statuses{{{"a/b", summary}, {std::nullopt, core::StatusSummary{}}}},
      event::Problems{
          {{9, "make", "/src", std::nullopt, 1700000000000, false, 2, 11, true, {problem}, 3}}},
      event::SizeNotFollowed{true},
      event::Viewers{"desk", {"laptop", "phone"}},
      event::Recording{"{\"version\": 2}\n"},
      event::TmuxState{tmux},
  };
}

}  // namespace marlinth::ipc::testing
