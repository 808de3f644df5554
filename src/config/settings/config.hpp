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
  // document; on failure only the failure's message.
  static std::expected<Config, std::string> from_document(
      const std::map<std::string, toml::Value>& settings);

  static constexpr RecordInfo info{"Config", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Config);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("include", &Config::include).omitted_when_empty(),
        field("appearance", &Config::appearance),
        field("font", &Config::font),
        field("window", &Config::window),
        field("cursor", &Config::cursor),
        field("scrollbar", &Config::scrollbar),
        field("mouse", &Config::mouse),
        field("paste", &Config::paste),
        field("clipboard", &Config::clipboard),
        field("toasts", &Config::toasts),
        field("terminal", &Config::terminal),
        field("blocks", &Config::blocks),
        field("notifications", &Config::notifications),
        field("replay", &Config::replay),
        field("sessions", &Config::sessions),
        field("control", &Config::control),
        field("keyboard", &Config::keyboard),
        field("tabs", &Config::tabs),
        field("git", &Config::git),
        field("quick_terminal", &Config::quick_terminal),
        field("keys", &Config::keys),
        field("editor", &Config::editor),
        field("updates", &Config::updates),
        field("ai", &Config::ai),
        field("sync", &Config::sync),
        field("profiles", &Config::profiles).omitted_when_empty(),
        field("shells", &Config::shells).omitted_when_empty(),
        field("ai_models", &Config::ai_models).omitted_when_empty(),
        field("mcp_servers", &Config::mcp_servers).omitted_when_empty(),
        field("triggers", &Config::triggers).omitted_when_empty(),
        field("hosts", &Config::hosts).omitted_when_empty(),
        field("snippets", &Config::snippets).omitted_when_empty(),
        field("workspaces", &Config::workspaces).omitted_when_empty(),
    };
    return table;
  }
  friend bool operator==(const Config&, const Config&) = default;
};

// `ai_models`, or the one built-in model when the list is empty.
std::vector<AiModel> ai_models_or_default(const Config& config);

// The model AI features ask: the first of `ai_models_or_default` whose name is
// `ai.model` byte for byte, else the first.
AiModel current_ai_model(const Config& config);

}  // namespace marlinth::config
