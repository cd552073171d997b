#include "corvane/app/modules/GuardDemo.hpp"

#include <cstdio>

namespace corvane {

std::vector<GuardEvent> demoGuardLaunches(Date now) {
  using Reason = GuardDecisionReason;
  struct Row {
    const char* path;
    const char* signingID;
    SigningCategory category;
    bool platform;
    bool allowed;
    Reason reason;
  };
  static const Row rows[] = {
      {"/usr/share/code/code", "deb.code.code", SigningCategory::developerID, false, true, Reason::allowedByMode},
      {"/usr/bin/git", "deb.git.git", SigningCategory::platform, true, true, Reason::platform},
      {"/home/demo/Downloads/invoice-viewer", nullptr, SigningCategory::localSigning, false, false,
       Reason::untrustedFromInternet},
      {"/home/demo/.local/bin/jq", nullptr, SigningCategory::localSigning, false, true, Reason::allowedByMode},
      {"/usr/lib/slack/slack", "deb.slack-desktop.slack", SigningCategory::developerID, false, true,
       Reason::allowedByMode},
      {"/tmp/.x/update", nullptr, SigningCategory::none, false, false, Reason::untrustedFromRiskyPath},
      {"/usr/bin/bash", "deb.bash.bash", SigningCategory::platform, true, true, Reason::platform},
  };
  std::vector<GuardEvent> events;
  int k = 0;
  for (const Row& row : rows) {
    GuardEvent event;
    event.id = Uuid::random();
    event.time = now - 47.0 * k;
    event.exec.path = row.path;
    event.exec.pid = 4000 + k;
    event.exec.ppid = 1;
    event.exec.parentPath = "/usr/lib/systemd/systemd";
    event.exec.uid = 1000;
    if (row.signingID) event.exec.signingID = row.signingID;
    char hash[41];
    std::snprintf(hash, sizeof hash, "%040x", 11 + k);
    event.exec.cdhash = hash;
    event.exec.category = row.category;
    event.exec.isPlatform = row.platform;
    // The download carries its browser's origin mark.
    event.exec.quarantined = k == 2 && !row.allowed;
    event.allowed = row.allowed;
    event.reason = row.reason;
    event.enforced = true;
    events.push_back(std::move(event));
    ++k;
  }
  return events;
}

GuardStatus demoGuardStatus(GuardMode mode) {
  return GuardStatus{GuardClientState::running, std::nullopt, mode, true, "13", 4821, 2};
}

}  // namespace corvane
