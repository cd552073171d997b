#include "corvane/app/shell/LaunchAtLogin.hpp"

#include <algorithm>
#include <filesystem>

#include "corvane/app/filtercontrol/InstallPlace.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

namespace LaunchAtLoginPolicy {

Registration registration(int rawStatus) {
  switch (rawStatus) {
    case LoginItemService::enabled: return Registration::enabled;
    case LoginItemService::requiresApproval: return Registration::requiresApproval;
    case LoginItemService::notFound: return Registration::notFound;
    default: return Registration::notRegistered;
  }
}

std::string_view text(Registration registration) {
  switch (registration) {
    case Registration::notRegistered: return "notRegistered";
    case Registration::enabled: return "enabled";
    case Registration::requiresApproval: return "requiresApproval";
    case Registration::notFound: return "notFound";
  }
  return "notRegistered";
}

}  // namespace LaunchAtLoginPolicy

namespace {

const char* noServiceSentence = "This desktop has no login items.";

// "." and ".." resolved, trailing slashes dropped.
std::string standardised(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::string(path);
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

LaunchAtLogin::LaunchAtLogin(bool isDemo, UserDefaultsPtr defaults, LoginItemServicePtr service, QObject* parent)
    : QObject(parent), isDemo_(isDemo), defaults_(std::move(defaults)), service_(std::move(service)) {
  refresh();
}

void LaunchAtLogin::refresh() {
  if (isDemo_) return;
  setRegistration(service_ ? LaunchAtLoginPolicy::registration(service_->status()) : Registration::notRegistered);
}

void LaunchAtLogin::setEnabled(bool on) {
  if (isDemo_) {
    setRegistration(on ? Registration::enabled : Registration::notRegistered);
    return;
  }
  std::expected<void, std::string> outcome = std::unexpected(std::string(noServiceSentence));
  if (service_) outcome = on ? service_->registerItem() : service_->unregisterItem();
  if (outcome) {
    setLastError(std::nullopt);
  } else {
    log_.error("login item " + std::string(on ? "register" : "unregister") + " failed: " + outcome.error());
    setLastError(outcome.error());
  }
  refresh();
}

void LaunchAtLogin::applyFirstRunDefault(std::string_view programFolder) {
  const bool applied = defaults_ && defaults_->boolValue(defaultAppliedKey).value_or(false);
  if (isDemo_) return;
  const auto home = paths::homeDirectory();
  const bool inProgramFolders = isInProgramFolders(programFolder, home ? home->string() : std::string());
  if (!applied && inProgramFolders &&
      (registration_ == Registration::notRegistered || registration_ == Registration::notFound)) {
    log_.info("registering as login item on first run");
    setEnabled(true);
  }
  if (inProgramFolders && defaults_) (void)defaults_->setBool(defaultAppliedKey, true);
}

bool LaunchAtLogin::isInProgramFolders(std::string_view programFolder, std::string_view homeFolder) {
  const std::string path = standardised(programFolder);
  if (path.empty() || path.front() != '/') return false;
  const std::string inside = path + "/";
  const InstallPlace::Places places = InstallPlace::Places::thisSystem();
  if (std::any_of(places.programFolders.begin(), places.programFolders.end(),
                  [&](const std::string& folder) { return inside.starts_with(folder) && inside != folder; })) {
    return true;
  }
  const std::string home = standardised(homeFolder);
  if (home.empty() || home.front() != '/' || home == "/") return false;
  const std::string own = home + "/.local/";
  return inside.starts_with(own) && inside != own;
}

void LaunchAtLogin::setRegistration(Registration value) {
  if (registration_ == value) return;
  registration_ = value;
  Q_EMIT registrationChanged();
}

void LaunchAtLogin::setLastError(std::optional<std::string> value) {
  if (lastError_ == value) return;
  lastError_ = std::move(value);
  Q_EMIT lastErrorChanged();
}

}  // namespace corvane
