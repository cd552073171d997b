#pragma once
// Where the floating prompt goes on screen and how it grows out of the tray icon, in Qt's
// coordinates (y counts downwards from the top). Pure functions; any thread.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace corvane::prompt {

inline constexpr double panelWidth = 480;
// The panel's top edge sits this far below the top of the screen's available area.
inline constexpr double topGap = 48;
// The square around the tray icon that the panel grows out of.
inline constexpr double anchorSide = 48;

// Centred across the available area, `topGap` below its top, the origin rounded to whole points
// (halves away from zero). Without a screen: at the origin.
QRectF targetFrame(QSizeF content, std::optional<QRectF> available);

// The point the panel grows from: the centre of the widest tray icon along the screen's top edge
// (within 4 points of it, larger than 8 by 8; the first of equally wide ones); else 120 points
// left of the screen's right edge and 12 below its top. None without a screen.
std::optional<QPointF> statusItemAnchor(const std::vector<QRectF>& trayIcons, std::optional<QRectF> screen);

// The window while the panel grows: the final frame joined with the square around the anchor, the
// content's inset in it, and the anchor in the content's unit square (0,0 top left; may lie outside).
struct RevealGeometry {
  QRectF window;
  QPointF contentOffset;
  QPointF anchor;
};
RevealGeometry revealGeometry(QRectF target, QPointF anchor);

// The content's size before the panel shows: the measured height when it is above 10, else the
// last known size when its height is, else 480 by 280.
QSizeF measuredSize(double fittedHeight, QSizeF last);

// A size report worth following: larger than 1 by 1 and more than half a point from `current`.
bool acceptsResize(QSizeF current, QSizeF reported);

}  // namespace corvane::prompt
