#include "corvane/app/kit/VerdictControls.hpp"

#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/VerdictCharts.hpp"

namespace corvane {

QString verdictWord(Verdict verdict, bool simpleWords) {
  if (verdict == Verdict::deny && simpleWords) return QStringLiteral("Block");
  return verdictText(verdict);
}

QString verdictSquareLabel(std::optional<Verdict> verdict) {
  if (!verdict) return QStringLiteral("No decision");
  switch (*verdict) {
    case Verdict::allow: return QStringLiteral("Allowed");
    case Verdict::deny: return QStringLiteral("Denied");
    case Verdict::ask: return QStringLiteral("Asked");
  }
  return QStringLiteral("No decision");
}

QString verdictMarkLabel(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return QStringLiteral("Allowed");
    case Verdict::deny: return QStringLiteral("Blocked");
    case Verdict::ask: return QStringLiteral("Waiting for you");
  }
  return QStringLiteral("Waiting for you");
}

QString chipSwitchTooltip(Verdict verdict) { return QStringLiteral("Change this rule to ") + verdictText(verdict); }

std::optional<Verdict> hoverAfterLeave(std::optional<Verdict> hovered, Verdict left) {
  return hovered == left ? std::nullopt : hovered;
}

ChipLook verdictChipLook(Verdict verdict, const AppearanceValues& appearance) {
  const QColor color = verdictColor(verdict, appearance.dark);
  return {color, withOpacity(color, 0.14)};
}

ChipLook chipFaceLook(Verdict verdict, bool hovered, const AppearanceValues& appearance) {
  if (hovered) {
    const QColor color = verdictColor(verdict, appearance.dark);
    return {color, withOpacity(color, 0.08)};
  }
  return {foregroundColor(ForegroundLevel::tertiary, appearance),
          withOpacity(foregroundColor(ForegroundLevel::primary, appearance), 0.05)};
}

QPolygonF octagonPath(const QRectF& b) {
  const double w = b.width();
  const double h = b.height();
  const double x = b.x();
  const double y = b.y();
  return QPolygonF({{x + 0.3 * w, y},
                    {x + 0.7 * w, y},
                    {x + w, y + 0.3 * h},
                    {x + w, y + 0.7 * h},
                    {x + 0.7 * w, y + h},
                    {x + 0.3 * w, y + h},
                    {x, y + 0.7 * h},
                    {x, y + 0.3 * h},
                    {x + 0.3 * w, y}});
}

}  // namespace corvane
