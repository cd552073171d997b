#pragma once
// Flows and interfaces for the tray panel's tests.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/traffic/InterfaceSampler.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane::testing {

inline FlowEvent panelFlow(Date date, Verdict verdict = Verdict::allow, std::string path = "/usr/bin/curl",
                           std::optional<std::string> host = "example.com", std::string address = "93.184.216.34",
                           std::optional<std::string> signing = std::nullopt) {
  FlowEvent event;
  event.id = Uuid::random();
  event.date = date;
  event.verdict = verdict;
  event.app.path = std::move(path);
  event.app.signingIdentifier = std::move(signing);
  event.remote.address = std::move(address);
  event.remote.port = 443;
  event.remote.hostname = std::move(host);
  return event;
}

inline InterfaceStat panelInterface(std::string name, InterfaceKind kind,
                                    std::optional<std::string> ssid = std::nullopt, bool withWifi = true) {
  InterfaceStat stat;
  stat.name = std::move(name);
  stat.kind = kind;
  stat.isUp = true;
  if (kind == InterfaceKind::wifi && withWifi) {
    stat.wifi = WiFiInfo{};
    stat.wifi->ssid = std::move(ssid);
  }
  return stat;
}

}  // namespace corvane::testing
