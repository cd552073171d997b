#include "corvane/app/devices/DeviceUsageLedger.hpp"

#include <algorithm>
#include <set>

namespace corvane {

std::vector<DeviceUsageEvent> DeviceUsageLedger::update(const std::vector<DeviceUsage>& usages, CaptureDevice device,
                                                        Date now) {
  std::vector<DeviceUsage> given;
  std::set<std::string> givenKeys;
  for (const DeviceUsage& usage : usages) {
    if (usage.device != device) continue;
    if (givenKeys.insert(usageKey(usage)).second) given.push_back(usage);
  }
  const std::vector<DeviceUsage> previous = active.contains(device) ? active.at(device) : std::vector<DeviceUsage>{};
  std::set<std::string> previousKeys;
  for (const DeviceUsage& usage : previous) previousKeys.insert(usageKey(usage));

  std::vector<DeviceUsage> accepted;
  std::set<std::string> acceptedKeys;
  for (const DeviceUsage& usage : given) {
    const std::string key = usageKey(usage);
    if (usage.attribution == AttributionConfidence::unknown && !previousKeys.contains(key)) {
      const Pending& waiting = pending.try_emplace(key, Pending{device, now}).first->second;
      if (now - waiting.since < unattributedGrace) continue;
    }
    pending.erase(key);
    accepted.push_back(usage);
    acceptedKeys.insert(key);
  }
  std::erase_if(pending,
                [&](const auto& entry) { return entry.second.device == device && !givenKeys.contains(entry.first); });

  std::vector<DeviceUsageEvent> events;
  for (const DeviceUsage& usage : previous) {
    if (!acceptedKeys.contains(usageKey(usage))) {
      events.push_back({Uuid::random(), now, DeviceUsageTransition::stopped, usage});
    }
  }
  for (const DeviceUsage& usage : accepted) {
    if (!previousKeys.contains(usageKey(usage))) {
      events.push_back({Uuid::random(), now, DeviceUsageTransition::started, usage});
    }
  }
  if (accepted.empty()) {
    active.erase(device);
  } else {
    active[device] = std::move(accepted);
  }
  history.insert(history.begin(), events.rbegin(), events.rend());
  if (history.size() > historyCapacity) history.resize(historyCapacity);
  return events;
}

std::optional<Date> DeviceUsageLedger::earliestPending() const {
  std::optional<Date> earliest;
  for (const auto& [key, waiting] : pending) {
    if (!earliest || waiting.since < *earliest) earliest = waiting.since;
  }
  return earliest;
}

}  // namespace corvane
