/*
 * Copies a selection without its folded lines. The selection is cut into pieces around the folds,
 * the terminal copies each piece, and the results are joined into one text and one HTML block.
 * Text and HTML get the same line feed between pieces, so both show the same lines.
 */
#include "session/folded_copy.hpp"

#include <fmt/format.h>

#include <string_view>
#include <vector>

namespace marlinth::session {

namespace {

constexpr std::string_view kPreEnd = "</pre>";

std::vector<vt::Selection> pieces_of(const vt::Selection& selection,
                                     std::span<const core::LineRange> folds, uint16_t last_column) {
  std::vector<vt::Selection> pieces;
  vt::Point from = selection.start;
  for (const auto& fold : folds) {
    // A fold is cut out only if it starts below the current piece's first line and no later than
    // the selection's end. This keeps at least one line in each piece and makes fold.start - 1
    // unable to wrap.
    if (fold.start <= from.line.value || fold.start > selection.end.line.value) continue;
    const vt::engine::ColumnIndex end_column =
        selection.rectangular ? selection.end.column : vt::engine::ColumnIndex{last_column};
    pieces.push_back(
        {from, {vt::engine::AbsoluteLine{fold.start - 1}, end_column}, selection.rectangular});
    from = {vt::engine::AbsoluteLine{fold.end},
            selection.rectangular ? selection.start.column : vt::engine::ColumnIndex{0}};
  }
  if (pieces.empty() || selection.end.line >= from.line)
    pieces.push_back({from, selection.end, selection.rectangular});
  return pieces;
}

// The HTML between a piece's opening tag and its closing "</pre>".
std::string_view html_body(std::string_view html) {
  // The first ">" is taken as the end of the opening tag, so this relies on the tag holding no ">"
  // itself.
  const size_t open = html.find('>');
  if (open == std::string_view::npos) return {};
  std::string_view body = html.substr(open + 1);
  const size_t close = body.rfind(kPreEnd);
  return close == std::string_view::npos ? body : body.substr(0, close);
}

}  // namespace

vt::CopyResult copy_selection(const vt::VtTerminal& terminal, const vt::Selection& selection,
                              std::span<const core::LineRange> folds, uint16_t last_column) {
  const auto pieces = pieces_of(selection, folds, last_column);
  // With nothing cut out, the terminal's own result is returned without being rebuilt.
  if (pieces.size() == 1 && pieces.front() == selection) return terminal.copy_text(selection);
  std::string text;
  std::string opening;
  std::string body;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const vt::CopyResult copied = terminal.copy_text(pieces[i]);
    if (i == 0) {
      const size_t open = copied.html.find('>');
      // The opening tag comes from the first piece alone; the other pieces lose theirs in
      // html_body.
      if (open != std::string::npos) opening = copied.html.substr(0, open + 1);
    } else {
      text += '\n';
      body += '\n';
    }
    text += copied.text;
    body += html_body(copied.html);
  }
  return {std::move(text), fmt::format("{}{}{}", opening, body, kPreEnd)};
}

}  // namespace marlinth::session
