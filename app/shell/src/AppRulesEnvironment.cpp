#include "corvane/app/shell/AppRulesEnvironment.hpp"

#include <QFileDialog>

#include "corvane/shared/ruletools/RulesFile.hpp"

namespace corvane {
namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The desktop's file panel for a rules file, limited to JSON.
std::optional<std::filesystem::path> runRulesFilePanel(const RulesFilePanel& panel, bool save) {
  QFileDialog dialog(nullptr, qText(panel.title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("JSON (*.json)"));
  if (save) {
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(qText(rulesFileProposedName));
  }
  dialog.setLabelText(QFileDialog::Accept, qText(panel.confirmButton));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().first().toStdString());
}

}  // namespace

AppRulesEnvironment::AppRulesEnvironment(Parts parts, QObject* parent)
    : RulesEnvironment(parent), parts_(std::move(parts)) {
  connect(parts_.navigation, &AppNavigation::rulesSearchChanged, this, &RulesEnvironment::rulesSearchChanged);
  connect(parts_.navigation, &AppNavigation::pendingRuleRevealChanged, this,
          &RulesEnvironment::pendingRuleRevealChanged);
  connect(parts_.interface, &InterfaceSettings::modeChanged, this, &RulesEnvironment::modeChanged);
  connect(parts_.interface, &InterfaceSettings::styleChanged, this, &RulesEnvironment::styleChanged);
  connect(parts_.managed, &ManagedSettingsCenter::settingsChanged, this, &RulesEnvironment::rulesManagedChanged);
}

bool AppRulesEnvironment::demoOpensEditor() const {
  return parts_.defaults && parts_.defaults->boolValue(demoEditorKey).value_or(false);
}

std::optional<std::filesystem::path> AppRulesEnvironment::chooseExportFile() {
  return runRulesFilePanel(rulesExportPanel, true);
}

std::optional<std::filesystem::path> AppRulesEnvironment::chooseImportFile() {
  return runRulesFilePanel(rulesImportPanel, false);
}

}  // namespace corvane
