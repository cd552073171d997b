#pragma once
// Where the tray panel goes on screen (Qt's coordinates: y counts downwards from the top).
//
// Under the tray icon, horizontally centred on it, `gap` below its bottom edge; when the icon sits
// in the lower half of the available area (a panel at the bottom of the screen), above it
// instead, `gap` over its top edge. Then moved, never resized past the area, so that the whole
// panel lies inside the available area. Without the icon's geometry (none, or empty, as some
// trays give): at the top right of the available area, `margin` from its top and right edges.

#include <QRect>
#include <QSize>
#include <optional>

namespace corvane {

QRect placePanel(QSize panel, std::optional<QRect> icon, QRect available, int gap = 4, int margin = 8);

}  // namespace corvane
