#pragma once
// `Config`: the whole settings file as one value.
//
// 24 sections (one TOML table each, `keys` among them), the `include` list
// and eight lists of entries, in the order below, which is also the order of
// the written forms. `include` and the entry lists are left out of the written
// forms while empty; every section is always written. A `Config` is plain
// data: copied freely, owned by whoever loaded it.

#include <expected>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "config/settings/descriptor.hpp"
#include "config/settings/entries.hpp"
#include "config/settings/keys.hpp"
#include "config/settings/platform.hpp"
#include "config/settings/sections_features.hpp"
#include "config/settings/sections_input.hpp"
#include "config/settings/sections_look.hpp"
#include "config/settings/sections_panes.hpp"
#include "toml/value.hpp"

namespace marlinth::config {

struct Config {
  std::vector<std::string> include;
  Appearance appearance;
  Font font;
  Window window;
  Cursor cursor;
  Scrollbar scrollbar;
  Mouse mouse;
  Paste paste;
  Clipboard clipboard;
  Toasts toasts;
  Terminal terminal;
  Blocks blocks;
  Notifications notifications;
  Replay replay;
  Sessions sessions;
  Control control;
  Keyboard keyboard;
  Tabs tabs;
  Git git;
  QuickTerminal quick_terminal;
  Keys keys;
  Editor editor;
  Updates updates;
  Ai ai;
  Syncing sync;
  std::vector<Profile> profiles;
  std::vector<ShellEntry> shells;
  std::vector<AiModel> ai_models;
  std::vector<McpServer> mcp_servers;
  std::vector<Trigger> triggers;
  std::vector<SavedHost> hosts;
  std::vector<Snippet> snippets;
  std::vector<WorkspaceTemplate> workspaces;

  // This build's defaults (Linux).
  static Config defaults();
  // The defaults `platform` would have: only `font.family` and `keys` differ.
  static Config for_platform(Platform platform);

  // Reads the loader's merged settings (config/read/read_entry.hpp) as one
  // document; a failure is only the failure's message, with no place to show.
  [[nodiscard]] static base::Result<Config> from_document(
      const std::map<std::string, toml::Value>& settings);

  static constexpr RecordInfo info{
      "Config",
      UnknownKeys::Skip,
      {.title = "Marlinth configuration", .description = "All settings."}};

  MARLINTH_SETTINGS_READERS(Config);
  static const auto& fields();  // config_fields.hpp
  friend bool operator==(const Config&, const Config&) = default;
};

// Every settings record, as X(Type) for each: the library compiles what is
// made per record (its readers, defaults, written forms and schema node) once
// for all of them, and the headers declare those copies so that no other file
// builds its own.
#define MARLINTH_SETTINGS_RECORDS(X) \
  X(Appearance)                      \
  X(Font)                            \
  X(Window)                          \
  X(Cursor)                          \
  X(Scrollbar)                       \
  X(Mouse)                           \
  X(Paste)                           \
  X(Clipboard)                       \
  X(Toasts)                          \
  X(Terminal)                        \
  X(Blocks)                          \
  X(Notifications)                   \
  X(Replay)                          \
  X(Sessions)                        \
  X(Control)                         \
  X(Keyboard)                        \
  X(Tabs)                            \
  X(Git)                             \
  X(QuickTerminal)                   \
  X(Keys)                            \
  X(Editor)                          \
  X(Updates)                         \
  X(Ai)                              \
  X(Syncing)                         \
  X(Profile)                         \
  X(ShellEntry)                      \
  X(AiModel)                         \
  X(McpServer)                       \
  X(Trigger)                         \
  X(SavedHost)                       \
  X(Snippet)                         \
  X(TemplatePane)                    \
  X(TemplateTab)                     \
  X(WorkspaceTemplate)               \
  X(Config)

#define MARLINTH_SETTINGS_DEFAULTS_DECLARATION(Type) \
  extern template Type defaults_for<Type>(Platform platform);
MARLINTH_SETTINGS_RECORDS(MARLINTH_SETTINGS_DEFAULTS_DECLARATION)
#undef MARLINTH_SETTINGS_DEFAULTS_DECLARATION

// `ai_models`, or the one built-in model when the list is empty.
std::vector<AiModel> ai_models_or_default(const Config& config);

// The model AI features ask: the first of `ai_models_or_default` whose name is
// `ai.model` byte for byte, else the first.
AiModel current_ai_model(const Config& config);

}  // namespace marlinth::config
