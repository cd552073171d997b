#include "corvane/app/filtercontrol/FilterEventLinks.hpp"

namespace corvane {

void linkConnectionLog(XPCClient& client, ConnectionLog& log) {
  QObject::connect(&client, &XPCClient::flowReceived, &log, [log = &log](const FlowEvent& flow) { log->append(flow); });
}

void linkTrafficFeed(XPCClient& client, TrafficFeed& feed) {
  QObject::connect(&client, &XPCClient::trafficReceived, &feed,
                   [feed = &feed](const TrafficSnapshot& snapshot) { feed->publish(snapshot); });
  QObject::connect(&client, &XPCClient::dropped, &feed, [feed = &feed] {
    if (!(feed->latest() == TrafficSnapshot::empty())) feed->publish(TrafficSnapshot::empty());
  });
}

}  // namespace corvane
