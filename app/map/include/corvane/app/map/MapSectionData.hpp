#pragma once
// What the Map section decides without drawing: when its data changed, the footnote and source
// line under the legend, whether and how fast its stage moves, where a zoom preset points and
// which address is this computer's. Pure; main thread.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/geo/GeoCoord.hpp"
#include "corvane/app/geo/GeoIPDatabase.hpp"
#include "corvane/app/geo/HomePlace.hpp"
#include "corvane/app/geo/WorldMapData.hpp"
#include "corvane/app/kit/MapInk.hpp"
#include "corvane/app/traffic/InterfaceSampler.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane::mapsection {

// The destination keys of the waiting prompts' flows.
std::set<std::string> pendingKeys(std::span<const PromptRequest> pending);

// "count|newest id|pending keys,sorted|devices|last scan (seconds since 1970, 0 for none)": a new
// flow changes it even when the log is full.
std::string changeToken(std::span<const FlowEvent> events, const std::set<std::string>& pending, std::size_t devices,
                        std::optional<double> lastScanSince1970);

// "Destinations" for the world stages, "Devices on this network" for the local network.
std::string listTitle(MapViewKind kind);

// "3 placed by continent only. 12 quieter destinations hidden." / "4 more devices not shown.";
// none when nothing is rough or left out.
std::optional<std::string> footnote(MapViewKind kind, const WorldMapData& world, int lanOmitted);

// What the GeoIP side offers the map.
struct GeoState {
  bool active = false;
  std::optional<GeoInstallation> installation;
  bool databaseLoaded = false;
  bool placesByDatabase() const { return active && installation && databaseLoaded; }
};
// Where the places come from; without a database it also says what placed this computer (`placedBy`,
// none when nothing named a country).
std::string sourceLine(MapViewKind kind, const GeoState& geo, std::optional<HomeSource> placedBy);
std::string tierName(GeoTier tier);

// The stage's frame interval: 1/12 s in eco, else 1/30 s; the Mini Earth at least 1/20 s.
double frameInterval(MapAnimationMode mode, bool miniEarth);
// Whether the stage animates: on screen, motion not reduced, and not idle for 30 s in auto.
bool shouldAnimate(bool windowVisible, bool reduceMotion, MapAnimationMode mode, bool motionActive);
// Auto stops moving after 30 s without interaction; the others never do.
inline constexpr double idleSeconds = 30;

struct ZoomTarget {
  double zoom = 1;
  GeoCoord centre;
  bool operator==(const ZoomTarget&) const = default;
};
ZoomTarget zoomTarget(MapZoomPreset preset);

// A switch between the local network and a world stage drops the selection and hover.
bool clearsSelection(MapViewKind from, MapViewKind to);

// This computer's address on the local network: the primary address of the interface the first
// device was seen on, else of the first up ethernet or Wi-Fi interface that has one.
std::optional<std::string> localAddress(const std::optional<std::string>& deviceInterface,
                                        std::span<const InterfaceStat> interfaces);

// Where the tooltip's top-left corner goes for a pointer at (px, py) on a stage of `stage` size:
// right of and below the pointer, else left of or above it, kept 4 points inside the stage.
struct TooltipOrigin {
  double x = 0, y = 0;
  bool operator==(const TooltipOrigin&) const = default;
};
TooltipOrigin tooltipOrigin(double px, double py, double stageWidth, double stageHeight, double width, double height);

// A decisions row's second line: "3 connections, 2 servers" and ", 1 blocked" when any was denied.
std::string decisionLine(std::size_t connections, std::size_t servers, std::int64_t denied);

// The caption's second line under each stage.
std::string_view subtitle(MapViewKind kind);

}  // namespace corvane::mapsection
