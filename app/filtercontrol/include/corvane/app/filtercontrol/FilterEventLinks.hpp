#pragma once
// Where the filter's flows and traffic snapshots go: the connection log takes every flow, in the
// order the filter sent them; the traffic feed publishes every snapshot, and an empty one when the
// connection drops (a connection replaced on purpose keeps the traffic shown). Each link ends
// with its destination. The shell makes them. Main thread only.

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/traffic/TrafficFeed.hpp"

namespace corvane {

void linkConnectionLog(XPCClient& client, ConnectionLog& log);
void linkTrafficFeed(XPCClient& client, TrafficFeed& feed);

}  // namespace corvane
