#pragma once
// The sidebar's entries: every captured program (and each watched program seen on the network
// without a session yet, with 0), the fifteen busiest hosts, busiest first, ties by name in plain
// string order. appCounts() and hostCounts() count a list afresh; SidebarTally keeps the same
// counts up to date as single sessions come, change and go, so a busy capture costs only its
// changes. Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/AppMatcher.hpp"

namespace corvane::InspectorSidebar {

inline constexpr std::size_t hostLimit = 15;

struct Count {
  // The app key or the host text.
  std::string id;
  std::string title;
  // The program's executable path; empty for hosts.
  std::string path;
  std::int64_t count = 0;
  bool operator==(const Count&) const = default;
  // Higher counts first, then titles in plain, case-sensitive order.
  static bool precedes(const Count& a, const Count& b);
};

// The program of the newest logged connection a matcher fits, none when none does.
using LatestEvent = std::function<std::optional<AppIdentity>(const AppMatcher&)>;

std::vector<Count> appCounts(std::span<const InspectorSession> rows, std::span<const AppMatcher> targets,
                             const LatestEvent& latestEvent);
std::vector<Count> hostCounts(std::span<const InspectorSession> rows);

// The counts of appCounts() and hostCounts() kept by session.
class SidebarTally {
 public:
  // Counts the session, or moves it to its new program and host when it was counted before.
  void put(const InspectorSession& session);
  void remove(const Uuid& id);
  void clear();

  std::size_t sessions() const { return bySession_.size(); }
  std::vector<Count> appCounts(std::span<const AppMatcher> targets, const LatestEvent& latestEvent) const;
  std::vector<Count> hostCounts() const;

 private:
  struct App {
    AppIdentity identity;
    // The sequence of the session the identity came from: an older one takes its place.
    std::int64_t sequence = 0;
    std::int64_t count = 0;
  };
  struct Counted {
    std::string app;
    std::string host;
  };
  std::unordered_map<Uuid, Counted> bySession_;
  std::map<std::string, App> apps_;
  std::unordered_map<std::string, std::int64_t> hosts_;
};

}  // namespace corvane::InspectorSidebar
