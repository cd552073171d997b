#include "corvane/app/traffic/GeekPlates.hpp"

#include <algorithm>
#include <cmath>

#include "corvane/app/traffic/ThroughputText.hpp"

namespace corvane {
namespace {

std::string perSecond(double rate) { return throughputRateText(rate) + "/s"; }

long long roundedHalfAway(double value) { return static_cast<long long>(std::round(value)); }

}  // namespace

double throughputScaleTop(bool autoscale, double p) {
  if (!autoscale) return 1000000;
  const double b = p <= 1000 ? 1080 : p * 1.08;
  if (!(b > 0)) return 1;
  const double m = std::pow(10.0, std::floor(std::log10(b)));
  const double c = b / m;
  const double d = c <= 1 ? 1 : c <= 2 ? 2 : c <= 5 ? 5 : 10;
  return m * d;
}

ThroughputChartGeometry throughputChart(const std::vector<ThroughputMonitor::ChartPoint>& points, double top,
                                        double width, double height) {
  ThroughputChartGeometry chart;
  for (int i = 0; i <= 2; ++i) {
    const double value = top * i / 2.0;
    chart.ticks.push_back({height - (value / top) * height, perSecond(value)});
  }
  if (points.empty() || !(top > 0)) return chart;
  const double first = points.front().date.sinceReference;
  const double span = points.back().date.sinceReference - first;
  auto at = [&](const ThroughputMonitor::ChartPoint& point, double rate) {
    const double x = span > 0 ? (point.date.sinceReference - first) / span * width : width;
    const double limited = std::clamp(std::isfinite(rate) ? rate : 0.0, 0.0, top);
    return ChartPointXY{x, height - limited / top * height};
  };
  chart.downLine.reserve(points.size());
  chart.upLine.reserve(points.size());
  for (const auto& point : points) {
    chart.downLine.push_back(at(point, point.down));
    chart.upLine.push_back(at(point, point.up));
  }
  chart.downArea.push_back({chart.downLine.front().x, height});
  chart.downArea.insert(chart.downArea.end(), chart.downLine.begin(), chart.downLine.end());
  chart.downArea.push_back({chart.downLine.back().x, height});
  chart.lastDown = chart.downLine.back();
  chart.lastUp = chart.upLine.back();
  return chart;
}

ThroughputPlateTexts throughputPlateTexts(bool protectionOff, bool fresh, const TrafficSnapshot& snapshot) {
  ThroughputPlateTexts texts;
  texts.downRate = perSecond(snapshot.downBytesPerSecond);
  texts.upRate = perSecond(snapshot.upBytesPerSecond);
  texts.downLegendLabel = "Down " + texts.downRate;
  texts.upLegendLabel = "Up " + texts.upRate;
  texts.chartLabel = "Throughput, last 30 minutes. Down " + texts.downRate + ", up " + texts.upRate + ".";
  if (protectionOff) {
    texts.state = ThroughputPlateState::protectionOff;
    texts.message = "No traffic data while protection is off.";
  } else if (fresh) {
    texts.state = ThroughputPlateState::live;
  } else {
    texts.state = ThroughputPlateState::noData;
    texts.message = "Turn on Measure traffic volume in Settings under Traffic to see live throughput.";
  }
  if (texts.state != ThroughputPlateState::live) texts.subtitle = "last 30 min";
  return texts;
}

std::string interfaceKindLabel(InterfaceKind kind) {
  switch (kind) {
    case InterfaceKind::wifi: return "Wi-Fi";
    case InterfaceKind::ethernet: return "Ethernet";
    case InterfaceKind::vpn: return "VPN";
    case InterfaceKind::loopback: return "Loopback";
    case InterfaceKind::other: return "Other";
  }
  return "Other";
}

std::vector<InterfaceStat> listedInterfaces(const std::vector<InterfaceStat>& interfaces) {
  std::vector<InterfaceStat> listed;
  for (const InterfaceStat& stat : interfaces) {
    if (stat.kind == InterfaceKind::loopback) continue;
    if (stat.kind == InterfaceKind::wifi || stat.downBytesPerSecond + stat.upBytesPerSecond > 0 ||
        (stat.isUp && !stat.addresses.empty())) {
      listed.push_back(stat);
    }
  }
  return listed;
}

std::optional<std::string> interfacesSubtitle(const std::vector<InterfaceStat>& listed) {
  if (listed.empty()) return std::nullopt;
  const auto up = std::count_if(listed.begin(), listed.end(), [](const InterfaceStat& s) { return s.isUp; });
  return std::to_string(listed.size()) + ", " + std::to_string(up) + " up";
}

InterfaceRowTexts interfaceRowTexts(const InterfaceStat& stat) {
  InterfaceRowTexts row;
  row.name = stat.name;
  row.kind = interfaceKindLabel(stat.kind);
  row.nameTone = stat.isUp ? Tone::Primary : Tone::Secondary;
  row.kindTone = stat.isUp ? Tone::Secondary : Tone::Tertiary;
  row.showsRates = stat.isUp;
  row.downRate = perSecond(stat.downBytesPerSecond);
  row.upRate = perSecond(stat.upBytesPerSecond);
  row.accessibleLabel = stat.name + ", " + row.kind + ", " +
                        (stat.isUp ? "up, down " + row.downRate + ", up " + row.upRate : std::string("down"));
  return row;
}

std::vector<KVCellTexts> interfaceDetailCells(const InterfaceStat& stat, const std::string& upSinceText) {
  const auto ipv4 = stat.primaryAddress();
  const auto ipv6 = stat.ipv6Address();
  const std::uint64_t errors = stat.errorsIn + stat.errorsOut;
  return {
      {"IPv4", ipv4.value_or("none"), ipv4 ? Tone::Primary : Tone::Secondary, false},
      {"IPv6", ipv6.value_or("none"), Tone::Secondary, true},
      {"MTU", std::to_string(stat.mtu), Tone::Secondary, false},
      {"Errors / drops", std::to_string(errors) + " / " + std::to_string(stat.drops),
       errors != 0 || stat.drops != 0 ? Tone::Red : Tone::Secondary, false},
      {"Total in", formatByteCount(static_cast<double>(stat.totalIn)), Tone::Accent, false},
      {"Total out", formatByteCount(static_cast<double>(stat.totalOut)), Tone::Secondary, false},
      {"Up since", stat.upSince ? upSinceText : std::string("not up"), Tone::Secondary, false},
  };
}

WiFiWellTexts wifiWellTexts(const WiFiInfo& wifi) {
  WiFiWellTexts well;
  // This desktop never withholds the network's name: a radio without one is not associated.
  well.networkName = wifi.ssid && !wifi.ssid->empty() ? *wifi.ssid : "Wi-Fi";
  well.channelLine = "ch " + std::to_string(wifi.channel);
  if (!wifi.band.empty()) well.channelLine += ", " + wifi.band;
  if (wifi.width > 0) well.channelLine += ", " + std::to_string(wifi.width) + " MHz";
  well.snr = wifi.rssi - wifi.noise;
  well.cells = {
      {"Signal", std::to_string(wifi.rssi) + " dBm", Tone::Primary, false},
      {"Noise", std::to_string(wifi.noise) + " dBm", Tone::Secondary, false},
      {"SNR", std::to_string(well.snr) + " dB", Tone::Primary, false},
      {"Tx rate", std::to_string(roundedHalfAway(wifi.txRate)) + " Mb/s", Tone::Primary, false},
  };
  if (well.snr >= 30) {
    well.meterWord = "Excellent";
    well.litBars = 5;
  } else if (well.snr >= 20) {
    well.meterWord = "Good";
    well.litBars = 4;
  } else if (well.snr >= 12) {
    well.meterWord = "Fair";
    well.litBars = 3;
  } else {
    well.meterWord = "Weak";
    well.litBars = 2;
  }
  well.meterLabel = "Signal " + well.meterWord + ", " + std::to_string(well.snr) + " decibels signal to noise";
  return well;
}

std::vector<ChartPointXY> sparklinePoints(const std::vector<double>& values, double width, double height) {
  std::vector<ChartPointXY> points;
  if (values.size() < 2) return points;
  double scale = *std::max_element(values.begin(), values.end());
  if (!(scale >= 1)) scale = 1;
  const double step = width / static_cast<double>(values.size() - 1);
  points.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double value = std::isfinite(values[i]) ? std::max(values[i], 0.0) : 0.0;
    points.push_back({static_cast<double>(i) * step, height - (value / scale) * height});
  }
  return points;
}

}  // namespace corvane
