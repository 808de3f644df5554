// What is read from git's output and error text, on the shapes git prints
// and on the ones a folder name or a hook can forge.

#include <gtest/gtest.h>

#include <string>

#include "git/git_output.hpp"

namespace marlinth::git {

// Feeds fixed texts to the functions that read git's output, without running git: one group picks
// the message to show from error text, one splits plain lists into lines, and the rest read
// worktree listings, with fields ended by NUL or by a line feed. Each table row is one listing or
// error text with the exact result expected. The printers for the library's own types stand
// outside the unnamed namespace, because GoogleTest finds them by argument-dependent lookup in the
// namespace of the type.
void PrintTo(const WorktreeBranch& pair, std::ostream* out) {
  *out << "(" << pair.branch << ", " << pair.folder << ")";
}

// A lock without a reason prints as nothing between the comma and the bracket, so a failure tells
// it apart from a worktree that is not locked.
void PrintTo(const ListedWorktree& worktree, std::ostream* out) {
  *out << "(" << worktree.folder << ", " << worktree.head << ", "
       << worktree.lock_reason.value_or("(not locked)") << ")";
}

namespace {

using namespace std::string_literals;

// The name becomes the end of the test's name, so it must be unique in its suite and hold only
// letters, digits and underscores.
struct MessageCase {
  std::string name;
  std::string error_text;
  std::string message;
};

// Without a printer GoogleTest would show a failing parameter as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

class FailureMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(FailureMessage, ChoosesTheLineWorthShowing) {
  EXPECT_EQ(failure_message(GetParam().error_text), GetParam().message);
}

// A line with a `fatal:` or `error:` marker wins over earlier hints and warnings; without one, the
// first non-empty line is taken, and without that, "git failed". A marker with nothing after it
// gives an empty message, not "git failed". Markers come off in a fixed order, repeated `fatal:`
// and then repeated `error:`, so `fatal:fatal:error:error: deep` gives `deep` while `error: fatal:
// kept` keeps its `fatal:`.
INSTANTIATE_TEST_SUITE_P(
    Git, FailureMessage,
    ::testing::Values(
        MessageCase{"hint_then_fatal", "hint: try this\nhint: or that\nfatal: bad revision 'x'\n",
                    "bad revision 'x'"},
        MessageCase{"error_before_fatal", "warning: w\nerror: first\nfatal: second\n", "first"},
        MessageCase{"empty", "", "git failed"},
        MessageCase{"only_blank_lines", "\n  \r\n\t\n", "git failed"},
        MessageCase{"first_non_empty_line", "\n  some text  \nmore\n", "some text"},
        MessageCase{"carriage_returns", "fatal: on windows\r\n", "on windows"},
        MessageCase{"indented_marker", "   fatal: indented\n", "indented"},
        MessageCase{"repeated_markers", "fatal:fatal:error:error: deep \n", "deep"},
        MessageCase{"error_then_fatal_prefix_stays", "error: fatal: kept\n", "fatal: kept"},
        MessageCase{"no_line_feed_at_end", "fatal: cut", "cut"},
        MessageCase{"marker_alone", "fatal:\n", ""},
        MessageCase{"ill_formed_utf8", "fatal: bad \xff byte\n", "bad \xEF\xBF\xBD byte"}),
    [](const auto& info) { return info.param.name; });

TEST(FailureOf, NamesTheFolderWhenGitFindsNoRepository) {
  EXPECT_EQ(failure_of("/src/x",
                       "fatal: not a git repository (or any of the parent directories): .git\n"),
            GitError::not_a_repository("/src/x"));
  // The phrase is matched with its case, so this spelling stays an ordinary git failure carrying
  // the message.
  EXPECT_EQ(failure_of("/src/x", "fatal: Not A Git Repository\n"),
            GitError::git("Not A Git Repository"));
  EXPECT_EQ(failure_of("/src/x", "hint: h\n"), GitError::git("hint: h"));
}

TEST(ListedLines, TrimsSkipsEmptyLinesAndKeepsTheFirstOnes) {
  EXPECT_EQ(listed_lines("  main \n\nfeature/x\r\n\n", 10),
            (std::vector<std::string>{"main", "feature/x"}));
  // The limit counts the lines kept, not the lines read: the blank one between a and b uses up
  // none of the two.
  EXPECT_EQ(listed_lines("a\n\nb\nc\nd\n", 2), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(listed_lines("", 10), std::vector<std::string>{});
}

// Shared by the suites for both listing forms. The expected pairs come in the listing's order, and
// worktrees on no branch have none.
struct ListingCase {
  std::string name;
  std::string listing;
  std::vector<WorktreeBranch> branches;
};

void PrintTo(const ListingCase& c, std::ostream* out) {
  *out << c.name;
}

class WorktreeListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(WorktreeListing, GivesTheWorktreesOnABranch) {
  EXPECT_EQ(worktree_branches(GetParam().listing), GetParam().branches);
}

// The `s` suffix covers all the adjacent literals joined to it and keeps their NULs; a plain
// literal would become a string that ends at the first one. One NUL ends a field and a second ends
// the record. A branch field counts only between a worktree field and the end of its record, and
// only under refs/heads/, but the last field needs no ending.
INSTANTIATE_TEST_SUITE_P(
    Git, WorktreeListing,
    ::testing::Values(
        ListingCase{"main_and_linked",
                    "worktree /src/app\0HEAD 1234\0branch refs/heads/main\0\0"
                    "worktree /src/app.worktrees/f\0HEAD 5678\0branch refs/heads/f\0\0"s,
                    {{"main", "/src/app"}, {"f", "/src/app.worktrees/f"}}},
        ListingCase{"detached_bare_locked_prunable",
                    "worktree /src/bare\0bare\0\0"
                    "worktree /src/d\0HEAD 1234\0detached\0locked\0\0"
                    "worktree /src/p\0HEAD 1234\0branch refs/heads/p\0prunable gone\0\0"s,
                    {{"p", "/src/p"}}},
        // With line-separated records this folder would read as a record
        // of its own claiming branch "forged" for /evil.
        ListingCase{"line_feed_in_folder",
                    "worktree /src/a\nbranch refs/heads/forged\nworktree /evil\0HEAD 1234\0"
                    "branch refs/heads/real\0\0"s,
                    {{"real", "/src/a\nbranch refs/heads/forged\nworktree /evil"}}},
        ListingCase{"branch_outside_a_record",
                    "branch refs/heads/x\0\0worktree /a\0\0branch refs/heads/y\0\0"s,
                    {}},
        ListingCase{"other_refs_and_no_end",
                    "worktree /a\0branch refs/remotes/o/x\0branch refs/heads/y"s,
                    {{"y", "/a"}}},
        ListingCase{"empty", "", {}}),
    [](const auto& info) { return info.param.name; });

class LineEndedWorktreeListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(LineEndedWorktreeListing, TakesOnlyRecordsAsGitWritesThem) {
  // The form is passed here; the suite above relies on the default, which reads NUL-ended fields.
  EXPECT_EQ(worktree_branches(GetParam().listing, ListingForm::LineEnded), GetParam().branches);
}

// A line feed in a folder's name can't be told from the end of a field, so a record whose lines
// are not in git's own order is dropped whole, its real branch included, rather than guessed at.
// In `a_forged_branch` the lines from `worktree /evil` on would pass as a record by themselves;
// they are refused because no blank line comes before them. A second HEAD, or a state line ahead
// of HEAD, also gives the record away.
INSTANTIATE_TEST_SUITE_P(
    Git, LineEndedWorktreeListing,
    ::testing::Values(
        ListingCase{"main_linked_and_others",
                    "worktree /src/app\nHEAD 1234\nbranch refs/heads/main\n\n"
                    "worktree /src/bare\nbare\n\n"
                    "worktree /src/d\nHEAD 1234\ndetached\nlocked\n\n"
                    "worktree /src/p\nHEAD 1234\nbranch refs/heads/p\nlocked why\n"
                    "prunable gone\n\n",
                    {{"main", "/src/app"}, {"p", "/src/p"}}},
        // Each folder below holds a line feed; what follows it in the name
        // must not be read as fields of the record.
        ListingCase{"rest_of_a_folder_name",
                    "worktree /src/a\nb\nHEAD 1234\nbranch refs/heads/real\n\n"
                    "worktree /src/ok\nHEAD 1234\nbranch refs/heads/ok\n",
                    {{"ok", "/src/ok"}}},
        ListingCase{"a_forged_branch",
                    "worktree /src/a\nbranch refs/heads/forged\nworktree /evil\nHEAD 1234\n"
                    "branch refs/heads/real\n\n",
                    {}},
        ListingCase{"a_forged_head_and_branch",
                    "worktree /src/a\nHEAD 0\nbranch refs/heads/forged\nHEAD 1234\n"
                    "branch refs/heads/real\n\n",
                    {}},
        ListingCase{"a_forged_detached_state",
                    "worktree /src/a\ndetached\nHEAD 1234\nbranch refs/heads/real\n\n",
                    {}},
        ListingCase{"no_end", "worktree /a\nHEAD 1\nbranch refs/heads/y", {{"y", "/a"}}},
        ListingCase{"empty", "", {}}),
    [](const auto& info) { return info.param.name; });

// Holds the form beside the listing, so that one suite covers both.
struct RecordsCase {
  std::string name;
  std::string listing;
  ListingForm form;
  std::vector<ListedWorktree> worktrees;
};

void PrintTo(const RecordsCase& c, std::ostream* out) {
  *out << c.name;
}

class ListedWorktrees : public ::testing::TestWithParam<RecordsCase> {};

TEST_P(ListedWorktrees, GiveEachFolderWithItsHeadAndLock) {
  EXPECT_EQ(listed_worktrees(GetParam().listing, GetParam().form), GetParam().worktrees);
}

// What git lists as HEAD while a new worktree's HEAD names no commit yet.
const std::string kNoCommit(40, '0');

// The lock has three outcomes: no value when there is no `locked` field, an empty string for a
// bare `locked`, and otherwise the reason, which may span lines in the NUL-ended form. `lockedx`
// is another word and no lock. A bare repository has no HEAD field and gets an empty head.
// Literals that begin with a NUL need the `s` suffix here too, or the sum would gain nothing from
// them.
INSTANTIATE_TEST_SUITE_P(
    Git, ListedWorktrees,
    ::testing::Values(
        RecordsCase{"half_made_locked_and_bare",
                    "worktree /src/app\0HEAD 1234\0branch refs/heads/main\0\0"
                    "worktree /src/app.worktrees/f\0HEAD "s +
                        kNoCommit +
                        "\0detached\0locked initializing\0\0"
                        "worktree /src/l\0HEAD 5678\0detached\0locked\0prunable gone\0\0"
                        "worktree /src/bare\0bare\0\0"s,
                    ListingForm::NulEnded,
                    {{"/src/app", "1234", std::nullopt},
                     {"/src/app.worktrees/f", kNoCommit, "initializing"},
                     {"/src/l", "5678", ""},
                     {"/src/bare", "", std::nullopt}}},
        RecordsCase{"reason_with_a_line_feed",
                    "worktree /a\0HEAD 1\0locked two\nlines\0\0"
                    "worktree /b\0HEAD 2\0lockedx\0\0"s,
                    ListingForm::NulEnded,
                    {{"/a", "1", "two\nlines"}, {"/b", "2", std::nullopt}}},
        RecordsCase{"no_folder_and_no_end",
                    "HEAD 1\0locked initializing\0\0worktree /a\0HEAD 2"s,
                    ListingForm::NulEnded,
                    {{"/a", "2", std::nullopt}}},
        RecordsCase{"line_ended",
                    "worktree /src/app\nHEAD 1234\nbranch refs/heads/main\n\n"
                    "worktree /src/f\nHEAD " +
                        kNoCommit + "\ndetached\nlocked initializing\n\n",
                    ListingForm::LineEnded,
                    {{"/src/app", "1234", std::nullopt}, {"/src/f", kNoCommit, "initializing"}}},
        // The folder's name holds a line feed and what reads as a lock.
        RecordsCase{"a_forged_lock",
                    "worktree /src/a\nlocked initializing\nHEAD 1234\n\n",
                    ListingForm::LineEnded,
                    {}},
        RecordsCase{"empty", "", ListingForm::NulEnded, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marlinth::git
