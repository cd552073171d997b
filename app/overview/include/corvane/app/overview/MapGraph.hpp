#pragma once
// The connection graph behind the ring map: the programs of the log, the servers they reach grouped
// by world region (the busiest of a region kept, the rest folded into one overflow node) and the
// links between them, each with its counts. A plain value built from its arguments; any thread.

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "corvane/app/geo/GeoRegion.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

struct MapGraph {
  struct AppNode {
    std::string id;        // the program's key in the log ("signed:..." or "path:...")
    AppIdentity identity;  // of the first flow, in input order, that made the node
    // The program's display name, which the scene finds once per rebuild (it may read the disk).
    std::string name;
    int count = 0, denied = 0, asked = 0;
    double lastSeen = 0;  // seconds since the reference date
    bool operator==(const AppNode&) const = default;
  };
  struct HostNode {
    std::string id;      // hostID(region, domain), or the region's overflowHostID
    std::string domain;  // empty for an overflow node
    GeoRegion region = GeoRegion::unknown;
    // Flows to this host from every program, also those the program limit left out.
    int count = 0, denied = 0, asked = 0;
    double lastSeen = 0;
    // The host names as written (or addresses, for flows without a name) seen under the domain.
    std::set<std::string> hosts;
    // 0 for a normal node; for an overflow node, the hosts folded into it.
    int collapsedDomains = 0;
    Verdict dominantVerdict() const;
    bool operator==(const HostNode&) const = default;
  };
  struct Edge {
    std::string id;  // appId + "->" + hostId
    std::string appId, hostId;
    int count = 0, denied = 0, asked = 0;
    double lastSeen = 0;
    Verdict lastVerdict = Verdict::allow;  // of the flow that set lastSeen
    // More than half denied, or more than half asked.
    bool isAlert() const { return count - denied < denied || count - asked < asked; }
    bool operator==(const Edge&) const = default;
  };
  struct RegionGroup {
    GeoRegion region = GeoRegion::unknown;
    std::vector<std::string> hostIds;  // as in `hosts`, the overflow node last
    // Over every host of the region that a kept program reaches, before the per-region limit.
    int count = 0;
    int domains = 0;
    bool operator==(const RegionGroup&) const = default;
  };

  std::vector<AppNode> apps;         // by id
  std::vector<HostNode> hosts;       // region after region
  std::vector<Edge> edges;           // by id
  std::vector<RegionGroup> regions;  // in region order, those with kept hosts
  int omittedApps = 0;
  int totalFlows = 0;
  bool operator==(const MapGraph&) const = default;

  // `events` newest first, as the connection log keeps them. `pinnedHosts` survive the per-region
  // limit (the hosts of waiting prompts).
  static MapGraph build(std::span<const FlowEvent> events, std::size_t maxApps, std::size_t maxHostsPerRegion,
                        const std::unordered_set<std::string>& pinnedHosts = {});

  // "europe|example.com", and "europe|+" for the region's folded hosts.
  static std::string hostID(GeoRegion region, const std::string& domain);
  static std::string overflowHostID(GeoRegion region);
  // The host id of a flow's remote end.
  static std::string hostID(const RemoteEndpoint& remote);
  // The region's overflow id for a flow's remote end.
  static std::string overflowHostID(const RemoteEndpoint& remote);
};

}  // namespace corvane
