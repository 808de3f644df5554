/*
 * Reads one settings file into the LayerState and, through its include key, the files it names, by
 * calling load_file_layer again one level deeper. Each top-level key goes to the include reader,
 * an entry list, the section judge or a warning. List entries are appended to the state as they
 * are met, while section values gather in the judge and are committed last. Included files have
 * committed by then, so the includer's values win over theirs. The include stack in the state is
 * shared by the nested calls and stops cycles.
 */
#include "config/load/file_layer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "config/catalog/catalog.hpp"
#include "config/load/entry_checks.hpp"
#include "config/load/entry_lists.hpp"
#include "config/load/section_values.hpp"
#include "config/load/text_file.hpp"
#include "config/read/snippet_check.hpp"
#include "config/settings/config_fields.hpp"
#include "toml/parser.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;

// What the helpers need while one file is walked. It borrows the state, path and text, which must
// outlive it; load_file_layer keeps it as a local beside the text it owns.
struct FileWalk {
  LayerState& state;
  const fs::path& path;
  std::string_view text;
  size_t depth;

  ListContext lists() const { return ListContext{state, path, text}; }
  Position at(std::optional<toml::Span> span) const {
    if (!span) return std::nullopt;
    return line_and_column(text, span->begin);
  }
};

// A variable set to "" counts as unset, so an empty HOME still lets USERPROFILE be tried.
std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// With HOME as /home/me, "~/colors.toml" becomes /home/me/colors.toml. When neither variable gives
// a home, the name is used as written, with "~" as an ordinary folder name.
fs::path resolve_include(const fs::path& includer, const std::string& name) {
  if (name.size() >= 2 && name[0] == '~' && (name[1] == '/' || name[1] == '\\')) {
    auto home = non_empty_env("HOME");
    if (!home) home = non_empty_env("USERPROFILE");
    if (home) return fs::path(*home) / name.substr(2);
  }
  const fs::path folder = includer.has_parent_path() ? includer.parent_path() : fs::path(".");
  // A relative name starts at the includer's folder, not the process's: "conf/main.toml" naming
  // "colors.toml" gives "conf/colors.toml". An absolute name replaces the folder, as the path /
  // operator does.
  return folder / name;
}

void read_includes(const FileWalk& walk, const toml::Item& item) {
  const toml::Value* value = item.as_value();
  const toml::Array* array = value != nullptr ? value->as_array() : nullptr;
  const bool all_strings =
      array != nullptr && std::ranges::all_of(array->values, [](const toml::Value& element) {
        return element.as_string() != nullptr;
      });
  // The list is taken whole or not at all: ["a.toml", 3] loads neither element, and the rest of
  // the file is still read.
  if (!all_strings) {
    push_problem(walk.state, Severity::Error, walk.path, walk.at(item.span()), "include",
                 "include must be a list of file names, like [\"colors.toml\"]");
    return;
  }
  // Bounds long chains of different files, which the include stack does not catch, as it only
  // finds a file that comes round again.
  if (walk.depth >= kMaxIncludeDepth) {
    push_problem(walk.state, Severity::Error, walk.path, walk.at(item.span()), "include",
                 fmt::format("includes nest more than {} deep", kMaxIncludeDepth));
    return;
  }
  // Files load in list order and each commits before the next one starts, so when two of them set
  // the same value the later name wins.
  for (const toml::Value& name : array->values) {
    load_file_layer(walk.state, resolve_include(walk.path, *name.as_string()), FileRole::Include,
                    walk.depth + 1);
  }
}

template <typename T>
void append(std::vector<T>& into, std::vector<T> good) {
  into.insert(into.end(), std::make_move_iterator(good.begin()),
              std::make_move_iterator(good.end()));
}

// How each kind of list entry is read, named in messages and judged, and
// where the good ones go. Which keys are lists comes from Config's table
// (its fields that hold a list of records); a list added there without an
// overload here does not build.
void read_entries(const FileWalk& walk, const toml::Item& item, std::string_view key,
                  std::type_identity<SavedHost>) {
  append(walk.state.hosts, read_hosts(walk.state, walk.path, walk.text, item, {key, "host"}));
}
void read_entries(const FileWalk& walk, const toml::Item& item, std::string_view key,
                  std::type_identity<Profile>) {
  append(walk.state.profiles,
         read_profiles(walk.state, walk.path, walk.text, item, {key, "profile"}));
}
void read_entries(const FileWalk& walk, const toml::Item& item, std::string_view key,
                  std::type_identity<AiModel>) {
  append(walk.state.ai_models,
         read_list<AiModel>(walk.lists(), item, {key, "AI model"}, check_ai_model));
}
void read_entries(const FileWalk& walk, const toml::Item& item, std::string_view key,
                  std::type_identity<ShellEntry>) {
  append(walk.state.shells,
         read_list<ShellEntry>(walk.lists(), item, {key, "shell"}, check_shell_entry));
}
void read_entries(const FileWalk& walk, const toml::Item& item, std::string_view key,
                  std::type_identity<WorkspaceTemplate>) {
  append(walk.state.workspaces,
         read_list<WorkspaceTemplate>(walk.lists(), item, {key, "workspace"}, check_workspace));
}
void read_entries(const FileWalk& walk, const toml::Item& item, std::string_view key,
                  std::type_identity<McpServer>) {
  append(walk.state.mcp_servers,
         read_list<McpServer>(walk.lists(), item, {key, "MCP server"}, check_mcp_server));
}
void read_entries(const FileWalk& walk, const toml::Item& item, std::string_view key,
                  std::type_identity<Trigger>) {
  append(walk.state.triggers,
         read_list<Trigger>(walk.lists(), item, {key, "trigger"}, check_trigger));
}
void read_entries(const FileWalk& walk, const toml::Item& item, std::string_view key,
                  std::type_identity<Snippet>) {
  append(walk.state.snippets,
         read_list<Snippet>(walk.lists(), item, {key, "snippet"}, check_snippet));
}

