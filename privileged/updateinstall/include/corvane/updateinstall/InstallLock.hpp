#pragma once
// The update lock as the install program sets it: over the filter's service socket, as root, once
// the caller, the signature and the version have passed and just before apt-get runs. Set any
// sooner (by the application, before the password dialog) it would refuse every new connection
// while the user reads the dialog. The filter takes from root's peer this one change alone, since
// it only ever blocks more.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/IpcPeer.hpp"

namespace corvane {

// As long as the application's own lock for an install: the new filter's start ends it sooner.
inline constexpr double installLockSeconds = 600;

struct InstallLockLink {
  // The filter's socket under its plain service name.
  std::filesystem::path socket;
  // Who may answer there: root.
  IpcPeerPolicy filter;
  std::chrono::milliseconds timeout{5000};

  // The installed filter's; under CORVANE_RUN_DIR outside pkexec (tests).
  static InstallLockLink installed(bool underPkexec);
};

// Asks the filter to hold the update lock until `until`; a sentence for the log when it was not set
// (the filter is not running, did not answer or refused).
std::expected<void, std::string> setInstallLock(const InstallLockLink& link, Date until);

}  // namespace corvane
