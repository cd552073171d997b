#include "corvane/app/shell/AppConnectionsEnvironment.hpp"

#include <QFileDialog>

#include "corvane/app/connections/ConnectionColumns.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/NoticeAlert.hpp"
#include "corvane/shared/ruletools/RulesFile.hpp"

namespace corvane {

AppConnectionsEnvironment::AppConnectionsEnvironment(Parts parts, QObject* parent)
    : ConnectionsEnvironment(parent), parts_(std::move(parts)) {
  RulesClient* client = parts_.rules;
  connect(client, &RulesClient::rulesChanged, this, &ConnectionsEnvironment::rulesChanged);
  connect(client, &RulesClient::organizationRulesChanged, this, &ConnectionsEnvironment::rulesChanged);
  connect(client, &RulesClient::settingsChanged, this, &ConnectionsEnvironment::settingsChanged);
  connect(client, &RulesClient::sessionRuleNotAdded, this, [this](const QString& message) {
    if (!parts_.crashGuard) return;
    const AlertPresenterPtr alerts = parts_.crashGuard->alerts;
    if (!alerts) return;
    alerts->present(
        NoticeAlert{NoticeAlert::Style::warning, "The decision was not kept", message.toStdString(), {"OK"}},
        [](std::size_t) {});
  });
  connect(parts_.navigation, &AppNavigation::connectionsSearchChanged, this,
          &ConnectionsEnvironment::connectionsSearchChanged);
  connect(parts_.navigation, &AppNavigation::pendingConnectionsVerdictChanged, this,
          &ConnectionsEnvironment::pendingConnectionsVerdictChanged);
  connect(parts_.interface, &InterfaceSettings::modeChanged, this, &ConnectionsEnvironment::modeChanged);
  connect(parts_.interface, &InterfaceSettings::styleChanged, this, &ConnectionsEnvironment::modeChanged);
}

AppConnectionsEnvironment::~AppConnectionsEnvironment() = default;

RuleToolSettings AppConnectionsEnvironment::settings() const {
  const FilterSettings& settings = parts_.rules->settings();
  return {settings.defaultVerdict, settings.networkLock, settings.travelMode, settings.preferExactHost,
          settings.updateLockUntil};
}

void AppConnectionsEnvironment::editNewRule(const Rule& rule) {
  if (!parts_.rulesEnvironment) return;
  if (editor_) editor_.release()->deleteLater();
  editor_ = std::make_unique<RuleEditorModel>(parts_.rulesEnvironment.data(), rule, true);
  RuleEditorModel* opened = editor_.get();
  connect(opened, &RuleEditorModel::closed, this, [this, opened] {
    if (editor_.get() != opened) return;
    editor_.release()->deleteLater();
    Q_EMIT editorChanged();
  });
  Q_EMIT editorChanged();
}

std::string AppConnectionsEnvironment::optionalColumnsText() const {
  return parts_.defaults->stringValue(ConnectionColumnVisibility::defaultsKey).value_or("");
}

void AppConnectionsEnvironment::setOptionalColumnsText(const std::string& text) {
  (void)parts_.defaults->setString(ConnectionColumnVisibility::defaultsKey, text);
  Q_EMIT optionalColumnsChanged();
}

std::string AppConnectionsEnvironment::columnArrangement() const {
  return parts_.defaults->stringValue(columnsKey).value_or("");
}

void AppConnectionsEnvironment::setColumnArrangement(const std::string& text) {
  (void)parts_.defaults->setString(columnsKey, text);
}

std::optional<std::filesystem::path> AppConnectionsEnvironment::chooseExportFile() {
  QFileDialog dialog(nullptr, QString::fromUtf8(rulesExportPanel.title.data(), rulesExportPanel.title.size()));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("JSON (*.json)"));
  dialog.setDefaultSuffix(QStringLiteral("json"));
  dialog.selectFile(QString::fromUtf8(rulesFileProposedName.data(), rulesFileProposedName.size()));
  dialog.setLabelText(QFileDialog::Accept,
                      QString::fromUtf8(rulesExportPanel.confirmButton.data(), rulesExportPanel.confirmButton.size()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().first().toStdString());
}

}  // namespace corvane
