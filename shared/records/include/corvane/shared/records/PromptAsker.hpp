#pragma once
// Whose program a prompt asks for, as the application and corvanectl put it before the user (the
// viewer: the user they run as). The viewer's own programs' prompts come first, then root's, then
// every other user's, each in the order they came: the person at this computer is waiting on the
// answer to what they just did, the system's own programs come next, and another user's backlog
// never buries either. The prompt in front stays in front, as the user may be answering it. A
// request that names no user (a filter that does not say) counts as the viewer's own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

// 0 for the viewer's own (and a request of no known user), 1 for root's, 2 for any other user's.
int promptAskerRank(const PromptRequest& request, std::uint32_t viewer);

// Where `request` goes among `waiting` (the front first) so that the order above holds, never
// before the front one.
std::size_t promptInsertionIndex(const std::vector<PromptRequest>& waiting, const PromptRequest& request,
                                 std::uint32_t viewer);

// The line a prompt shows when its program is not the viewer's own: "Another user's program: bob
// (uid 1001)", "Another user's program: uid 1001" where no name is known; none for the viewer's own
// or a request of no known user. The name is outside data: escape it for a terminal.
std::optional<std::string> promptAskerText(const PromptRequest& request, std::uint32_t viewer);

}  // namespace corvane
