#pragma once
// The live reading of the local network: a sweep of the on-link prefixes (so the kernel learns
// its neighbours), then, two seconds later, the kernel's neighbour table and default gateway, and
// the neighbours' reverse-DNS names asked of the gateway, and, back on the main thread, the names
// and services the neighbours announce over Bonjour. Where the filter cannot let the sweep and the
// name queries pass unasked (`probes` says no), neither is sent: the table is read alone. The sweep's and the name
// queries' sends are made holding the application's client group: the kernel's connect record shows the filter that
// group on each of them, and the filter passes exactly these destinations unasked (the discard port of the on-link
// prefixes' hosts, the gateway's port 53). Blocking work runs on a thread of its own; the reading reaches the main
// thread.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "corvane/app/lan/BonjourBrowser.hpp"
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
  // Read on the main thread as the reading ends; held weakly, so a reading never keeps it.
  std::weak_ptr<const BonjourBrowser> bonjour;
  // Whether this reading sends the sweep and the name queries.
  bool probe = true;
  // For liveLANReader: whether a reading starting now may send them, read on the main thread as
  // it starts (into `probe`); none: they are sent.
  std::function<bool()> probes;
};

// Each result's announced host name and its services (sorted), by its address, from the Bonjour
// tables.
void addBonjourNames(LANReading& reading, const std::map<std::string, std::string>& hostnames,
                     const std::map<std::string, std::set<std::string>>& services);

// One reading, blocking, in the calling thread's network namespace.
LANReading readLANNetwork(const LANNetworkReaderSettings& settings);

// The monitor's reader over readLANNetwork: each call reads on a new thread and hands the reading
// to the main thread.
LANReader liveLANReader(LANNetworkReaderSettings settings);

}  // namespace corvane
