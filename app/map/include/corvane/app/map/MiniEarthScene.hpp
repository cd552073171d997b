#pragma once
// The Mini Earth's scene, apart from drawing it: the globe's turn and tilt (idle rotation, easing
// toward a chosen destination, dragging), the camera, the destination layer (the arcs from this
// computer, drawn as a thin core and a wide halo tube, the marks standing on the relief, the ring
// around home), which marks face the camera and where they land on screen (for hover, clicks and
// labels), and the numbers the shaders receive each frame: the look's palette, the clock, and
// each arc's colour, phase, kind and emphasis. Pure values on a clock the caller hands in, so the
// stage drives it from its timer and tests from a manual one.

#include <QColor>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/geo/GeoCoord.hpp"
#include "corvane/app/geo/WorldMapData.hpp"
#include "corvane/app/kit/MapInk.hpp"
#include "corvane/app/map/MapLabel.hpp"
#include "corvane/app/map/MiniEarthMesh.hpp"

namespace corvane {

namespace miniearth {

constexpr std::size_t maxDestinations = 40;
constexpr int arcSegments = 48;
constexpr int tubeSides = 5;
constexpr float coreRadius = 0.0045F, haloRadius = 0.014F;
constexpr float destinationHeight = 0.11F, homeHeight = 0.2F;
constexpr double hitRadius = 18;        // points around a mark's tip that hover or click it
constexpr double clickSlop = 4;         // pointer travel of a press that still counts as a click
constexpr std::size_t labelLimit = 10;  // labels beside the forced ones
constexpr double fieldOfView = 30;      // degrees, vertical

// The nine colours of a look: the planet's palette (0 to 7; 0 also the core sphere, 4 also the
// base rings), and the glow (8).
std::array<QColor, 9> palette(MapLook look);
QColor background(MapLook look);
// The sRGB transfer function undone, alpha 1.
Vec4f linear(const QColor& colour);
// The shortest rotation taking +Y onto `direction` (a unit vector), as (x, y, z, w); a half turn
// about X for -Y.
Vec4f upRotation(Vec3f direction);

struct Tube {
  std::vector<Vec3f> positions;
  std::vector<std::array<float, 2>> coords;  // along (0 at home, 1 at the destination), around
  std::vector<std::uint32_t> indices;        // triangles
};
// A tube of `sides` around the polyline `points` (at least two).
Tube tube(const std::vector<Vec3f>& points, int sides, float radius);

}  // namespace miniearth

struct MiniEarthTrail {
  std::string id;
  std::vector<Vec3f> arc;  // 49 points, home first, in the globe's own frame
  Vec4f colour{};          // the verdict's colour, linear
  float phase = 0;         // 0.37 per destination, in list order
  float mode = 0;          // 0 allow, 1 ask, 2 deny
  float emphasis = 1;      // 1, or 0.3 while another destination is focused
  bool operator==(const MiniEarthTrail&) const = default;
};

struct MiniEarthMark {
  std::string id;  // a destination's, or "home"
  Vec3f tip{};     // the top, where the cap sits
  Vec3f normal{};  // the outward direction
  float base = 1;  // the surface radius under it
  float height = 0;
  QColor colour;
  float kind = 0;  // 0 allow, 1 ask, 2 deny
  bool operator==(const MiniEarthMark&) const = default;
};

struct MiniEarthAnchor {
  std::string id;
  double x = 0, y = 0;  // view points, origin top left
  bool operator==(const MiniEarthAnchor&) const = default;
};

struct MiniEarthCamera {
  Vec3f position{0, 0.85F, 5.7F};
  Vec3f target{0, -0.12F, 0};
  double width = 0, height = 0;
};

class MiniEarthScene {
 public:
  static constexpr float initialTilt = 0.5235987F;  // pi / 6, both the turn and the tilt
  static constexpr const char* homeId = "home";

  // The mesh is in place; without 3D graphics the scene is `failed` and builds nothing, but keeps
  // the mesh so that later destination updates still build their layer. Runs a parked update.
  void install(std::shared_ptr<const MiniEarthMesh> mesh, bool graphics);
  const std::shared_ptr<const MiniEarthMesh>& mesh() const { return mesh_; }
  bool installed() const { return installed_; }
  bool failed() const { return failed_; }

