#pragma once
// What the geek panel's throughput and interfaces plates show, without Qt: their states, texts,
// tones, scale and chart geometry, computed from the throughput and interface monitors.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/traffic/InterfaceSampler.hpp"
#include "corvane/app/traffic/ThroughputMonitor.hpp"

namespace corvane {

// --- Throughput -----------------------------------------------------------------------------

enum class ThroughputPlateState { protectionOff, noData, live };

// The top of the chart's scale: a fixed 1 MB/s without autoscale; else 1, 2 or 5 times a power of
// ten at least 8 % over the peak of the last 30 minutes, never below 2 000 B/s.
double throughputScaleTop(bool autoscale, double rawPeak);

struct ChartPointXY {
  double x = 0;
  double y = 0;
  bool operator==(const ChartPointXY&) const = default;
};

struct ThroughputChartGeometry {
  std::vector<ChartPointXY> downLine;
  std::vector<ChartPointXY> upLine;
  std::vector<ChartPointXY> downArea;  // closed along the bottom edge
  std::optional<ChartPointXY> lastDown, lastUp;
  struct Tick {
    double y = 0;
    std::string label;  // rate text with "/s"
  };
  std::vector<Tick> ticks;  // 0, half, top
};

// The chart in a plot of `width` × `height`: time runs over the points' own span (a single point
// sits at the right edge), rates above `top` are drawn at the top.
ThroughputChartGeometry throughputChart(const std::vector<ThroughputMonitor::ChartPoint>& points, double top,
                                        double width, double height);

struct ThroughputPlateTexts {
  ThroughputPlateState state = ThroughputPlateState::noData;
  std::optional<std::string> subtitle;         // "last 30 min" unless the live legend shows
  std::string message;                         // for the two states without a chart
  std::string downRate, upRate;                // "812 KB/s"
  std::string downLegendLabel, upLegendLabel;  // "Down 812 KB/s"
  std::string chartLabel;                      // the chart block for assistive technologies
  bool operator==(const ThroughputPlateTexts&) const = default;
};

ThroughputPlateTexts throughputPlateTexts(bool protectionOff, bool fresh, const TrafficSnapshot& snapshot);

// --- Interfaces ----------------------------------------------------------------------------

std::string interfaceKindLabel(InterfaceKind kind);

// The rows worth showing: never loopback; Wi-Fi always; others while carrying traffic or up with
// an address. In the monitor's order.
std::vector<InterfaceStat> listedInterfaces(const std::vector<InterfaceStat>& interfaces);
// "3, 2 up"; none when nothing is listed.
std::optional<std::string> interfacesSubtitle(const std::vector<InterfaceStat>& listed);

struct InterfaceRowTexts {
  std::string name;
  Tone nameTone = Tone::Primary;
  std::string kind;
  Tone kindTone = Tone::Secondary;
  bool showsRates = false;  // when up; else the word "down"
  std::string downRate, upRate;
  std::string accessibleLabel;
};
InterfaceRowTexts interfaceRowTexts(const InterfaceStat& stat);

struct KVCellTexts {
  std::string label;
  std::string value;
  Tone tone = Tone::Secondary;
  bool elideMiddle = false;
  bool operator==(const KVCellTexts&) const = default;
};
// The two lines of the detail: IPv4, IPv6, MTU, errors / drops; total in, total out, up since.
// `upSinceText` is the short time of day of upSince in the user's locale.
std::vector<KVCellTexts> interfaceDetailCells(const InterfaceStat& stat, const std::string& upSinceText);

struct WiFiWellTexts {
  std::string networkName;
  std::string channelLine;
  std::vector<KVCellTexts> cells;  // signal, noise, SNR, Tx rate
  int snr = 0;
  std::string meterWord;
  int litBars = 0;
  std::string meterLabel;
};
WiFiWellTexts wifiWellTexts(const WiFiInfo& wifi);

// The sparkline's points in a box of `width` × `height` (top is y = 0); empty below two values.
std::vector<ChartPointXY> sparklinePoints(const std::vector<double>& values, double width, double height);

}  // namespace corvane
