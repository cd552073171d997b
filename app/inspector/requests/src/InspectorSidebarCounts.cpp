#include "corvane/app/inspector/requests/InspectorSidebarCounts.hpp"

#include <algorithm>
#include <unordered_map>

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/requests/InspectorScope.hpp"

namespace corvane::InspectorSidebar {

bool Count::precedes(const Count& a, const Count& b) {
  if (a.count != b.count) return a.count > b.count;
  return a.title < b.title;
}

namespace {

struct KeptApp {
  std::string key;
  AppIdentity identity;
  std::int64_t count = 0;
};

// Adds each watched program that was seen on the network and has no entry yet, with 0.
void addTargets(std::vector<KeptApp>& apps, std::span<const AppMatcher> targets, const LatestEvent& latestEvent) {
  if (!latestEvent) return;
  for (const AppMatcher& matcher : targets) {
    std::optional<AppIdentity> identity = latestEvent(matcher);
    if (!identity) continue;
    std::string key = identity->signingIdentifier ? *identity->signingIdentifier : identity->path;
    const bool known = std::any_of(apps.begin(), apps.end(), [&](const KeptApp& app) { return app.key == key; });
    if (!known) apps.push_back({std::move(key), std::move(*identity), 0});
  }
}

std::vector<Count> appEntries(std::vector<KeptApp> apps) {
  std::vector<Count> counts;
  counts.reserve(apps.size());
  for (KeptApp& app : apps) {
    counts.push_back({std::move(app.key), InspectorFormat::appName(app.identity), app.identity.path, app.count});
  }
  std::stable_sort(counts.begin(), counts.end(), Count::precedes);
  return counts;
}

std::vector<Count> busiestHosts(std::vector<Count> hosts) {
  const std::size_t kept = std::min(hostLimit, hosts.size());
  std::partial_sort(hosts.begin(), hosts.begin() + static_cast<std::ptrdiff_t>(kept), hosts.end(), Count::precedes);
  hosts.resize(kept);
  return hosts;
}

}  // namespace

std::vector<Count> appCounts(std::span<const InspectorSession> rows, std::span<const AppMatcher> targets,
                             const LatestEvent& latestEvent) {
  std::vector<KeptApp> apps;
  std::unordered_map<std::string, std::size_t> index;
  for (const InspectorSession& session : rows) {
    const std::string key(appKey(session));
    auto [at, fresh] = index.try_emplace(key, apps.size());
    if (fresh) apps.push_back({key, session.app, 0});
    ++apps[at->second].count;
  }
  addTargets(apps, targets, latestEvent);
  return appEntries(std::move(apps));
}

std::vector<Count> hostCounts(std::span<const InspectorSession> rows) {
  std::unordered_map<std::string, std::int64_t> counted;
  for (const InspectorSession& session : rows) ++counted[std::string(hostText(session))];
  std::vector<Count> hosts;
  hosts.reserve(counted.size());
  for (auto& [host, count] : counted) hosts.push_back({host, host, {}, count});
  return busiestHosts(std::move(hosts));
}

void SidebarTally::put(const InspectorSession& session) {
  std::string app(appKey(session));
  std::string host(hostText(session));
  if (const auto found = bySession_.find(session.id); found != bySession_.end()) {
    if (found->second.app == app && found->second.host == host) return;
    remove(session.id);
  }
  App& counted = apps_[app];
  if (counted.count == 0 || session.sequence < counted.sequence) {
    counted.identity = session.app;
    counted.sequence = session.sequence;
  }
  ++counted.count;
  ++hosts_[host];
  bySession_.emplace(session.id, Counted{std::move(app), std::move(host)});
}

void SidebarTally::remove(const Uuid& id) {
  const auto found = bySession_.find(id);
  if (found == bySession_.end()) return;
  if (const auto app = apps_.find(found->second.app); app != apps_.end() && --app->second.count <= 0) {
    apps_.erase(app);
  }
  if (const auto host = hosts_.find(found->second.host); host != hosts_.end() && --host->second <= 0) {
    hosts_.erase(host);
  }
  bySession_.erase(found);
}

void SidebarTally::clear() {
  bySession_.clear();
  apps_.clear();
  hosts_.clear();
}

std::vector<Count> SidebarTally::appCounts(std::span<const AppMatcher> targets, const LatestEvent& latestEvent) const {
  // In order of each program's first session, as a fresh count meets them.
  std::vector<std::pair<std::int64_t, const std::pair<const std::string, App>*>> ordered;
  ordered.reserve(apps_.size());
  for (const auto& app : apps_) ordered.emplace_back(app.second.sequence, &app);
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<KeptApp> apps;
  apps.reserve(ordered.size());
  for (const auto& [sequence, app] : ordered) apps.push_back({app->first, app->second.identity, app->second.count});
  addTargets(apps, targets, latestEvent);
  return appEntries(std::move(apps));
}

std::vector<Count> SidebarTally::hostCounts() const {
  std::vector<Count> hosts;
  hosts.reserve(hosts_.size());
  for (const auto& [host, count] : hosts_) hosts.push_back({host, host, {}, count});
  return busiestHosts(std::move(hosts));
}

}  // namespace corvane::InspectorSidebar
