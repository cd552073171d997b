#include "corvane/app/shell/AppConnectionsEnvironment.hpp"

#include <QFileDialog>

#include "corvane/app/connections/ConnectionColumns.hpp"
#include "corvane/app/shell/CrashGuard.hpp"
#include "corvane/app/shell/NoticeAlert.hpp"
#include "corvane/app/shell/ShellComposition.hpp"
#include "corvane/shared/ruletools/RulesFile.hpp"

namespace corvane {

AppConnectionsEnvironment::AppConnectionsEnvironment(AppModel* model, InterfaceSettings* interface,
                                                     RulesEnvironment* rules, QObject* parent)
    : ConnectionsEnvironment(parent),
      model_(model),
      interface_(interface),
      rulesEnvironment_(rules),
      link_(*model, modelLinkParts(model->centres())) {
  RulesClient& client = model->centres().rules();
  connect(&client, &RulesClient::rulesChanged, this, &ConnectionsEnvironment::rulesChanged);
  connect(&client, &RulesClient::organizationRulesChanged, this, &ConnectionsEnvironment::rulesChanged);
  connect(&client, &RulesClient::settingsChanged, this, &ConnectionsEnvironment::settingsChanged);
  connect(&client, &RulesClient::sessionRuleNotAdded, this, [this](const QString& message) {
    if (!model_) return;
    const AlertPresenterPtr alerts = model_->centres().crashGuard().alerts;
    if (!alerts) return;
    alerts->present(
        NoticeAlert{NoticeAlert::Style::warning, "The decision was not kept", message.toStdString(), {"OK"}},
        [](std::size_t) {});
  });
  connect(&model->navigation(), &AppNavigation::connectionsSearchChanged, this,
          &ConnectionsEnvironment::connectionsSearchChanged);
  connect(&model->navigation(), &AppNavigation::pendingConnectionsVerdictChanged, this,
          &ConnectionsEnvironment::pendingConnectionsVerdictChanged);
  connect(interface, &InterfaceSettings::modeChanged, this, &ConnectionsEnvironment::modeChanged);
  connect(interface, &InterfaceSettings::styleChanged, this, &ConnectionsEnvironment::modeChanged);
}

AppConnectionsEnvironment::~AppConnectionsEnvironment() = default;

Date AppConnectionsEnvironment::now() const { return model_->centres().environment().clock->now(); }

RuleToolSettings AppConnectionsEnvironment::settings() const {
  const FilterSettings& settings = model_->centres().rules().settings();
  return {settings.defaultVerdict, settings.networkLock, settings.travelMode, settings.preferExactHost,
          settings.updateLockUntil};
}

void AppConnectionsEnvironment::editNewRule(const Rule& rule) {
  if (!rulesEnvironment_) return;
  if (editor_) editor_.release()->deleteLater();
  editor_ = std::make_unique<RuleEditorModel>(rulesEnvironment_.data(), rule, true);
  RuleEditorModel* opened = editor_.get();
  connect(opened, &RuleEditorModel::closed, this, [this, opened] {
    if (editor_.get() != opened) return;
    editor_.release()->deleteLater();
    Q_EMIT editorChanged();
  });
  Q_EMIT editorChanged();
}

std::string AppConnectionsEnvironment::optionalColumnsText() const {
  return model_->centres().environment().defaults->stringValue(ConnectionColumnVisibility::defaultsKey).value_or("");
}

void AppConnectionsEnvironment::setOptionalColumnsText(const std::string& text) {
  (void)model_->centres().environment().defaults->setString(ConnectionColumnVisibility::defaultsKey, text);
  Q_EMIT optionalColumnsChanged();
}

std::string AppConnectionsEnvironment::columnArrangement() const {
  return model_->centres().environment().defaults->stringValue(columnsKey).value_or("");
}

void AppConnectionsEnvironment::setColumnArrangement(const std::string& text) {
  (void)model_->centres().environment().defaults->setString(columnsKey, text);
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
