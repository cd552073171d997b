#include "corvane/app/filtercontrol/EventReceiver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/Frame.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"

namespace corvane {

namespace {

// Far beyond any prompt's deadline, and within what every scheduler's timers can hold.
constexpr double longestDeadlineWait = 7 * 24 * 3600.0;

template <class Record>
std::optional<Record> decoded(const json::Value& data) {
  json::Result<Record> record = json::from<Record>(data);
  if (!record) return std::nullopt;
  return std::move(*record);
}

}  // namespace

EventReceiver::EventReceiver(QPointer<XPCClient> client, std::int64_t generation, SchedulerPtr mainThread)
    : client_(std::move(client)), generation_(generation), mainThread_(std::move(mainThread)) {}

template <class Record>
void EventReceiver::forward(Record record, void (*handler)(XPCClient&, const Record&)) const {
  mainThread_->post([client = client_, generation = generation_, handler, record = std::move(record)] {
    // The events of a replaced connection no longer belong to anyone.
    if (!client || client->generation() != generation) return;
    handler(*client, record);
  });
}

void EventReceiver::receive(const json::Value& body) const {
  json::Result<Frame> frame = json::from<Frame>(body);
  if (!frame) return;
  json::Result<const AppEventSchema*> event = checkAppEvent(*frame);
  if (!event) return;
  const Frame::Event* pushed = frame->as<Frame::Event>();
  if (pushed == nullptr || pushed->args.size() != 1) return;
  const json::Value& data = pushed->args.front();
  switch ((*event)->event) {
    case AppEvent::flowEvent:
      if (auto flow = decoded<FlowEvent>(data)) forward(std::move(*flow), &EventReceiver::flowEvent);
      return;
    case AppEvent::promptRequest:
      if (auto request = decoded<PromptRequest>(data)) forward(std::move(*request), &EventReceiver::promptRequest);
      return;
    case AppEvent::rulesChanged:
      // Decoded on the main thread.
      forward(json::Value(data), &EventReceiver::rulesChanged);
      return;
    case AppEvent::trafficSnapshot:
      if (auto snapshot = decoded<TrafficSnapshot>(data)) {
        forward(std::move(*snapshot), &EventReceiver::trafficSnapshot);
      }
      return;
    case AppEvent::dnsActivity:
      if (auto activity = decoded<DNSActivity>(data)) forward(std::move(*activity), &EventReceiver::dnsActivity);
      return;
  }
}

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

void EventReceiver::rulesChanged(XPCClient& client, const json::Value& rules) {
  json::Result<std::vector<Rule>> list = json::listFrom<Rule>(rules);
  if (!list) return;
  client.adoptRules(std::move(*list));
}

void EventReceiver::trafficSnapshot(XPCClient& client, const TrafficSnapshot& snapshot) {
  client.trafficFeed().publish(snapshot);
}

void EventReceiver::dnsActivity(XPCClient& client, const DNSActivity& activity) {
  if (QPointer<LinkedModules> modules = client.modules()) modules->recordDNSActivity(activity);
}

}  // namespace corvane
