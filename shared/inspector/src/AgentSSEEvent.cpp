#include "corvane/shared/inspector/AgentSSEEvent.hpp"

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {

namespace {

constexpr std::string_view defaultName = "message";

struct Pending {
  std::string name;
  std::vector<std::string_view> lines;

  // An event needs data; a name given without data is dropped with the block.
  void dispatch(std::vector<AgentSSEEvent>& into) {
    if (!lines.empty()) {
      AgentSSEEvent event{name.empty() ? std::string(defaultName) : std::move(name), {}};
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) event.data += '\n';
        event.data += lines[i];
      }
      into.push_back(std::move(event));
    }
    name.clear();
    lines.clear();
  }
};

}  // namespace

std::vector<AgentSSEEvent> AgentSSEEvent::parse(std::string_view text) {
  // CR LF, then lone CR, become LF; a stream with no CR (the usual one) is read where it lies.
  std::string normalised;
  std::size_t carriage = text.find('\r');
  const bool plain = carriage == std::string_view::npos;
  if (!plain) {
    normalised.reserve(text.size());
    std::size_t from = 0;
    while (carriage != std::string_view::npos) {
      normalised.append(text.substr(from, carriage - from));
      normalised += '\n';
      from = carriage + (carriage + 1 < text.size() && text[carriage + 1] == '\n' ? 2 : 1);
      carriage = text.find('\r', from);
    }
    normalised.append(text.substr(from));
  }

  std::vector<AgentSSEEvent> events;
  Pending pending;
  const std::string_view all = plain ? text : std::string_view(normalised);
  std::size_t at = 0;
  while (true) {
    const std::size_t end = all.find('\n', at);
    const std::string_view line = all.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.empty()) {
      pending.dispatch(events);
    } else if (line.front() != ':') {
      const std::size_t colon = line.find(':');
      const std::string_view field = line.substr(0, colon);
      std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
      if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (field == "event") {
        pending.name = value;
      } else if (field == "data") {
        pending.lines.push_back(value);
      }
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  pending.dispatch(events);
  return events;
}

std::vector<AgentSSEEvent> AgentSSEEvent::frameEvents(std::string_view frameName,
                                                      std::span<const std::uint8_t> payload) {
  std::string text = utf8Repaired(payload);
  if (text.find("data:") == std::string::npos) {
    return {AgentSSEEvent{frameName.empty() ? std::string(defaultName) : std::string(frameName), std::move(text)}};
  }
  text += "\n\n";
  std::vector<AgentSSEEvent> events = parse(text);
  if (!frameName.empty()) {
    for (AgentSSEEvent& event : events) {
      if (event.name == defaultName) event.name = frameName;
    }
  }
  return events;
}

}  // namespace corvane
