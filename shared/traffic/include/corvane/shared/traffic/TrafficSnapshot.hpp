#pragma once
// One report of the machine's traffic: rates, running totals and the busiest programs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

struct AppTraffic {
  std::string bundleName;
  std::optional<std::string> signingIdentifier;
  std::string path;
  double upBytesPerSecond = 0;
  double downBytesPerSecond = 0;

  // The key a program's bytes are added up under: its signing identifier, else its path.
  const std::string& identity() const { return signingIdentifier ? *signingIdentifier : path; }

  // Rates compare as floating-point numbers, so a NaN rate is never equal.
  bool operator==(const AppTraffic&) const = default;
};

struct TrafficSnapshot {
  Date generatedAt;
  double upBytesPerSecond = 0;
  double downBytesPerSecond = 0;
  std::uint64_t totalUpBytes = 0;
  std::uint64_t totalDownBytes = 0;
  std::vector<AppTraffic> topApps;

  // The snapshot shown before the first report and after the link to the filter is lost.
  static const TrafficSnapshot& empty();

  bool operator==(const TrafficSnapshot&) const = default;
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::AppTraffic> {
  static Value write(const AppTraffic& app, DateForm form);
  static AppTraffic read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::TrafficSnapshot> {
  static Value write(const TrafficSnapshot& snapshot, DateForm form);
  static TrafficSnapshot read(const Reader& reader, DateForm form);
};
