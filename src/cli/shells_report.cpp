/*
 * Renders one ShellsView either as tab-separated lines for scripts or as an aligned table for
 * people, followed by a note when the marked default is not what new tabs will run. Text from the
 * shells and the settings is escaped before it is measured or joined, so the widths and separators
 * hold for what is printed.
 */
#include "cli/shells_report.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "cli/output.hpp"
#include "shells/shell_list.hpp"

namespace marlinth::cli {
namespace {

// Tabs are escaped too: a tab inside a name would otherwise read as a field separator in the plain
// lines.
std::string escaped(std::string_view text) {
  return escape_controls(text, Tabs::Escape);
}

bool is_default(const ShellsView& view, const shells::Shell& shell) {
  return view.default_id && shell.id == *view.default_id;
}

// Widths are counted in bytes and padding in characters, so a column with
// non-ASCII text is padded past its width.
std::string padded(std::string_view text, size_t width) {
  std::string out(text);
  const size_t length = base::utf8_length(text);
  if (length < width) out.append(width - length, ' ');
  return out;
}

}  // namespace

// A mark that does not apply leaves its field empty, so every line keeps six fields and "hidden"
// is always the sixth.
std::string shells_plain(const ShellsView& view) {
  std::string out;
  for (const auto& shell : view.shells) {
    out += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\n", escaped(shell.id), escaped(shell.name),
                       shells::integration_word(shell.integration), escaped(shell.program),
                       is_default(view, shell) ? "default" : "", shell.hidden ? "hidden" : "");
  }
  return out;
}

std::string shells_table(const ShellsView& view) {
  std::vector<std::pair<std::string, std::string>> cells;
  // The widths start at the lengths of the headers "ID" and "NAME", so a column is never narrower
  // than its header, even with no shells.
  size_t id_width = 2;
  size_t name_width = 4;
  for (const auto& shell : view.shells) {
    cells.emplace_back(escaped(shell.id), escaped(shell.name));
    id_width = std::max(id_width, cells.back().first.size());
    name_width = std::max(name_width, cells.back().second.size());
  }
  std::string out =
      padded("ID", id_width) + "  " + padded("NAME", name_width) + "  " + "INTEGRATION\n";
  // cells[i] belongs to view.shells[i], because the loop above added one pair per shell in the
  // same order.
  for (size_t i = 0; i < view.shells.size(); ++i) {
    const auto& shell = view.shells[i];
    out += padded(cells[i].first, id_width) + "  " + padded(cells[i].second, name_width) + "  ";
    out += shells::integration_word(shell.integration);
    // A shell with both marks ends in "  (default, hidden)"; one with neither gets no parentheses.
    std::vector<std::string_view> marks;
    if (is_default(view, shell)) marks.push_back("default");
    if (shell.hidden) marks.push_back("hidden");
    if (!marks.empty()) out += fmt::format("  ({})", fmt::join(marks, ", "));
    out += '\n';
  }
  // At most one note is printed, and terminal.shell comes first: while it is set, a missing
  // default shell does not matter to new tabs.
  if (!view.terminal_shell.empty()) {
    std::vector<std::string> words;
    for (const auto& word : view.terminal_shell) words.push_back(escaped(word));
    out += fmt::format("\nNew tabs run terminal.shell ({}), which wins over the default shell.\n",
                       fmt::join(words, " "));
  } else if (view.default_id && std::ranges::none_of(view.shells, [&](const shells::Shell& shell) {
               return shell.id == *view.default_id;
             })) {
    out += fmt::format(
        "\nThe default shell {} isn't on this computer; new tabs run your login shell.\n",
        escaped(*view.default_id));
  }
  return out;
}

}  // namespace marlinth::cli
