#include "corvane/app/kit/ToolbarStyles.hpp"

namespace corvane {

GlowChromeStyle::GlowChromeStyle(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void GlowChromeStyle::setTint(Tone value) {
  tint_ = value;
  recompute();
}
void GlowChromeStyle::setMetrics(Metrics value) {
  metrics_ = value;
  recompute();
}
void GlowChromeStyle::setIsOn(bool value) {
  isOn_ = value;
  recompute();
}
void GlowChromeStyle::setHovering(bool value) {
  hovering_ = value;
  recompute();
}

void GlowChromeStyle::recompute() {
  const AppearanceValues values = appearance();
  const GlowChromeLook look = glowChromeLook(tint_, isOn_, hovering_, values);
  const GlowPadding padding = glowPadding(static_cast<GlowMetrics>(metrics_));
  const QColor divider = glowDividerColor(values);
  if (look == look_ && padding == padding_ && divider == divider_) return;
  look_ = look;
  padding_ = padding;
  divider_ = divider;
  Q_EMIT changed();
}

SearchFieldStyle::SearchFieldStyle(QObject* parent) : AppearanceFollower(parent) { recompute(); }
void SearchFieldStyle::setFocused(bool value) {
  focused_ = value;
  recompute();
}
void SearchFieldStyle::recompute() { update(border_, searchFieldBorder(focused_, appearance())); }

}  // namespace corvane
