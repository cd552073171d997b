#pragma once
// What one connection to the filter receives: the flows, prompts, rule changes, traffic
// snapshots and DNS answers the filter pushes. Each event is decoded on the connection's thread
// (the rule list on the main thread) and handed over on the main thread, in the order the filter
// sent them, to the part of the application that owns that kind of data. An event that does not
// decode, or that arrives once its client is gone or its connection replaced, is dropped.

#include <QPointer>
#include <cstdint>

#include "corvane/shared/dns/DNSActivity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Scheduler.hpp"

#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class XPCClient;

class EventReceiver {
 public:
  // `generation`: the connection's, as the client numbered it; `mainThread` runs the handlers.
  EventReceiver(QPointer<XPCClient> client, std::int64_t generation, SchedulerPtr mainThread);

  // On the connection's thread: one frame that is not a reply.
  void receive(const json::Value& frame) const;

  // The main-thread handling of each event.
  static void flowEvent(XPCClient& client, const FlowEvent& flow);
  static void promptRequest(XPCClient& client, const PromptRequest& request);
  static void rulesChanged(XPCClient& client, const json::Value& rules);
  static void trafficSnapshot(XPCClient& client, const TrafficSnapshot& snapshot);
  static void dnsActivity(XPCClient& client, const DNSActivity& activity);

 private:
  template <class Record>
  void forward(Record record, void (*handler)(XPCClient&, const Record&)) const;

  QPointer<XPCClient> client_;
  std::int64_t generation_;
  SchedulerPtr mainThread_;
};

}  // namespace corvane
