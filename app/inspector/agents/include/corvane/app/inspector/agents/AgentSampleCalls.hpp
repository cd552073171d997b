#pragma once
// A fixed afternoon of coding-agent calls for the screenshots of the Agents tab: a Claude Code
// session with tool results, files, an expected API key, a secret read from a .env file and a
// rate-limited call; a Codex session; and an older Cursor call. Never used for real traffic.

#include <vector>

#include "corvane/app/inspector/data/AgentCall.hpp"

namespace corvane {

std::vector<AgentCall> sampleAgentCalls(Date now);
// A long Codex session of 150 calls over the last hour and a half, its context growing and its
// cache expiring now and then: more calls than the tokens chart draws.
std::vector<AgentCall> sampleLongAgentSession(Date now);

}  // namespace corvane
