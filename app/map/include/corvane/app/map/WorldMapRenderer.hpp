#pragma once
// Drawing the world stage: the earth of the chosen look (ocean, land or its dot matrix, coasts,
// borders, graticule, this computer's country, the globe's rim and glow), drawn once per size,
// zoom, centre and look into an image kept between frames, and over it each frame the arcs from
// this computer to the destinations, the dots travelling on them while the stage moves, and the
// destinations' nodes with the selection and hover rings and the labels beside them. `MapMotion`
// moves the camera towards the targets the section sets and turns the globe. Main thread, or
// whichever thread paints.

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/geo/HomePlace.hpp"
#include "corvane/app/geo/WorldFile.hpp"
#include "corvane/app/geo/WorldMapData.hpp"
#include "corvane/app/kit/MapInk.hpp"
#include "corvane/app/map/MapLabel.hpp"
#include "corvane/app/map/WorldProjection.hpp"

class QPainter;

namespace corvane {

// The static world the stage draws: the world file and this computer's place. The placeholder
// (no world file) draws ocean and graticule only.
struct WorldAssets {
  std::shared_ptr<const WorldFile> world;
  std::optional<HomePlace> home;
  bool loaded() const { return world != nullptr; }
};

class MapMotion {
 public:
  double zoomTarget = 1;
  GeoCoord centerTarget;

  // The camera's zoom and centre now (the globe's turn not included).
  double zoom() const { return zoom_; }
  GeoCoord centre() const { return centre_; }
  // Degrees of longitude the globe has turned.
  double spin() const { return spin_; }
  // Seconds of stage time, for the travelling dots.
  double time() const { return time_; }

  // Advances `seconds`: the camera closes most of its distance to the targets within half a second,
  // and a turning globe turns 6 degrees a second. Whether the camera is still on its way.
  bool step(double seconds, bool turning);
  // Jumps to the targets (reduced motion, the first frame).
  void settle();
  // A drag by (dx, dy) degrees moves the centre and its target together.
  void pan(double dLon, double dLat);
  bool settled() const;
  // The camera for a stage of this size.
  WorldCamera camera(double width, double height, bool globe) const;

 private:
  double zoom_ = 1, spin_ = 0, time_ = 0;
  GeoCoord centre_;
};

struct WorldFrame {
  const WorldAssets& assets;
  const WorldMapData& data;
  WorldCamera camera;
  MapLook look = MapLook::instrument;
  bool moving = false;  // draws the travelling dots
  double time = 0;
  std::optional<std::string> selection, hover;
};

// Labels beside their marks, at most this many unforced ones on the flat map and the globe.
inline constexpr std::size_t worldLabelLimit = 10;

class WorldMapRenderer {
 public:
  void paint(QPainter& painter, const WorldFrame& frame);
  // The earths drawn so far: one per change of size, zoom, centre, look or assets.
  int earthsDrawn() const { return earthsDrawn_; }
  // The labels the last frame drew, in drawing order.
  const std::vector<PlacedLabel>& drawnLabels() const { return drawnLabels_; }
  // The labels of a frame's marks that show: this computer and each destination on this side.
  static std::vector<MapLabel> frameLabels(const WorldFrame& frame);
  // Draws `labels` on a view of `width` by `height`, placed by `maplabels::place` with the widths
  // of their texts in the label fonts; each a box of the map's background with its title over its
  // detail. What it drew, in drawing order.
  static std::vector<PlacedLabel> drawLabels(QPainter& painter, std::span<const MapLabel> labels, std::size_t limit,
                                             double width, double height);
  // The destination whose node is under `point` (within 8 points, the nearest), if any.
  static std::optional<std::string> hitTest(const WorldFrame& frame, StagePoint point);
  // Where an arc from `from` to `to` passes at fraction `s` (the great circle, bowed by `bend` so
  // arcs to one place or nearby places do not lie on each other); none behind the globe.
  static std::optional<StagePoint> arcPoint(const WorldCamera& camera, GeoCoord from, GeoCoord to, double bend,
                                            double s);

 private:
  struct EarthKey {
    WorldCamera camera;
    MapLook look = MapLook::instrument;
    const WorldFile* world = nullptr;
    std::optional<std::string> home;
    qreal ratio = 1;
    bool operator==(const EarthKey&) const = default;
  };
  void drawEarth(const WorldFrame& frame, qreal ratio);

  // A ring of a country as the globe draws it: the cap that holds it (its centre and angular
  // radius, so a ring facing away is skipped before anything is projected) and its outline
  // simplified from coarse to full detail.
  struct RingOutline {
    GeoCoord centre;
    double radius = 0;
    std::array<std::vector<GeoCoord>, 4> levels;
  };
  struct CountryOutline {
    const WorldCountry* country = nullptr;
    std::vector<RingOutline> rings;
  };
  const std::vector<CountryOutline>& outlines(const WorldFile& world);

  QImage earth_;
  std::vector<CountryOutline> outlines_;
  const WorldFile* outlinesOf_ = nullptr;
  std::optional<EarthKey> earthKey_;
  int earthsDrawn_ = 0;
  std::vector<PlacedLabel> drawnLabels_;
};

}  // namespace corvane
