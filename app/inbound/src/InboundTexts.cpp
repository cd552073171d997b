#include "corvane/app/inbound/InboundTexts.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace corvane {

std::string inboundDetailTitle(std::size_t blocks, std::size_t listeners) {
  std::string title = blocks == 1 ? "1 port blocked" : std::to_string(blocks) + " ports blocked";
  if (listeners >= 1) title += ", " + std::to_string(listeners) + " listener" + (listeners == 1 ? "" : "s");
  return title;
}

std::string inboundDetailSubtitle(std::size_t listeners, std::size_t exposed) {
  if (listeners < 1) return "No listeners seen yet.";
  return std::to_string(exposed) + " accept connections from the network, " + std::to_string(listeners - exposed) +
         " only from this computer.";
}

std::size_t exposedCount(const std::vector<Listener>& listeners) {
  return static_cast<std::size_t>(std::ranges::count_if(listeners, [](const Listener& l) { return !l.isLoopback(); }));
}

std::string listenerCountText(std::size_t count) {
  if (count == 0) return {};
  return count == 1 ? "1 listener" : std::to_string(count) + " listeners";
}

std::string portCountText(std::size_t count) { return count == 1 ? "1 port" : std::to_string(count) + " ports"; }

std::string endpointText(const Listener& listener) { return listener.address + ":" + std::to_string(listener.port); }

std::string protocolTag(TransportProtocol proto) {
  switch (proto) {
    case TransportProtocol::tcp: return "TCP";
    case TransportProtocol::udp: return "UDP";
    case TransportProtocol::other: break;
  }
  return "OTHER";
}

const std::array<InboundBlockChoice, 5>& inboundBlockChoices() {
  static const std::array<InboundBlockChoice, 5> choices = {{
      {InboundBlockDuration::forever, "Forever", std::nullopt},
      {InboundBlockDuration::fifteenMinutes, "15 minutes", 900},
      {InboundBlockDuration::oneHour, "1 hour", 3600},
      {InboundBlockDuration::eightHours, "8 hours", 28800},
      {InboundBlockDuration::oneDay, "24 hours", 86400},
  }};
  return choices;
}

std::optional<Date> blockEnd(InboundBlockDuration duration, Date now) {
  for (const InboundBlockChoice& choice : inboundBlockChoices()) {
    if (choice.duration == duration) return choice.seconds ? std::optional(now + *choice.seconds) : std::nullopt;
  }
  return std::nullopt;
}

Tone listenerTone(bool reachable) { return reachable ? Tone::Primary : Tone::Secondary; }

std::string listenerStatusText(const std::optional<InboundBlockList::Entry>& activeBlock, bool enforcing,
                               bool reachable, Date now) {
  if (!activeBlock) {
    if (!enforcing) return {};
    return reachable ? "accepting" : "local only";
  }
  if (!activeBlock->until) return "blocked";
  // Whole seconds of the wall clock on both sides, as the remaining time counts them.
  using Clock = std::chrono::system_clock;
  const auto at = [](Date date) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(date.unixTime())));
  };
  return "blocked, " + remainingText(at(*activeBlock->until), at(now)) + " left";
}

std::vector<Listener> filterListeners(const std::vector<Listener>& listeners, InboundFilter filter,
                                      const std::function<bool(const Listener&)>& blocked) {
  std::vector<Listener> kept;
  for (const Listener& listener : listeners) {
    const bool keep = filter == InboundFilter::listening   ? true
                      : filter == InboundFilter::reachable ? !listener.isLoopback()
                                                           : blocked(listener);
    if (keep) kept.push_back(listener);
  }
  return kept;
}

}  // namespace corvane
