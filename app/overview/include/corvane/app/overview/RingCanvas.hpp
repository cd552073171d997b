#pragma once
// Drawing the ring map: the guide rings, spokes to the programs, bowed links to the servers (alert
// links on top), travelling dots and live-connection dots while the map moves, the links of held
// connections, the breathing centre and the nodes. The figures (opacities, where a dot sits, how
// fast the centre breathes) are pure functions so they can be checked without a screen; paint()
// is one pass over the scene per frame.

#include <QColor>
#include <QImage>
#include <cstdint>
#include <string>

#include "corvane/app/connections/MapWeights.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/overview/MapScene.hpp"
#include "corvane/app/overview/ProtectionHero.hpp"

class QPainter;

namespace corvane {

namespace ringcanvas {

// Amber while a connection waits for an answer; otherwise by the protection state.
Tone ringTint(ProtectionStatus::Case status, bool pending);
// A point of the quadratic curve from `a` over `control` to `b`, at s in 0…1.
MapPoint curvePoint(MapPoint a, MapPoint control, MapPoint b, double s);
// An ordinary link's opacity: fresher links are stronger, fading to the base over 15 minutes.
double edgeOpacity(const MapGraph::Edge& edge, double birth, double now, const MapWeights& weights);
// Seconds a travelling dot takes over a link of `count` connections (busier is faster, at least 3.5).
double travellerPeriod(int count);
struct FlowDot {
  double along = 0;  // 0…1 of the curve
  double opacity = 0;
  bool operator==(const FlowDot&) const = default;
};
FlowDot liveFlowDot(const MapScene::LiveFlow& flow, double now);
// The centre's breathing period: 5.2 s at rest, quickening to 4 s from 24 connections a minute on.
double breathPeriod(int ratePerMinute);
// A server's dot: its diameter grows with its connections, a little more when mostly not allowed.
double hostDiameter(const MapGraph::HostNode& host);
// The width and opacity a line is stroked with: one a little over a pixel wide (up to 1.3) is drawn
// one pixel wide with the same ink, its opacity raised by the width it gave up (at most 1), as
// the raster engine draws one-pixel lines many times faster; others are kept.
struct LineStroke {
  double width = 1;
  double opacity = 1;
  bool operator==(const LineStroke&) const = default;
};
LineStroke lineStroke(double width, double opacity);

}  // namespace ringcanvas

struct RingColors {
  QColor accent, red, amber, secondary, surface, text;
  bool operator==(const RingColors&) const = default;
};

struct RingFrame {
  const MapScene& scene;
  double now = 0;
  bool moving = false;
  ProtectionStatus::Case status = ProtectionStatus::Case::connecting;
  MapWeights weights;
  RingColors colors;
};

// What stays put between the frames of a settled map (no node moving or being born): the rings,
// spokes and links behind the dots, and the nodes over them, drawn once into two images and then
// copied each frame, so a frame draws only what moves. Kept by whoever paints frame after frame.
struct RingLayers {
  QImage back, front;
  std::uint64_t revision = 0;
  // Links fade over minutes: the layers are redrawn every few seconds of the map's time.
  static constexpr double seconds = 5;
  double second = -1;
  ProtectionStatus::Case status = ProtectionStatus::Case::connecting;
  MapWeights weights;
  RingColors colors;
  // The layers drawn so far.
  int drawn = 0;
};

// One frame. With `layers`, a settled map copies its still parts from them (drawing them first
// when they are not of this scene, size, time or look).
void paintRingFrame(QPainter& painter, const RingFrame& frame, RingLayers* layers = nullptr);

}  // namespace corvane
