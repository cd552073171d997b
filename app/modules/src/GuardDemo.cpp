#include "corvane/app/modules/GuardDemo.hpp"

#include <cstdio>

#include "corvane/shared/guard/LaunchDecision.hpp"

namespace corvane {

std::vector<GuardEvent> demoGuardLaunches(Date now, GuardMode mode, std::span<const GuardRule> rules) {
  struct Row {
    const char* path;
    const char* signingID;
    SigningCategory category;
    bool platform;
    bool downloaded;
    int launches;
  };
  static const Row rows[] = {
      {"/usr/share/code/code", "deb.code.code", SigningCategory::developerID, false, false, 3},
      {"/usr/bin/git", "deb.git.git", SigningCategory::platform, true, false, 6},
      {"/home/demo/Downloads/invoice-viewer", nullptr, SigningCategory::localSigning, false, true, 2},
      {"/home/demo/.local/bin/jq", nullptr, SigningCategory::localSigning, false, false, 5},
      {"/usr/lib/slack/slack", "deb.slack-desktop.slack", SigningCategory::developerID, false, false, 2},
      {"/usr/lib/firefox/firefox", "deb.firefox.firefox", SigningCategory::developerID, false, false, 4},
      {"/tmp/.x/update", nullptr, SigningCategory::none, false, false, 1},
      {"/home/demo/go/bin/gopls", nullptr, SigningCategory::localSigning, false, false, 3},
      {"/usr/local/bin/kubectl", nullptr, SigningCategory::none, false, false, 2},
      {"/opt/Signal/signal-desktop", "deb.signal-desktop.signal-desktop", SigningCategory::developerID, false, false,
       1},
      {"/usr/bin/bash", "deb.bash.bash", SigningCategory::platform, true, false, 8},
  };
  // The demo user's download folder joins the guard's own risky places.
  RiskyPlaces places;
  places.folders.push_back("/home/demo/Downloads");
  std::vector<GuardEvent> events;
  int k = 0;
  for (int round = 0; round < 8; ++round) {
    for (const Row& row : rows) {
      if (round >= row.launches) continue;
      GuardEvent event;
      event.id = Uuid::random();
      event.time = now - 23.0 * k;
      event.exec.path = row.path;
      event.exec.pid = 48213 - 7 * k;
      event.exec.ppid = 1822;
      event.exec.parentPath =
          row.platform || row.category == SigningCategory::developerID ? "/usr/lib/systemd/systemd" : "/usr/bin/bash";
      event.exec.uid = 1000;
      if (row.signingID) event.exec.signingID = row.signingID;
      char hash[65];
      std::snprintf(hash, sizeof hash, "%064x", 0x5eed00 + static_cast<int>(&row - rows));
      event.exec.cdhash = hash;
      event.exec.category = row.category;
      event.exec.isPlatform = row.platform;
      event.exec.quarantined = row.downloaded;
      const GuardDecision decision = decideLaunch(mode, event.exec, rules, places.contains(row.path));
      event.allowed = decision.allowed;
      event.reason = decision.reason;
      events.push_back(std::move(event));
      ++k;
    }
  }
  return events;
}

GuardStatus demoGuardStatus(GuardMode mode) {
  return GuardStatus{GuardClientState::running, std::nullopt, mode, true, "13", 4821, 2};
}

}  // namespace corvane
