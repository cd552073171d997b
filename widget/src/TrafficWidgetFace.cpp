#include "corvane/widget/TrafficWidgetFace.hpp"

#include <algorithm>
#include <cmath>

namespace corvane {
namespace {

WidgetRateFace rate(std::string symbol, std::string label, double bytesPerSecond, bool tinted) {
  WidgetRateFace face{std::move(symbol), std::move(label), TrafficRateText::of(bytesPerSecond), tinted, {}};
  face.accessibleLabel = face.label + " " + face.text.joined();
  return face;
}

}  // namespace

double TrafficWidgetFace::share(const AppTraffic& app, const TrafficSnapshot& snapshot) {
  const double total = snapshot.upBytesPerSecond + snapshot.downBytesPerSecond;
  if (!(total > 0)) return 0;
  const double share = (app.upBytesPerSecond + app.downBytesPerSecond) / total;
  if (std::isnan(share) || share < 0) return 0;
  return std::min(share, 1.0);
}

TrafficWidgetFace TrafficWidgetFace::of(const TrafficEntry& entry) {
  TrafficWidgetFace face;
  const TrafficSnapshot& snapshot = entry.snapshot;
  face.off = !entry.fresh;
  face.down = rate("arrow.down", "Down", snapshot.downBytesPerSecond, true);
  face.up = rate("arrow.up", "Up", snapshot.upBytesPerSecond, false);
  if (face.off) return face;
  const std::size_t count = std::min(snapshot.topApps.size(), shownApps);
  for (std::size_t i = 0; i < count; ++i) {
    const AppTraffic& app = snapshot.topApps[i];
    WidgetAppRow row;
    row.id = app.identity();
    row.name = app.bundleName;
    row.rate = TrafficRateText::of(app.upBytesPerSecond + app.downBytesPerSecond).joined();
    row.share = share(app, snapshot);
    row.accessibleLabel = row.name + ", " + row.rate;
    face.apps.push_back(std::move(row));
  }
  face.noApps = face.apps.empty();
  return face;
}

}  // namespace corvane
