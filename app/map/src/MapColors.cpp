#include "corvane/app/map/MapColors.hpp"

#include "corvane/app/kit/MapInk.hpp"

namespace corvane {

QColor MapColors::background() { return MapInk::background(); }
QColor MapColors::surface() { return MapInk::surface(); }
QColor MapColors::text() { return MapInk::text(); }
QColor MapColors::textSecondary() { return MapInk::textSecondary(); }
QColor MapColors::textTertiary() { return MapInk::textTertiary(); }
QColor MapColors::blue() { return MapInk::blue(); }
QColor MapColors::amber() { return MapInk::amber(); }
QColor MapColors::red() { return MapInk::red(); }
QColor MapColors::plateBackground() { return MapInk::plateBackground(); }
QColor MapColors::plateOutline() { return MapInk::plateOutline(); }
QColor MapColors::tooltipBackground() { return MapInk::tooltipBackground(); }
QColor MapColors::tooltipOutline() { return MapInk::tooltipOutline(); }
QColor MapColors::scanline() { return MapInk::scanline(); }
QColor MapColors::vignetteClear() { return MapInk::vignetteClear(); }
QColor MapColors::vignetteEdge() { return MapInk::vignetteEdge(); }

QColor MapColors::verdict(int verdict) {
  switch (verdict) {
    case static_cast<int>(Verdict::deny): return MapInk::red();
    case static_cast<int>(Verdict::ask): return MapInk::amber();
    default: return MapInk::blue();
  }
}

}  // namespace corvane
