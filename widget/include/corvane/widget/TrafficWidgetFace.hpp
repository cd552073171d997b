#pragma once
// What the widget's views show for one entry, decided here so it is tested without a screen: the
// off state or the two rates and, in the medium size, the first three programs with their shares.

#include <string>
#include <vector>

#include "corvane/widget/TrafficProvider.hpp"
#include "corvane/widget/TrafficRateText.hpp"

namespace corvane {

// The two sizes; any other size a host might ask for is drawn as the medium one.
enum class WidgetFamily { small, medium };

struct WidgetRateFace {
  std::string symbol;  // the kit's symbol name: "arrow.down", "arrow.up"
  std::string label;   // "Down", "Up"
  TrafficRateText text;
  bool tinted = false;          // the download's number and icon take the accent colour
  std::string accessibleLabel;  // "Down 1.5 KB/s"

  bool operator==(const WidgetRateFace&) const = default;
};

struct WidgetAppRow {
  std::string id;    // AppTraffic::identity(): the row's key
  std::string name;  // bundleName, on one line
  std::string rate;  // up plus down, "12.0 KB/s"
  double share = 0;  // of the snapshot's total, 0 to 1
  std::string accessibleLabel;

  bool operator==(const WidgetAppRow&) const = default;
};

struct TrafficWidgetFace {
  bool off = true;  // not fresh: the off state, no rates, no programs
  WidgetRateFace down;
  WidgetRateFace up;
  // The first three of topApps in their stored order (the medium size's column).
  std::vector<WidgetAppRow> apps;
  // Fresh with no programs: "No active apps".
  bool noApps = false;

  static constexpr std::size_t shownApps = 3;

  static TrafficWidgetFace of(const TrafficEntry& entry);
  // The program's up plus down over the snapshot's, capped at 1; 0 for a total (or a share) that
  // is 0, negative or not a number. Shares are not normalised across rows.
  static double share(const AppTraffic& app, const TrafficSnapshot& snapshot);

  bool operator==(const TrafficWidgetFace&) const = default;
};

}  // namespace corvane
