// Feeds arbitrary text to the application's event-stream parser and to its reading of one
// captured event frame. Traps when events have no name, when line ends or a closing blank line
// change the events, or when a frame without "data:" does not stand as exactly one event.

#include <string>
#include <string_view>

#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/AgentSSEEvent.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string withLineFeeds(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using corvane::AgentSSEEvent;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto events = AgentSSEEvent::parse(text);
  const bool valid = corvane::isWellFormedUtf8(text);
  std::size_t dataFields = 0;
  for (std::size_t at = text.find("data"); at != std::string_view::npos; at = text.find("data", at + 1)) ++dataFields;
  require(events.size() <= dataFields);
  for (const AgentSSEEvent& event : events) {
    require(!event.name.empty());
    if (valid) require(corvane::isWellFormedUtf8(std::string_view(event.data)));
  }
  require(AgentSSEEvent::parse(withLineFeeds(text)) == events);
  require(AgentSSEEvent::parse(std::string(text) + "\n\n") == events);

  const std::span<const std::uint8_t> payload(data, size);
  const auto framed = AgentSSEEvent::frameEvents("delta", payload);
  const std::string repaired = corvane::utf8Repaired(payload);
  if (repaired.find("data:") == std::string::npos) {
    require(framed.size() == 1 && framed[0].name == "delta" && framed[0].data == repaired);
  } else {
    for (const AgentSSEEvent& event : framed) {
      require(event.name != "message" && corvane::isWellFormedUtf8(std::string_view(event.data)));
    }
  }
  return 0;
}
