#pragma once
// The maps' own palette: fixed dark colours that do not follow the appearance, the earth of each
// look, and the Map section's four choices with their stored texts and captions. Every map view
// (the world map, the globe, the Mini Earth, the local-network diagram) draws from it. The colours
// a map's QML draws are kit tones (Tone::MapText, Tone::MapBlue...) whose values the brand palette
// holds; the functions here read the same entries, for the C++ that draws.

#include <QColor>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/records/Verdict.hpp"

namespace corvane {

enum class MapViewKind : std::uint8_t { flat, globe, mini, lan };
enum class MapLook : std::uint8_t { instrument, dots, neon };
enum class MapZoomPreset : std::uint8_t { world, europe, northAmerica };
enum class MapAnimationMode : std::uint8_t { automatic, eco, full };

inline constexpr std::array<MapViewKind, 4> allMapViewKinds{MapViewKind::flat, MapViewKind::globe, MapViewKind::mini,
                                                            MapViewKind::lan};
inline constexpr std::array<MapLook, 3> allMapLooks{MapLook::instrument, MapLook::dots, MapLook::neon};
inline constexpr std::array<MapZoomPreset, 3> allMapZoomPresets{MapZoomPreset::world, MapZoomPreset::europe,
                                                                MapZoomPreset::northAmerica};

// The stored texts ("flat", "instrument", "northAmerica", "auto"), and back: exactly, case
// included; none for any other text.
std::string_view rawValue(MapViewKind kind);
std::string_view rawValue(MapLook look);
std::string_view rawValue(MapZoomPreset preset);
std::string_view rawValue(MapAnimationMode mode);
std::optional<MapViewKind> mapViewKind(std::string_view raw);
std::optional<MapLook> mapLook(std::string_view raw);
std::optional<MapZoomPreset> mapZoomPreset(std::string_view raw);
std::optional<MapAnimationMode> mapAnimationMode(std::string_view raw);

// "Flat map", "Globe", "Mini Earth", "Local network".
std::string_view caption(MapViewKind kind);
// "Instrument", "Dot matrix", "Neon"; the Mini Earth calls them "Relief", "Wire", "Neon".
std::string_view caption(MapLook look, bool miniEarth);
// "World", "Europe", "N. America".
std::string_view caption(MapZoomPreset preset);
// The buttons after "Animation:": "30s", "Eco", and the infinity sign.
std::string_view caption(MapAnimationMode mode);
// The three stages that show the world.
inline bool isWorld(MapViewKind kind) { return kind != MapViewKind::lan; }

namespace MapInk {

QColor background();
QColor surface();
QColor tile();
QColor raised();
QColor highlight();
QColor text();
QColor textSecondary();
QColor textTertiary();
QColor blue();
QColor amber();
QColor red();
QColor neonGreen();
QColor paleBlue();
QColor paleAmber();
// The plates laid over a map: the empty state's box and its outline, the tooltip and its outline.
QColor plateBackground();
QColor plateOutline();
QColor tooltipBackground();
QColor tooltipOutline();
// The neon look's screen: its scan lines, and the vignette from its clear middle to its edge.
QColor scanline();
QColor vignetteClear();
QColor vignetteEdge();
// allow blue, deny red, ask amber: the one mapping every map view uses, as a colour and as the
// kit tone of that colour that a map's view model hands its QML.
QColor verdict(Verdict verdict);
Tone verdictTone(Verdict verdict);

// The earth of a look; a colour left out is not drawn.
struct Terrain {
  QColor ocean;
  std::optional<QColor> land, coast, border, graticule;
  QColor rim;
  std::optional<QColor> home, lake;
  QColor atmosphere;
  double glow = 0;    // the neon glow's size; 0 none
  bool dots = false;  // land as a dot matrix
  bool operator==(const Terrain&) const = default;
};
Terrain terrain(MapLook look);

}  // namespace MapInk
}  // namespace corvane
