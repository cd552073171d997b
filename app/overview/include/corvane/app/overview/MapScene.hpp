#pragma once
// The connection map's scene: the programs of the log on an inner ring, the servers they reach on
// an outer one, the links between them with their counts, and what moves (node positions easing
// to the layout, nodes fading in after their birth, a dot per new connection, the links of held
// connections). The overview's ring map drives it in its ambient style. Pure; main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/app/connections/MapWeights.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

enum class MapStyle : std::uint8_t { full, ambient };

struct MapGraph {
  struct AppNode {
    std::string id;  // the program's key in the log ("signed:..." or "path:...")
    AppIdentity identity;
    // The program's display name, found once per rebuild (the lookup may read the disk).
    std::string name;
    int count = 0;
    int denied = 0;
    bool operator==(const AppNode&) const = default;
  };
  struct HostNode {
    std::string id;  // "host:" + host name, else address
    std::string name;
    int count = 0;
    int denied = 0;
    int asked = 0;
    // How many domains this node stands for beyond its own (0: a single host).
    int collapsedDomains = 0;
    Verdict dominantVerdict() const;
    bool operator==(const HostNode&) const = default;
  };
  struct Edge {
    std::string id;
    std::string appId, hostId;
    int count = 0, denied = 0, asked = 0;
    double lastSeen = 0;  // seconds since the reference date
    // More than half denied, or more than half asked.
    bool isAlert() const { return count - denied < denied || count - asked < asked; }
    bool operator==(const Edge&) const = default;
  };
  struct RegionGroup {
    int domains = 0;
  };
  std::vector<AppNode> apps;
  std::vector<HostNode> hosts;
  std::vector<Edge> edges;
  std::vector<RegionGroup> regions;
};

struct MapLayout {
  MapPoint center;
  double hostRadius = 0, appRadius = 0;
  std::unordered_map<std::string, MapPoint> positions;
};

struct MapSize {
  double width = 0, height = 0;
  bool operator==(const MapSize&) const = default;
};

class MapScene {
 public:
  struct LiveFlow {
    std::string appId, hostId;
    Verdict verdict = Verdict::allow;
    double start = 0, duration = 0;
  };
  struct PendingLink {
    std::string appId, hostId;
  };
  struct Signature {
    std::optional<Uuid> newest;
    std::size_t count = 0;
    MapSize size;
    std::vector<Uuid> pending;
    MapStyle style = MapStyle::ambient;
    bool operator==(const Signature&) const = default;
  };

  // The ambient map's limits: the busiest programs and servers (the rest of each folds away).
  static constexpr std::size_t ambientApps = 12;
  static constexpr std::size_t ambientHosts = 24;
  static constexpr double birthSeconds = 0.45;
  static constexpr double flowSeconds = 1.6;
  // The node id of this computer, in the middle.
  static constexpr const char* computerId = "computer";

  MapGraph graph;
  MapLayout layout;
  std::unordered_map<std::string, MapPoint> displayed;
  std::unordered_map<std::string, double> births;
  std::vector<LiveFlow> flows;
  std::vector<PendingLink> pendingLinks;
  int ratePerMinute = 0;
  double lastDeny = -1000;
  double lastAllow = -1000;
  std::optional<Signature> signature;
  // Counts the rebuilds, so what was drawn of one graph is known not to be of another.
  std::uint64_t revision = 0;

  // `events` newest first; `now` in seconds since the reference date.
  void rebuild(std::span<const FlowEvent> events, std::span<const PromptRequest> pending, MapStyle style, bool animated,
               MapSize size, double now);
  void step(double now);
  bool isMoving(double now) const;
  // The centre for computerId, else the node's displayed position.
  std::optional<MapPoint> position(const std::string& id) const;
  double birthProgress(const std::string& id, double now) const;

  // "No connections yet." or "3 apps talking to 7 servers, 2 connections blocked."
  std::string summary() const;

 private:
  std::optional<double> lastStep_;
  std::optional<Uuid> newestSeen_;
};

std::string mapHostId(const RemoteEndpoint& remote);

}  // namespace corvane
