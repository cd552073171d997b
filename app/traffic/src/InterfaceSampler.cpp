#include "corvane/app/traffic/InterfaceSampler.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace corvane {
namespace {

double rate(std::uint64_t now, std::uint64_t before, double seconds) {
  if (now < before) return 0;
  return static_cast<double>(now - before) / seconds;
}

std::uint64_t grown(double value) { return value >= 0 ? static_cast<std::uint64_t>(value) : 0; }

}  // namespace

std::optional<std::string> InterfaceStat::primaryAddress() const {
  for (const std::string& address : addresses) {
    if (address.find(':') == std::string::npos) return address;
  }
  return std::nullopt;
}

std::optional<std::string> InterfaceStat::ipv6Address() const {
  for (const std::string& address : addresses) {
    if (address.find(':') != std::string::npos) return address;
  }
  return std::nullopt;
}

void InterfaceSampler::sample(const std::vector<InterfaceReading>& readings, Date now) {
  std::map<std::string, Previous> next;
  std::vector<InterfaceStat> rows;
  rows.reserve(readings.size());
  for (const InterfaceReading& reading : readings) {
    InterfaceStat row;
    if (const auto before = previous_.find(reading.name); before != previous_.end()) {
      const double dt = now - before->second.date;
      if (dt > 0 && dt <= longestGap) {
        row.downBytesPerSecond = rate(reading.bytesIn, before->second.reading.bytesIn, dt);
        row.upBytesPerSecond = rate(reading.bytesOut, before->second.reading.bytesOut, dt);
      }
    }
    row.name = reading.name;
    row.kind = reading.kind;
    row.isUp = reading.isUp;
    row.mtu = reading.mtu;
    row.addresses = reading.addresses;
    row.wifi = reading.wifi;
    row.totalIn = reading.bytesIn;
    row.totalOut = reading.bytesOut;
    row.errorsIn = reading.errorsIn;
    row.errorsOut = reading.errorsOut;
    row.drops = reading.drops;
    next.insert_or_assign(reading.name, Previous{reading, now});
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const InterfaceStat& a, const InterfaceStat& b) {
    if (a.isActive() != b.isActive()) return a.isActive();
    const double busyA = a.downBytesPerSecond + a.upBytesPerSecond;
    const double busyB = b.downBytesPerSecond + b.upBytesPerSecond;
    if (busyA != busyB) return busyA > busyB;
    return a.name < b.name;
  });
  previous_ = std::move(next);
  for (InterfaceStat& row : rows) {
    if (row.isUp) {
      const auto since = upSince_.try_emplace(row.name, now).first->second;
      row.upSince = since;
    } else {
      upSince_.erase(row.name);
    }
  }
  interfaces_ = std::move(rows);
  std::set<std::string> names;
  for (const InterfaceStat& row : interfaces_) {
    std::vector<double>& values = history_[row.name];
    values.push_back(row.downBytesPerSecond + row.upBytesPerSecond);
    if (values.size() > historyLength) values.erase(values.begin(), values.end() - historyLength);
    names.insert(row.name);
  }
  std::erase_if(history_, [&](const auto& entry) { return !names.contains(entry.first); });
  std::erase_if(upSince_, [&](const auto& entry) { return !names.contains(entry.first); });
}

std::vector<InterfaceReading> demoInterfaceReadings(Date now, Date firstReading) {
  const double t = now.sinceReference;
  const double s = (now - firstReading) + 8040;
  InterfaceReading wifi;
  wifi.name = "wlp2s0";
  wifi.kind = InterfaceKind::wifi;
  wifi.isUp = true;
  wifi.mtu = 1500;
  wifi.addresses = {"192.168.1.42", "fe80::14d2:3c1a:9f2e:1a7b"};
  wifi.bytesIn = grown(540000 * (1 - std::cos(t / 6)) + 720000 * s);
  wifi.bytesOut = grown(180000 * (1 - std::cos(t / 6 + 1)) + 190000 * s);
  wifi.wifi = WiFiInfo{"Studio", static_cast<int>(std::round(std::sin(t / 11) * 7 - 55)), -92, 866.0, 44, "5 GHz", 80};

  InterfaceReading vpn;
  vpn.name = "wg0";
  vpn.kind = InterfaceKind::vpn;
  vpn.isUp = true;
  vpn.mtu = 1420;
  vpn.addresses = {"10.2.0.6", "fd7a:115c:a1e0::6"};
  vpn.bytesIn = grown(240000 * (1 - std::cos(t / 6 + 2)) + 250000 * s);
  vpn.bytesOut = grown(90000 * (1 - std::cos(t / 6 + 3)) + 80000 * s);

  InterfaceReading loopback;
  loopback.name = "lo";
  loopback.kind = InterfaceKind::loopback;
  loopback.isUp = true;
  loopback.mtu = 65536;
  loopback.addresses = {"127.0.0.1", "::1"};
  loopback.bytesIn = grown(12000 * (1 - std::cos(t / 6)) + 12000 * s);
  loopback.bytesOut = loopback.bytesIn;
  return {wifi, vpn, loopback};
}

}  // namespace corvane
