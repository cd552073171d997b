#pragma once
// The ring map's moving state: once a frame its owner hands it the log, the waiting prompts, the
// drawing size and the time; it rebuilds the graph and layout only when those inputs changed, turns
// newly logged connections into short travelling dots, keeps a link per held connection, eases
// nodes towards their places and fades new ones in. Draws nothing; main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "corvane/app/overview/MapGraph.hpp"
#include "corvane/app/overview/MapLayout.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class DesktopEntryIndex;

class MapScene {
 public:
  struct LiveFlow {
    Uuid id;
    std::string appId, hostId;  // the host's own node, or its region's overflow node
    Verdict verdict = Verdict::allow;
    double start = 0, duration = 0;  // start may lie a little after the rebuild (staggered)
  };
  struct PendingLink {
    Uuid id;  // the prompt's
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

  // The ambient ring's limits; the full map's host limit follows its height.
  static constexpr std::size_t ambientApps = 12;
  static constexpr std::size_t ambientHostsPerRegion = 8;
  static constexpr std::size_t fullApps = 14;
  static constexpr double birthSeconds = 0.45;
  static constexpr std::size_t maxLiveFlows = 48;
  // The node id of this computer, in the middle.
  static constexpr const char* computerId = "computer";

  // How long a live flow of a verdict travels.
  static double liveFlowSeconds(Verdict verdict);
  // The full map's hosts per region for a drawing height: a host per 44 points, 8 to 18.
  static std::size_t fullHostsPerRegion(double height);

  MapGraph graph;
  MapLayout layout;
  std::unordered_map<std::string, MapPoint> displayed;
  std::unordered_map<std::string, double> births;
  std::vector<LiveFlow> flows;  // oldest first
  std::vector<PendingLink> pendingLinks;
  int ratePerMinute = 0;
  double lastDeny = -1000, lastAsk = -1000, lastAllow = -1000, lastFlowAt = -1000;
  std::optional<Signature> signature;
  // Counts the rebuilds, so what was drawn of one graph is known not to be of another.
  std::uint64_t revision = 0;
  // The desktop's program entries that name the programs; none: their paths alone.
  const DesktopEntryIndex* programEntries = nullptr;

  // The per-frame entry: rebuilds when the inputs' signature changed, then steps. `events` newest
  // first; `now` in seconds since the reference date.
  void update(std::span<const FlowEvent> events, std::span<const PromptRequest> pending, MapStyle style, bool animate,
              MapSize size, double now);
  void rebuild(std::span<const FlowEvent> events, std::span<const PromptRequest> pending, MapStyle style, bool animate,
               MapSize size, double now);
  // Eases the drawn positions and lets finished live flows go.
  void step(double now);
  // Something still glides or fades in (live flows do not count).
  bool isMoving(double now) const;
  // The centre for computerId, else the node's drawn position.
  std::optional<MapPoint> position(const std::string& id) const;
  double birthProgress(const std::string& id, double now) const;
  bool isPrimed() const { return primed_; }
  std::size_t knownCount() const { return known_.size(); }

  // "No connections yet." or "3 apps talking to 7 servers, 2 connections blocked."
  std::string summary() const;

 private:
  // The host a flow's dot or link runs to: its own node, else its region's overflow node.
  std::optional<std::string> targetHost(const RemoteEndpoint& remote) const;

  std::unordered_set<Uuid> known_;
  bool primed_ = false;
  double lastStep_ = 0;
};

}  // namespace corvane
