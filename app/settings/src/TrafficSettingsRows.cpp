#include "corvane/app/settings/TrafficSettingsRows.hpp"

#include <algorithm>

#include "corvane/app/modules/ModuleManifest.hpp"

namespace corvane {

double logFill(std::size_t count, std::size_t capacity) {
  const double share = static_cast<double>(count) / static_cast<double>(std::max<std::size_t>(capacity, 1));
  return std::min(share, 1.0);
}

std::string logCountText(std::size_t count, std::size_t capacity) {
  return std::to_string(count) + " of " + std::to_string(capacity);
}

std::vector<SettingsGroupSpec> trafficGroups(const TrafficInputs& in) {
  SettingsRowSpec measure;
  measure.control = SettingsControl::toggle;
  measure.action = TrafficActions::measureTraffic;
  measure.label = "Measure traffic volume";
  measure.help =
      "Counts bytes sent and received per app for the Overview and the desktop widget. Data passes through "
      "untouched. Adds some overhead, so it is off by default.";
  measure.on = in.measureTraffic;
  measure.large = true;
  measure.locked = in.lockSettings;

  SettingsRowSpec memory;
  memory.control = SettingsControl::meter;
  memory.label = "Connections in memory";
  memory.help = "Kept on this computer only, cleared when Corvane quits.";
  memory.fill = logFill(in.count, in.capacity);
  memory.value = logCountText(in.count, in.capacity);

  SettingsRowSpec clear;
  clear.control = SettingsControl::buttons;
  clear.label = "Clear the connection log";
  clear.help = "Rules are not touched.";
  clear.buttons = {{TrafficActions::clearLog, "Clear Log", in.count > 0, true}};

  return {{.title = "Traffic", .footer = "", .rows = {std::move(measure)}},
          {.title = "Log", .footer = "", .rows = {std::move(memory), std::move(clear)}}};
}

std::string modulesCounterText(const std::set<std::string>& enabled) {
  std::size_t on = 0;
  std::size_t available = 0;
  for (const ModuleManifest& manifest : ModuleManifest::all()) {
    if (manifest.availability == ModuleManifest::Availability::available) ++available;
    if (enabled.contains(std::string(rawValue(manifest.id)))) ++on;
  }
  return std::to_string(on) + " of " + std::to_string(available) + " on";
}

}  // namespace corvane
