#pragma once
// What the desktop does with a problem report: opens it (the default application for text), shows
// it in the file manager (org.freedesktop.FileManager1, else the folder opened), opens a new
// e-mail with it attached (the desktop portal's Email interface, else xdg-email when installed),
// and opens the network settings (the kit's SystemSettings). Main thread.

#include <QDBusConnection>
#include <QObject>
#include <memory>

#include "corvane/app/kit/SystemSettings.hpp"
#include "corvane/app/shell/NoticeAlert.hpp"

namespace corvane::program {

class DesktopReportActions final : public DesktopActions {
 public:
  // On the session bus.
  DesktopReportActions();
  // On `bus`: the file manager and the e-mail portal are looked for there.
  explicit DesktopReportActions(QDBusConnection bus);

  void openFile(const std::filesystem::path& file) override;
  void revealFile(const std::filesystem::path& file) override;
  // True when a composer was asked; one that fails later shows the file instead.
  bool composeEmail(const std::string& recipient, const std::string& subject,
                    const std::filesystem::path& attachment) override;
  void openNetworkSettings() override;

  SystemSettings& systemSettings() { return *settings_; }

 private:
  QDBusConnection bus_;
  std::unique_ptr<SystemSettings> settings_;
};

}  // namespace corvane::program
