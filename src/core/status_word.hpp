#pragma once
// The status word a client sets for a pane (the `status` command); absent in
// the request means "clear".

#include <cstdint>

namespace marlinth::core {

enum class StatusWord : uint8_t { Working = 0, Waiting = 1, Done = 2 };

}  // namespace marlinth::core
