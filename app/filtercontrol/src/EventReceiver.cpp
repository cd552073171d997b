#include "corvane/app/filtercontrol/EventReceiver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"

namespace corvane {

namespace {

// Far beyond any prompt's deadline, and within what every scheduler's timers can hold.
constexpr double longestDeadlineWait = 7 * 24 * 3600.0;

}  // namespace

void EventReceiver::flowEvent(XPCClient& client, const FlowEvent& flow) {
  if (ConnectionLog* log = client.connectionLog()) log->append(flow);
  if (QPointer<LinkedModules> modules = client.modules()) modules->observeFlow(flow);
}

void EventReceiver::promptRequest(XPCClient& client, const PromptRequest& request) {
  QPointer<PromptCenter> center = client.promptCenter();
  if (!center) return;
  center->enqueue(request);
  double seconds = request.deadline - client.clock()->now();
  if (!(seconds > 0)) seconds = 0;  // also a deadline that is not a number
  seconds = std::min(seconds, longestDeadlineWait);
  const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
  // Never cancelled: it removes the prompt whether or not it was answered meanwhile.
  client.mainThread()->scheduleAfter(delay, [center, id = request.id] {
    if (center) center->remove(id);
  });
}

void EventReceiver::rulesChanged(XPCClient& client, std::vector<Rule> rules) { client.adoptRules(std::move(rules)); }

void EventReceiver::trafficSnapshot(XPCClient& client, const TrafficSnapshot& snapshot) {
  client.trafficFeed().publish(snapshot);
}

void EventReceiver::dnsActivity(XPCClient& client, const DNSActivity& activity) {
  if (QPointer<LinkedModules> modules = client.modules()) modules->recordDNSActivity(activity);
}

}  // namespace corvane