// True when `key` names an entry list, which is then read into the state.
bool read_entry_list(const FileWalk& walk, std::string_view key, const toml::Item& item) {
  bool found = false;
  for_each_field(Config::fields(), [&](const auto& row) {
    using Value = std::remove_cvref_t<decltype(row.get(std::declval<const Config&>()))>;
    // Only the field's type is needed, so row.get is never run. The test must be made at compile
    // time, since value_type and a matching read_entries exist only for the list fields.
    if constexpr (value_kind<Value> == ValueKind::RecordList) {
      // The return ends the visit of one row, not the loop, so found makes the remaining rows do
      // nothing.
      if (found || row.name != key) return;
      found = true;
      read_entries(walk, item, row.name, std::type_identity<typename Value::value_type>{});
    }
  });
  return found;
}

// Reached for a top-level key that is not include, a list or a table. A section name given a plain
// value, as in name = 3, gets a hint to use a header instead of the unknown setting message.
void warn_not_a_setting(const FileWalk& walk, const toml::Key& key) {
  const Catalog& settings = catalog();
  const bool is_section = std::ranges::any_of(
      settings.sections, [&](const CatalogSection& section) { return section.name == key.name; });
  std::string message;
  if (is_section) {
    message = fmt::format("{} is a section; put its settings under [{}]", key.name, key.name);
  } else {
    message = unknown_setting_message(key.name);
  }
  push_problem(walk.state, Severity::Warning, walk.path, walk.at(key.span), key.name,
               std::move(message));
}

// Commits the file's accepted values: they replace what the layers below gave.
void commit(LayerState& state, const fs::path& path, FileValues accepted) {
  // The values are copied into the merged maps first, because the last line moves the whole set
  // away to be kept under its file. Keys this file does not set keep their value and origin from
  // earlier commits.
  for (const auto& [key, value] : accepted) {
    state.values.insert_or_assign(key, value.value);
    state.origins.insert_or_assign(key, ValueOrigin{path, value.line});
  }
  state.values_by_file.insert_or_assign(path, std::move(accepted));
}

}  // namespace

void load_file_layer(LayerState& state, const fs::path& path, FileRole role, size_t depth) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  // Resolving fails for a file that does not exist, among other causes; the path as given then
  // serves for the cycle check, and the read below reports the failure.
  if (error) canonical = path;
  // Compares resolved paths, so a cycle through a link or a "../" spelling is found too. Only
  // files still being walked are on the stack, so two files may both include a third.
  if (std::ranges::find(state.include_stack, canonical) != state.include_stack.end()) {
    push_problem(state, Severity::Error, path, std::nullopt, std::nullopt,
                 "this file includes itself");
    return;
  }
  // Listed before the read, so a missing or unreadable file is in state.files as well; a path met
  // again is not listed twice.
  if (std::ranges::find(state.files, path) == state.files.end()) state.files.push_back(path);

  auto text = read_text_file(path);
  if (!text) {
    // A main file that is absent is a normal case and leaves no problem behind, while a missing
    // include was asked for by name and is reported.
    if (text.error().missing == FileMissing::Yes && role == FileRole::Main) return;
    push_problem(state, Severity::Error, path, std::nullopt, std::nullopt,
                 "can't read it: " + text.error().text);
    state.all_files_read = false;
    return;
  }
  // Set before parsing, so the state holds the main file's text even when it is not valid TOML.
  if (role == FileRole::Main) state.text = *text;

  auto document = toml::parse(*text);
  if (!document) {
    std::string message = document.error().message();
    // Trailing white space, such as a final line break, is cut so that the added words stay on the
    // message's line.
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
      message.pop_back();
    }
    push_problem(state, Severity::Error, path, line_and_column(*text, document.error().span.begin),
                 std::nullopt, message + "; keeping the last good config");
    state.all_files_read = false;
    return;
  }

  // Pushed before the walk, so that an include met in it sees this file, and popped right after; a
  // return added in between would leave the file marked as open.
  state.include_stack.push_back(canonical);
  // The judge collects accepted section values across the whole walk, and the last good values are
  // looked up before this file's commit replaces its entry.
  SectionJudge judge{state, path, *text, last_good_values(state, path), {}};
  const FileWalk walk{state, path, *text, depth};
  for (const toml::Entry& entry : document->root.entries()) {
    const std::string& key = entry.name();
    if (key == "include") {
      read_includes(walk, entry.item);
    } else if (read_entry_list(walk, key, entry.item)) {
      continue;
    } else if (entry.item.is_table_like()) {
      judge.section(entry.key, entry.item);
    } else {
      warn_not_a_setting(walk, entry.key);
    }
  }
  state.include_stack.pop_back();
  commit(state, path, std::move(judge.accepted));
}

}  // namespace marlinth::config
