#include "corvane/app/kit/PanelPlacement.hpp"

#include <algorithm>

namespace corvane {

QRect placePanel(QSize panel, std::optional<QRect> icon, QRect available, int gap, int margin) {
  const int width = std::min(panel.width(), available.width());
  const int height = std::min(panel.height(), available.height());
  int x = 0;
  int y = 0;
  if (icon && icon->isValid() && !icon->isEmpty()) {
    x = icon->center().x() - width / 2;
    const bool lowerHalf = icon->center().y() > available.center().y();
    y = lowerHalf ? icon->top() - gap - height : icon->bottom() + 1 + gap;
  } else {
    x = available.right() + 1 - margin - width;
    y = available.top() + margin;
  }
  x = std::clamp(x, available.left(), available.right() + 1 - width);
  y = std::clamp(y, available.top(), available.bottom() + 1 - height);
  return QRect(x, y, width, height);
}

}  // namespace corvane
