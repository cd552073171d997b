#pragma once
// The live reading of the local network: a sweep of the on-link prefixes (so the kernel learns
// its neighbours), then, two seconds later, the kernel's neighbour table and default gateway, and
// the neighbours' reverse-DNS names asked of the gateway. The sweep's and the name queries' sends
// are made holding the application's client group, by which the filter knows them as this
// reader's own. Blocking work runs on a thread of its own; the reading reaches the main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/lan/ReverseDNS.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

struct LANNetworkReaderSettings {
  ClockPtr clock;
  std::shared_ptr<ReverseDNSCache> names;
  // How long the kernel is given to resolve the swept addresses before the table is read.
  std::chrono::milliseconds settle = std::chrono::seconds(2);
  std::size_t sweepLimit = 1024;
  std::string procARP = "/proc/net/arp";
};

// One reading, blocking, in the calling thread's network namespace.
LANReading readLANNetwork(const LANNetworkReaderSettings& settings);

// The monitor's reader over readLANNetwork: each call reads on a new thread and hands the reading
// to the main thread.
LANReader liveLANReader(LANNetworkReaderSettings settings);

}  // namespace corvane
