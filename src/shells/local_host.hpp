#pragma once
// Whether the host part of a file URL (a folder a shell reports, a link)
// names this computer.
//
// Local: the empty host (RFC 8089), the loopback name, this machine's node
// name, and short forms of either side (the text before the first "."), all
// compared ignoring ASCII case. So on node "box.example.org" the hosts
// "box", "BOX.EXAMPLE.ORG" and "box.lan" are local, "boxer" is not.

#include <string_view>

namespace marlinth::shells {

bool is_local_host(std::string_view host);

// The rule for a given node name, apart from the system call.
bool is_local_host_on(std::string_view host, std::string_view node_name);

}  // namespace marlinth::shells
