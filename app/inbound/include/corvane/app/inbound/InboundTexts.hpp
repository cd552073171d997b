#pragma once
// What the inbound firewall's views say, worked out without Qt: the module page's two lines, the
// section's counts and headings, each socket's status and the durations a block can take. Pure.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/Listener.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"

namespace corvane {

// "0 ports blocked", "1 port blocked, 3 listeners": the listener part only once some are known.
std::string inboundDetailTitle(std::size_t blocks, std::size_t listeners);
// "No listeners seen yet." or "2 accept connections from the network, 1 only from this computer."
std::string inboundDetailSubtitle(std::size_t listeners, std::size_t exposed);
// The listeners that accept connections from the network (not on loopback).
std::size_t exposedCount(const std::vector<Listener>& listeners);

// "" for none, "1 listener", "3 listeners".
std::string listenerCountText(std::size_t count);
// "1 port", "3 ports".
std::string portCountText(std::size_t count);
// "address:port", an IPv6 address without brackets.
std::string endpointText(const Listener& listener);
// "TCP", "UDP" or "OTHER".
std::string protocolTag(TransportProtocol proto);

// How long a block from the Block menu holds, in the menu's order.
enum class InboundBlockDuration { forever, fifteenMinutes, oneHour, eightHours, oneDay };
struct InboundBlockChoice {
  InboundBlockDuration duration;
  std::string_view label;
  // None: for ever.
  std::optional<double> seconds;
};
const std::array<InboundBlockChoice, 5>& inboundBlockChoices();
// The end of a block chosen at `now`; none for ever.
std::optional<Date> blockEnd(InboundBlockDuration duration, Date now);

// A socket's status: "accepting" or "local only" while the module enforces, nothing while it is
// off; "blocked", or "blocked, 15m left" for a block with an end.
std::string listenerStatusText(const std::optional<InboundBlockList::Entry>& activeBlock, bool enforcing,
                               bool reachable, Date now);
// A socket's dot and scope: in the text's tone when it is reachable from the network, quieter when
// only this computer can reach it.
Tone listenerTone(bool reachable);

// The listeners the filter keeps: every one, the reachable ones, or those with an active block.
std::vector<Listener> filterListeners(const std::vector<Listener>& listeners, InboundFilter filter,
                                      const std::function<bool(const Listener&)>& blocked);

}  // namespace corvane
