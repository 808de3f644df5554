// The four readers of every settings record, each the table walk of
// record_reader.hpp over the record's descriptor table.
#include "config/read/record_reader.hpp"
#include "config/settings/config.hpp"

namespace marlinth::config {

#define MARLINTH_DEFINE_SETTINGS_READERS(Type)                             \
  ReadResult<Type> Type::from_toml(const Node& item) {                     \
    return detail::from_toml<Type>(item);                                  \
  }                                                                        \
  std::optional<std::size_t> Type::match_field(std::string_view key) {     \
    return detail::match_field<Type>(key);                                 \
  }                                                                        \
  ReadResult<Type> Type::read_fields(std::span<const NodeEntry> entries) { \
    return detail::read_fields<Type>(entries);                             \
  }                                                                        \
  ReadResult<Type> Type::read_elements(std::span<const Node> elements) {   \
    return detail::read_elements<Type>(elements);                          \
  }

MARLINTH_DEFINE_SETTINGS_READERS(Appearance)
MARLINTH_DEFINE_SETTINGS_READERS(Font)
MARLINTH_DEFINE_SETTINGS_READERS(Window)
MARLINTH_DEFINE_SETTINGS_READERS(Cursor)
MARLINTH_DEFINE_SETTINGS_READERS(Scrollbar)
MARLINTH_DEFINE_SETTINGS_READERS(Mouse)
MARLINTH_DEFINE_SETTINGS_READERS(Paste)
MARLINTH_DEFINE_SETTINGS_READERS(Clipboard)
MARLINTH_DEFINE_SETTINGS_READERS(Toasts)
MARLINTH_DEFINE_SETTINGS_READERS(Terminal)
MARLINTH_DEFINE_SETTINGS_READERS(Blocks)
MARLINTH_DEFINE_SETTINGS_READERS(Notifications)
MARLINTH_DEFINE_SETTINGS_READERS(Replay)
MARLINTH_DEFINE_SETTINGS_READERS(Sessions)
MARLINTH_DEFINE_SETTINGS_READERS(Control)
MARLINTH_DEFINE_SETTINGS_READERS(Keyboard)
MARLINTH_DEFINE_SETTINGS_READERS(Tabs)
MARLINTH_DEFINE_SETTINGS_READERS(Git)
MARLINTH_DEFINE_SETTINGS_READERS(QuickTerminal)
MARLINTH_DEFINE_SETTINGS_READERS(Keys)
MARLINTH_DEFINE_SETTINGS_READERS(Editor)
MARLINTH_DEFINE_SETTINGS_READERS(Updates)
MARLINTH_DEFINE_SETTINGS_READERS(Ai)
MARLINTH_DEFINE_SETTINGS_READERS(Syncing)
MARLINTH_DEFINE_SETTINGS_READERS(Profile)
MARLINTH_DEFINE_SETTINGS_READERS(ShellEntry)
MARLINTH_DEFINE_SETTINGS_READERS(AiModel)
MARLINTH_DEFINE_SETTINGS_READERS(McpServer)
MARLINTH_DEFINE_SETTINGS_READERS(Trigger)
MARLINTH_DEFINE_SETTINGS_READERS(SavedHost)
MARLINTH_DEFINE_SETTINGS_READERS(Snippet)
MARLINTH_DEFINE_SETTINGS_READERS(TemplatePane)
MARLINTH_DEFINE_SETTINGS_READERS(TemplateTab)
MARLINTH_DEFINE_SETTINGS_READERS(WorkspaceTemplate)
MARLINTH_DEFINE_SETTINGS_READERS(Config)

#undef MARLINTH_DEFINE_SETTINGS_READERS

}  // namespace marlinth::config
