// Reads arbitrary bytes as one recorded exchange and its captured event frames: up to the first
// NUL byte a session as the session log holds it, then NUL-separated received event frames, each
// its event name, a line break and its payload. Traps when a call is found for a request the
// endpoint check does not route, when a call counts a negative number of tokens, or when parsing
// the same session twice gives two calls.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/data/AgentParser.hpp"
#include "corvane/platform/Json.hpp"

namespace {

using namespace corvane;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::vector<StreamFrame> framesOf(std::string_view text) {
  std::vector<StreamFrame> frames;
  std::int64_t index = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\0'), text.size());
    const std::string_view piece = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t lineBreak = std::min(piece.find('\n'), piece.size());
    StreamFrame frame;
    frame.index = index++;
    frame.direction = FrameDirection::received;
    frame.kind = FrameKind::sseEvent(std::string(piece.substr(0, lineBreak)));
    const std::string_view payload = piece.substr(std::min(lineBreak + 1, piece.size()));
    frame.payload.assign(payload.begin(), payload.end());
    frame.size = static_cast<std::int64_t>(frame.payload.size());
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(input.find('\0'), input.size());
  const auto value = json::parse(input.substr(0, split));
  if (!value) return 0;
  const auto session = json::from<InspectorSession>(*value);
  if (!session) return 0;
  const std::vector<StreamFrame> frames = framesOf(input.substr(std::min(split + 1, input.size())));

  const std::optional<AgentCall> call = AgentParser::agentCall(*session, frames);
  require(call == AgentParser::agentCall(*session, frames));
  if (!call) return 0;
  require(session->request.has_value());
  const auto route = AgentParser::agentEndpoint(call->host, session->request->method, session->request->path);
  require(route && route->provider == call->provider && route->endpoint == call->endpoint);
  const AgentUsage& usage = call->response.usage;
  require(usage.input >= 0 && usage.output >= 0 && usage.cacheRead >= 0 && usage.cacheWrite >= 0);
  return 0;
}
