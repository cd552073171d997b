#include "corvane/app/shell/AppInspectorEnvironment.hpp"

#include <QDir>
#include <QFileDialog>
#include <QThreadPool>

#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"

namespace corvane {

AppInspectorEnvironment::AppInspectorEnvironment(Parts parts, QObject* parent)
    : InspectorViewsEnvironment(parent), parts_(std::move(parts)) {
  if (!parts_.identities) {
    parts_.identities = std::make_shared<ProcCodeIdentitySource>(ProcCodeIdentitySource::Settings::fromEnvironment());
  }
  connect(parts_.rules, &RulesClient::settingsChanged, this, &InspectorViewsEnvironment::inspectorSettingsChanged);
  // The same installer the store trusts with, so removal reaches the stores trust wrote (and in
  // demo mode, like the trust itself, changes nothing on this computer).
  trust_ = parts_.inspectorStore->trust();
}

std::vector<std::filesystem::path> AppInspectorEnvironment::choosePrograms() {
  // The desktop portal's dialog where there is one, Qt's own otherwise.
  QFileDialog dialog(nullptr, QStringLiteral("Choose an app or a command line tool"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setFilter(QDir::Files | QDir::Executable | QDir::AllDirs | QDir::NoDotAndDotDot);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Watch"));
  std::vector<std::filesystem::path> chosen;
  if (dialog.exec() != QDialog::Accepted) return chosen;
  for (const QString& file : dialog.selectedFiles()) chosen.emplace_back(file.toStdString());
  return chosen;
}

std::optional<CodeIdentity> AppInspectorEnvironment::identityOfFile(const std::filesystem::path& path) const {
  return parts_.identities ? parts_.identities->identityOfFile(path) : std::nullopt;
}

std::optional<std::filesystem::path> AppInspectorEnvironment::chooseCertificateExport() {
  QFileDialog dialog(nullptr, QStringLiteral("Export the Corvane CA certificate"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("PEM certificate (*.pem)"));
  dialog.setDefaultSuffix(QStringLiteral("pem"));
  dialog.setDirectory(QDir::homePath());
  dialog.selectFile(QStringLiteral("corvane-ca.pem"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().first().toStdString());
}

void AppInspectorEnvironment::removeTrust(std::function<void(std::optional<std::string>)> done) {
  if (!trust_) {
    done("The system's trust stores cannot be changed from here.");
    return;
  }
  SchedulerPtr mainThread = parts_.mainThread;
  std::shared_ptr<const CATrustInstaller> trust = trust_;
  QThreadPool::globalInstance()->start([trust, mainThread, done = std::move(done)]() mutable {
    std::optional<std::string> failure;
    try {
      const auto removed = trust->remove();
      if (!removed) {
        const CATrustInstaller::Failure& error = removed.error();
        failure =
            error.kind == CATrustInstaller::Failure::Kind::trust && error.status == CATrustInstaller::cancelledStatus
                ? "Removing the trust was cancelled."
                : failureSentence(error, true);
      } else {
        failure = missedStoresSentence(*removed, true);
      }
    } catch (const std::exception& error) {
      failure = error.what();
    }
    mainThread->post([done = std::move(done), failure] { done(failure); });
  });
}

}  // namespace corvane
