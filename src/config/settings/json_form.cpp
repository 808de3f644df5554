// The JSON form of every settings record, compiled here once for every file
// that converts one.
#include "config/settings/json_form.hpp"

#include "config/settings/config_fields.hpp"

namespace marlinth::config {

#define MARLINTH_SETTINGS_JSON_DEFINITION(Type) \
  template nlohmann::json to_json<Type>(const Type& value);
MARLINTH_SETTINGS_RECORDS(MARLINTH_SETTINGS_JSON_DEFINITION)
#undef MARLINTH_SETTINGS_JSON_DEFINITION

}  // namespace marlinth::config
