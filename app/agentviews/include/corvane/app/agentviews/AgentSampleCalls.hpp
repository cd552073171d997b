#pragma once
// A fixed afternoon of coding-agent calls for the screenshots of the Agents tab: a Claude Code
// session with tool results, files, an expected API key, a secret read from a .env file and a
// rate-limited call; a Codex session; and an older Cursor call. Never used for real traffic.

#include <vector>

#include "corvane/app/inspector/AgentCall.hpp"

namespace corvane {

std::vector<AgentCall> sampleAgentCalls(Date now);

}  // namespace corvane
