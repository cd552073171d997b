#include "corvane/app/rules/RulesActionsModel.hpp"

#include "corvane/shared/ruletools/RulesActions.hpp"
#include "corvane/shared/ruletools/RulesImportFlow.hpp"

namespace corvane {
namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// The rule tools' view of the rules and settings: the list, the settings, and the whole-list write.
class RulesActionsModel::ClientList final : public RuleListClient {
 public:
  ClientList(RulesState& rules, FilterSettingsState& settings) : rules_(rules), settings_(settings) {}
  std::vector<Rule> rules() const override { return rules_.rules(); }
  RuleToolSettings settings() const override {
    const FilterSettings& settings = settings_.settings();
    return {settings.defaultVerdict, settings.networkLock, settings.travelMode, settings.preferExactHost,
            settings.updateLockUntil};
  }
  void setRules(std::vector<Rule> rules) override { rules_.setRules(std::move(rules)); }

 private:
  RulesState& rules_;
  FilterSettingsState& settings_;
};

RulesActionsModel::RulesActionsModel(RulesEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      client_(std::make_unique<ClientList>(environment->rulesState(), environment->filterSettings())),
      actions_(std::make_unique<RulesActions>(*client_)),
      import_(std::make_unique<RulesImportFlow>(*client_)) {
  connect(&environment->rulesState(), &RulesState::rulesChanged, this, &RulesActionsModel::changed);
  connect(&environment->filterSettings(), &FilterSettingsState::settingsChanged, this, &RulesActionsModel::changed);
  connect(environment, &RulesEnvironment::styleChanged, this, &RulesActionsModel::changed);
}

RulesActionsModel::~RulesActionsModel() = default;

bool RulesActionsModel::glow() const { return environment_ && environment_->isGlowStyle(); }
QString RulesActionsModel::presetsTitle() const { return qText(presetsMenuTitle); }
QString RulesActionsModel::presetsHelp() const { return qText(presetsMenuHelp); }
QString RulesActionsModel::fileTitle() const { return qText(fileMenuTitle); }
QString RulesActionsModel::fileHelp() const { return qText(fileMenuHelp); }
QString RulesActionsModel::exportTitle() const { return qText(exportRulesItemTitle); }
QString RulesActionsModel::importTitle() const { return qText(importRulesItemTitle); }
bool RulesActionsModel::canExport() const { return actions_->canExport(); }

QVariantList RulesActionsModel::presets() const {
  QVariantList entries;
  for (const PresetMenuEntry& entry : actions_->presetMenu()) {
    entries.push_back(QVariantMap{{QStringLiteral("label"), qText(entry.label)},
                                  {QStringLiteral("help"), qText(entry.help)},
                                  {QStringLiteral("withdraws"), entry.withdraws}});
  }
  return entries;
}

QString RulesActionsModel::entryTitle() const { return qText(rulesImportEntryTexts(client_->rules().empty()).title); }
QString RulesActionsModel::entrySubtitle() const {
  return qText(rulesImportEntryTexts(client_->rules().empty()).subtitle);
}
bool RulesActionsModel::entryRaised() const { return rulesImportEntryTexts(client_->rules().empty()).raised; }
QString RulesActionsModel::entryButtonTitle() const { return qText(rulesImportEntryButtonTitle); }
QString RulesActionsModel::entryAccessibleName() const { return qText(rulesImportEntryAccessibilityLabel); }

bool RulesActionsModel::showsNotice() const { return import_->notice() || actions_->notice(); }
QString RulesActionsModel::noticeTitle() const {
  if (import_->notice()) return qText(import_->notice()->title);
  return actions_->notice() ? qText(actions_->notice()->title) : QString();
}
QString RulesActionsModel::noticeMessage() const {
  if (import_->notice()) return qText(import_->notice()->message);
  return actions_->notice() ? qText(actions_->notice()->message) : QString();
}

bool RulesActionsModel::showsConfirmation() const { return import_->pendingImport().has_value(); }
QString RulesActionsModel::confirmationTitle() const {
  const auto dialog = import_->confirmation();
  return dialog ? qText(dialog->title) : QString();
}
QString RulesActionsModel::confirmationMessage() const {
  const auto dialog = import_->confirmation();
  return dialog ? qText(dialog->message) : QString();
}
QString RulesActionsModel::replaceTitle() const {
  const auto dialog = import_->confirmation();
  return dialog ? qText(dialog->replaceButton) : QString();
}
QString RulesActionsModel::mergeTitle() const {
  const auto dialog = import_->confirmation();
  return dialog ? qText(dialog->mergeButton) : QString();
}
QString RulesActionsModel::cancelTitle() const {
  const auto dialog = import_->confirmation();
  return dialog ? qText(dialog->cancelButton) : QString();
}

void RulesActionsModel::choosePreset(int index) {
  if (!environment_) return;
  const std::vector<PresetMenuEntry> menu = actions_->presetMenu();
  if (index < 0 || static_cast<std::size_t>(index) >= menu.size() || !menu[index].preset) return;
  const PresetMenuEntry& entry = menu[static_cast<std::size_t>(index)];
  if (entry.withdraws) {
    actions_->withdrawPreset(*entry.preset, environment_->now());
  } else {
    actions_->applyPreset(*entry.preset, environment_->now());
  }
  Q_EMIT changed();
}

void RulesActionsModel::exportAll() {
  if (!environment_ || !actions_->canExport()) return;
  actions_->exportAll(environment_->chooseExportFile());
  Q_EMIT changed();
}

void RulesActionsModel::startImport() {
  if (!environment_ || import_->pendingImport()) return;
  import_->startImport(environment_->chooseImportFile());
  Q_EMIT changed();
}

void RulesActionsModel::confirmImport(bool merge) {
  import_->confirm(merge);
  Q_EMIT changed();
}

void RulesActionsModel::cancelImport() {
  import_->cancel();
  Q_EMIT changed();
}

void RulesActionsModel::dismissNotice() {
  // One notice shows at a time: the import's first, then the menus'.
  if (import_->notice()) {
    import_->dismissNotice();
  } else {
    actions_->dismissNotice();
  }
  Q_EMIT changed();
}

}  // namespace corvane
