#pragma once
// The small readers the coding-agent traffic parser shares: lenient reading of provider JSON (a
// member of the wrong kind counts as absent, nothing fails or reports), integers and message texts,
// the two providers' token-usage objects, error classification, and how the HTTP status and the
// Retry-After header finally shape a call's error. Pure functions; any thread may call them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/app/inspector/data/AgentCall.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane::AgentParser {

using json::Value;

// The JSON object `text` holds (top-level fragments allowed); nothing for any other value or a
// text that is not JSON.
std::optional<Value> jsonObject(std::string_view text);

// The member `key` of `object` when `object` is an object holding it (null included); else nullptr.
const Value* member(const Value* object, std::string_view key);
// The member only when it is of that kind; an object list is an array whose every element is an
// object (one element of another kind makes the whole value count as absent).
std::optional<std::string> textMember(const Value* object, std::string_view key);

// What textMember(&object, "type").value_or(fallback) gives for `text` read as a JSON object, told
// without building the object; none when the text cannot be told apart so cheaply (an escape in a
// name or in the type, or no object at all): the caller then reads it whole. A stream of thousands
// of events mostly holds types its reader passes over, so most are never parsed.
std::optional<std::string_view> peekedType(std::string_view text, std::string_view fallback);
const Value* objectMember(const Value* object, std::string_view key);
const Value* objectListMember(const Value* object, std::string_view key);
const Value* listMember(const Value* object, std::string_view key);

// The byte count of UTF-8 text.
inline std::int64_t byteCount(std::string_view text) { return static_cast<std::int64_t>(text.size()); }

// A number's integer value, a fraction cut toward zero; nothing for any other kind.
std::optional<std::int64_t> jsonInteger(const Value* value);
// A count (of tokens): an integer as jsonInteger reads it, nothing for a negative one, which no
// count can be and which would take from the totals it is added to.
std::optional<std::int64_t> jsonCount(const Value* value);
// A string itself; an array of objects gives their "text" strings joined with line feeds; anything
// else the empty text.
std::string contentText(const Value* value);

// Anthropic's usage members, each overwriting its field when present.
void mergeAnthropicUsage(const Value& usage, AgentUsage& into);
// OpenAI's usage: the cached tokens move from the prompt count into cacheRead.
AgentUsage openAIUsage(const Value& usage);

// The class of an error from its HTTP status and the provider's type word; the status decides
// before the type at each level (529, 429, 5xx, 4xx).
std::optional<AgentErrorKind> agentErrorKind(std::optional<std::int64_t> status, std::optional<std::string_view> type);

// The error of a JSON answer's "error" object; statuses below 400 count as absent, and an error
// that names no known kind is dropped.
std::optional<AgentError> bodyError(const Value& body, std::int64_t status);

// From status 400 on, the status decides the kind and is kept, the current error's type and
// message stay, and a numeric Retry-After header gives the retry time. Below 400 the current error
// comes back unchanged.
std::optional<AgentError> httpError(const HTTPResponseRecord& response, std::optional<AgentError> current);

// `text` on one line: its non-empty lines joined with single blanks, trimmed, and cut to `limit`
// user-perceived characters followed by "..." when longer.
std::string snippet(std::string_view text, std::size_t limit);

// The number of user-perceived characters (grapheme clusters) of UTF-8 text.
std::size_t characterCount(std::string_view text);

}  // namespace corvane::AgentParser
