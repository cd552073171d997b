#pragma once
// Where the DNS helper's own traffic may go unasked, as the filter reads it of the helper's state
// file (root's, written by the helper running as root): never from the helper's process itself.

#include <filesystem>
#include <set>
#include <string>

namespace corvane {

// The canonical address texts of the DNS helper's destinations on port 53: the servers its last
// applied request set on the network services and, while those are the local resolver alone, the
// watchdog's fallback servers (which it sets when the local one stops answering) and the local
// resolver it probes. None when the file is missing, unreadable, or it or its folder is not root's
// alone (owned by root, written by nobody else).
std::set<std::string> dnsHelperDestinations(const std::filesystem::path& stateFile);

}  // namespace corvane