  // Rebuilds the destination layer (parked until the mesh is in place).
  void update(const WorldMapData& data, GeoCoord home);
  bool hasPending() const { return pending_.has_value(); }
  const std::vector<MiniEarthTrail>& trails() const { return trails_; }
  const std::vector<MiniEarthMark>& marks() const { return marks_; }
  // Where the ring around home lies; none before the first update.
  std::optional<Vec3f> ringPosition() const { return ring_; }
  // Bumped on every rebuild of the layer, and when the emphasis of the trails or caps changes.
  int layerVersion() const { return layerVersion_; }

  void apply(MapLook look);
  MapLook look() const { return look_; }
  // The planet's palette, linear: empty until the mesh is in place.
  const std::vector<Vec4f>& planetUniforms() const { return planetUniforms_; }
  // The clock the shaders see: seconds since the start, 2 on a still frame, 0 after a look change.
  float shaderTime() const { return shaderTime_; }

  // Hover, else the selection.
  void setFocus(std::optional<std::string> id);
  const std::optional<std::string>& focus() const { return focus_; }
  void setAnimating(bool animate, bool reduceMotion, double now);
  bool autoRotate() const { return autoRotate_; }
  bool reduceMotion() const { return reduceMotion_; }

  // Turns to face home ("home") or the middle of a destination's arc; an unknown id turns nothing.
  void turn(const std::optional<std::string>& id, const WorldMapData& data, GeoCoord home);
  struct Target {
    float yaw = 0, pitch = 0;
  };
  const std::optional<Target>& target() const { return target_; }

  // One frame at `time` seconds since the start; a still frame does not move with the clock.
  void advance(bool still, double time);
  // A drag by (dx, dy) points, y growing downward.
  void drag(double dx, double dy, double now);
  // The press ended.
  void release(double now);
  bool dragging() const { return dragging_; }
  float yaw() const { return yaw_; }
  float pitch() const { return pitch_; }
  float tickAngle() const { return tickAngle_; }
  float ringScale() const { return ringScale_; }
  float ringOpacity() const { return ringOpacity_; }
  float capScale(const std::string& id) const { return focus_ == id ? 1.7F : 1.0F; }

  // A view of that size: a narrow one moves the camera back so that the globe keeps its width.
  void fitCamera(double width, double height);
  const MiniEarthCamera& camera() const { return camera_; }
  // A point in the globe's own frame, turned and tilted into the scene.
  Vec3f toScene(Vec3f p) const;
  // A scene point in view points (top-left origin); none behind the camera.
  std::optional<std::array<double, 2>> project(Vec3f scenePoint) const;

  // The marks that face the camera, in mark order, where they show.
  std::vector<MiniEarthAnchor> anchors() const;
  // The nearest mark within 18 points; the earlier one on a tie.
  std::optional<std::string> markAt(double x, double y) const;
  // The labels of the marks facing the camera: every forced one (home, the focus, the selection),
  // then the busiest others, at most 10 of them.
  std::vector<MapLabel> labels(const std::optional<std::string>& selection, const WorldMapData& data,
                               const std::string& homeName) const;

 private:
  void refreshEmphasis();

  std::shared_ptr<const MiniEarthMesh> mesh_;
  bool installed_ = false, failed_ = false;
  std::optional<std::pair<WorldMapData, GeoCoord>> pending_;
  std::vector<MiniEarthTrail> trails_;
  std::vector<MiniEarthMark> marks_;
  std::optional<Vec3f> ring_;
  int layerVersion_ = 0;
  MapLook look_ = MapLook::neon;
  std::vector<Vec4f> planetUniforms_;
  float shaderTime_ = 0;
  std::optional<std::string> focus_;
  float yaw_ = initialTilt, pitch_ = initialTilt;
  std::optional<Target> target_;
  double lastTouch_ = -std::numeric_limits<double>::infinity();
  double lastFrame_ = 0;
  bool autoRotate_ = true, reduceMotion_ = false, dragging_ = false;
  float tickAngle_ = 0, ringScale_ = 1, ringOpacity_ = 0.8F;
  MiniEarthCamera camera_;
};

}  // namespace corvane
