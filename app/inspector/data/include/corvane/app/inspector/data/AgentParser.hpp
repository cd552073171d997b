#pragma once
// Whether one exchange the Inspector recorded is a coding agent's call to its provider's API and,
// when it is, the call: Anthropic's messages and token counting, and the OpenAI-style chat
// completions and responses spoken by OpenAI or any other host. The request body gives what was
// asked, the response body or its server-sent events what came back, and the status, headers and
// session state the error. Pure: a session recorded anew is simply parsed again, so a call moves
// from sent to streaming to ended as its session does. Any thread may call it.

#include <optional>
#include <span>
#include <string_view>

#include "corvane/app/inspector/data/AgentCall.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/StreamFrame.hpp"

namespace corvane::AgentParser {

// OpenAI's own API host (the CORVANE_AGENT_OPENAI_HOSTS setting replaces it, as for the expected
// keys); any other host speaking its format is a compatible provider.
inline constexpr std::string_view openAIHost = "api.openai.com";

struct AgentRoute {
  AgentProvider provider = AgentProvider::anthropic;
  AgentEndpoint endpoint = AgentEndpoint::messages;
  bool operator==(const AgentRoute&) const = default;
};

// The API operation a request calls: POST only (any letter case), the path compared
// case-sensitively by its end, after an absolute target's scheme and host, the query and trailing
// "/" are taken off.
std::optional<AgentRoute> agentEndpoint(std::string_view host, std::string_view method, std::string_view path);

// The call a session holds; `frames` are the session's own stream frames (empty when it has none),
// which are read instead of the response body. Its `secrets` are left empty for the analysis.
std::optional<AgentCall> agentCall(const InspectorSession& session, std::span<const StreamFrame> frames);

}  // namespace corvane::AgentParser
