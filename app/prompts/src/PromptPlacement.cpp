#include "corvane/app/prompts/PromptPlacement.hpp"

#include <cmath>

namespace corvane::prompt {

QRectF targetFrame(QSizeF content, std::optional<QRectF> available) {
  if (!available) return QRectF(QPointF(0, 0), content);
  const double x = std::round(available->center().x() - content.width() / 2);
  const double y = std::round(available->top() + topGap);
  return QRectF(QPointF(x, y), content);
}

std::optional<QPointF> statusItemAnchor(const std::vector<QRectF>& trayIcons, std::optional<QRectF> screen) {
  if (!screen) return std::nullopt;
  const double top = screen->top();
  const QRectF* widest = nullptr;
  for (const QRectF& icon : trayIcons) {
    if (icon.width() <= 8 || icon.height() <= 8 || std::abs(icon.top() - top) >= 4) continue;
    if (!widest || icon.width() > widest->width()) widest = &icon;
  }
  if (widest) return widest->center();
  return QPointF(screen->right() - 120, top + 12);
}

RevealGeometry revealGeometry(QRectF target, QPointF anchor) {
  const QRectF square(anchor.x() - anchorSide / 2, anchor.y() - anchorSide / 2, anchorSide, anchorSide);
  const QRectF window = target.united(square);
  const QPointF offset(target.left() - window.left(), target.top() - window.top());
  const QPointF unit(target.width() > 0 ? (anchor.x() - target.left()) / target.width() : 0.5,
                     target.height() > 0 ? (anchor.y() - target.top()) / target.height() : 0.5);
  return {window, offset, unit};
}

QSizeF measuredSize(double fittedHeight, QSizeF last) {
  if (fittedHeight > 10) return QSizeF(panelWidth, fittedHeight);
  if (last.height() > 10) return last;
  return QSizeF(panelWidth, 280);
}

bool acceptsResize(QSizeF current, QSizeF reported) {
  if (reported.width() <= 1 || reported.height() <= 1) return false;
  return std::abs(reported.width() - current.width()) > 0.5 || std::abs(reported.height() - current.height()) > 0.5;
}

}  // namespace corvane::prompt
