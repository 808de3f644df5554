// The four readers of every settings record, each the table walk of
// record_reader.hpp over the record's descriptor table.
#include "config/read/record_reader.hpp"
#include "config/settings/config.hpp"
#include "config/settings/config_fields.hpp"

namespace marlinth::config {

// Each member only forwards to the template of the same name. The `detail::` qualifier is needed:
// inside the member, the plain name would find the member itself. Control also comes back this
// way, as `detail::from_toml` calls `R::read_fields` or `R::read_elements` once it knows the
// item's form.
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

// Defines the four members for each record the list macro names.
MARLINTH_SETTINGS_RECORDS(MARLINTH_DEFINE_SETTINGS_READERS)

#undef MARLINTH_DEFINE_SETTINGS_READERS

}  // namespace marlinth::config
