#include "corvane/app/updates/UpdatesPane.hpp"

#include <QDateTime>
#include <QLocale>

#include "corvane/app/kit/TimeTexts.hpp"
#include "corvane/app/updates/UpdateLockCoordinator.hpp"
#include "corvane/updateinstall/InstallLock.hpp"

namespace corvane {

std::string hostOf(const std::string& url) {
  std::size_t start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  const std::size_t end = url.find_first_of("/:?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

UpdatesPaneContent updatesPaneContent(const UpdatesPaneInputs& in) {
  UpdatesPaneContent c;
  c.versionText = in.versionText;
  c.lockNotice =
      "Installing locks the network for a moment while the filter is replaced, so nothing passes unfiltered. "
      "Corvane unlocks it as soon as the new version runs. If the system needs a restart to finish, you will be "
      "asked, and the network stays locked until then. The lock always lifts by itself after " +
      std::to_string(static_cast<int>(installLockSeconds / 60)) + " minutes, or " +
      std::to_string(static_cast<int>(UpdateLockPolicy::restartLockSeconds / 60)) + " while a restart is pending.";
  if (in.packageManagerSource) {
    // The package manager's upgrades set no lock of ours, so there is nothing to warn of.
    c.lockNotice.clear();
    c.packageManaged = true;
    c.packageManagedLabel = "Updates come from the package manager";
    c.packageManagedHelp = "Corvane is installed from " + *in.packageManagerSource +
                           ". The system's software updates bring new versions, so Corvane does not check itself.";
    c.sourceNotice = "Packages from " + *in.packageManagerSource +
                     " are checked by the package manager against that source's signing key before they install.";
    return c;
  }
  c.checksOn = in.automaticChecks;
  c.checksLocked = in.managedChecks.has_value() || in.lockSettings;
  c.downloadsOn = in.automaticDownloads && in.automaticChecks;
  c.downloadsEnabled = in.automaticChecks;
  c.downloadsLocked = in.managedInstall.has_value() || in.managedChecks.has_value() || in.lockSettings;
  c.lastCheckedHelp = in.lastCheckText.value_or("Not checked yet.");
  c.checkNowEnabled = in.canCheck;
  c.showSource = in.geek;
  if (in.geek) {
    c.sourceHelp = "Signed feed, checked against a key installed with Corvane.";
    c.sourcePrimary = in.primaryHost;
    c.sourceFallback = "fallback " + in.fallbackHost;
    c.sourceNotice = "Corvane updates from " + in.primaryHost +
                     ", the Quillot technical update server, over a secured HTTPS connection, with " + in.fallbackHost +
                     " as a fallback. Every update is cryptographically signed; the signature is checked against a "
                     "key installed with Corvane before anything installs, so a tampered or wrong file is refused.";
  } else {
    c.sourceNotice =
        "Updates come from the Quillot update server over HTTPS. Every update is signed and checked against a key "
        "installed with Corvane before anything installs.";
  }
  return c;
}

UpdatesPaneModel::UpdatesPaneModel(CorvaneUpdateDriver* driver, std::string primaryHost, std::string fallbackHost,
                                   QObject* parent)
    : QObject(parent), driver_(driver) {
  inputs_.primaryHost = std::move(primaryHost);
  inputs_.fallbackHost = std::move(fallbackHost);
  if (driver_) {
    inputs_.automaticChecks = driver_->automaticChecks();
    inputs_.automaticDownloads = driver_->automaticDownloads();
    connect(driver_, &CorvaneUpdateDriver::stateChanged, this, &UpdatesPaneModel::recompute);
  }
  recompute();
}

void UpdatesPaneModel::setGeek(bool geek) {
  inputs_.geek = geek;
  recompute();
}

void UpdatesPaneModel::setManaged(std::optional<bool> checks, std::optional<bool> install, bool lockSettings) {
  inputs_.managedChecks = checks;
  inputs_.managedInstall = install;
  inputs_.lockSettings = lockSettings;
  recompute();
}

void UpdatesPaneModel::recompute() {
  if (driver_) {
    inputs_.canCheck = driver_->canCheck();
    inputs_.versionText = driver_->versionText();
    inputs_.packageManagerSource = driver_->packageManagerSource();
    if (const std::optional<Date> last = driver_->lastCheck()) {
      const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last->unixTime() * 1000.0));
      const QLocale locale;
      // Minutes are enough: the seconds of a check say nothing to the user.
      inputs_.lastCheckText = (locale.toString(when.date(), QLocale::ShortFormat) + QStringLiteral(" ") +
                               locale.toString(when.time(), hourMinuteFormat(locale)))
                                  .toStdString();
    } else {
      inputs_.lastCheckText.reset();
    }
  }
  const UpdatesPaneContent next = updatesPaneContent(inputs_);
  if (next == content_) return;
  content_ = next;
  Q_EMIT changed();
}

void UpdatesPaneModel::setAutomaticChecks(bool on) {
  inputs_.automaticChecks = on;
  if (driver_) driver_->setAutomaticChecks(on);
  recompute();
}

void UpdatesPaneModel::setAutomaticDownloads(bool on) {
  inputs_.automaticDownloads = on;
  if (driver_) driver_->setAutomaticDownloads(on);
  recompute();
}

void UpdatesPaneModel::checkNow() {
  if (driver_) driver_->checkForUpdates();
}

}  // namespace corvane
