#include "corvane/app/modules/SceneProfilesSectionModel.hpp"

#include <algorithm>
#include <utility>

#include "corvane/app/modules/ModulePanelModels.hpp"

namespace corvane {
namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString columnKey(ProfileColumn column) {
  switch (column) {
    case ProfileColumn::stance: return QStringLiteral("stance");
    case ProfileColumn::blocklist: return QStringLiteral("blocklist");
    case ProfileColumn::inbound: return QStringLiteral("inbound");
    case ProfileColumn::dataBudget: return QStringLiteral("dataBudget");
    case ProfileColumn::promptTimeout: return QStringLiteral("prompt");
  }
  return {};
}

QString stanceLabel(ProfileOutline::Stance stance) {
  switch (stance) {
    case ProfileOutline::Stance::allow: return QStringLiteral("Allow");
    case ProfileOutline::Stance::ask: return QStringLiteral("Ask");
    case ProfileOutline::Stance::deny: return QStringLiteral("Block");
    case ProfileOutline::Stance::travel: return QStringLiteral("Travel Mode");
  }
  return {};
}

int stanceVerdict(ProfileOutline::Stance stance) {
  switch (stance) {
    case ProfileOutline::Stance::allow: return static_cast<int>(Verdict::allow);
    case ProfileOutline::Stance::ask: return static_cast<int>(Verdict::ask);
    case ProfileOutline::Stance::deny:
    case ProfileOutline::Stance::travel: return static_cast<int>(Verdict::deny);
  }
  return static_cast<int>(Verdict::ask);
}

}  // namespace

QVariant ProfileRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Row& r = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return r.id;
    case NameRole: return r.name;
    case SymbolRole: return r.symbol;
    case StanceRole: return r.stance;
    case StanceVerdictRole: return r.stanceVerdict;
    case SwitchLabelRole: return QStringLiteral("Switch to ") + r.name;
    case BlocklistRole: return r.blocklist;
    case InboundRole: return r.inbound;
    case DataBudgetRole: return r.dataBudget;
    case PromptRole: return r.prompt;
    case DifferingRole: return r.differing;
    case InEffectRole: return r.inEffect;
    case FillRole: return QVariant::fromValue(r.inEffect ? Tone::Selection : Tone::Clear);
    case SymbolToneRole: return QVariant::fromValue(r.inEffect ? Tone::Accent : Tone::Secondary);
    case ExpandedRole: return r.expanded;
    case SummaryRole: return r.summary;
    case ChangesRole: return r.changes;
    case MissingRole: return r.missing;
    case MissingNoticeRole: return r.missingNotice;
    case ModuleCellsRole: return r.moduleCells;
    case SwitchCountRole: return r.switchCount;
    case SwitchHintRole: return r.switchHint;
    case SwitchValueRole: return r.switchValue;
    case DetailRowsRole: return r.detailRows;
    case OverwriteEnabledRole: return !r.inEffect;
    case OverwriteTipRole:
      return r.inEffect ? QStringLiteral("This profile already matches the current setup.")
                        : QStringLiteral("Make this profile stand for the settings in effect right now.");
    case ChevronTipRole: return r.expanded ? QStringLiteral("Hide details") : QStringLiteral("Show details and edit");
    case ChevronLabelRole:
      return (r.expanded ? QStringLiteral("Hide details of ") : QStringLiteral("Show details of ")) + r.name;
    default: return {};
  }
}

QHash<int, QByteArray> ProfileRowsModel::roleNames() const {
  return {{IdRole, "profileId"},
          {NameRole, "name"},
          {SymbolRole, "symbol"},
          {StanceRole, "stance"},
          {BlocklistRole, "blocklist"},
          {InboundRole, "inbound"},
          {DataBudgetRole, "dataBudget"},
          {PromptRole, "prompt"},
          {DifferingRole, "differing"},
          {InEffectRole, "inEffect"},
          {ExpandedRole, "expanded"},
          {SummaryRole, "summary"},
          {ChangesRole, "changes"},
          {MissingRole, "missing"},
          {FillRole, "fill"},
          {SymbolToneRole, "symbolTone"},
          {MissingNoticeRole, "missingNotice"},
          {ModuleCellsRole, "moduleCells"},
          {SwitchCountRole, "switchCount"},
          {SwitchHintRole, "switchHint"},
          {SwitchValueRole, "switchValue"},
          {DetailRowsRole, "detailRows"},
          {OverwriteEnabledRole, "overwriteEnabled"},
          {OverwriteTipRole, "overwriteTip"},
          {ChevronTipRole, "chevronTip"},
          {ChevronLabelRole, "chevronLabel"},
          {StanceVerdictRole, "stanceVerdict"},
          {SwitchLabelRole, "switchLabel"}};
}

SceneProfilesSectionModel::SceneProfilesSectionModel(SceneProfilesManager* profiles, ModuleManager* modules,
                                                     FilterSettingsState* rules, QObject* parent)
    : QObject(parent), profiles_(profiles), modules_(modules), rules_(rules), rows_(this) {
  if (profiles_) {
    connect(profiles_, &SceneProfilesManager::profilesChanged, this, &SceneProfilesSectionModel::refresh);
    connect(profiles_, &SceneProfilesManager::setUpChanged, this, &SceneProfilesSectionModel::refresh);
  }
  // Network Lock is no setting a profile governs, but the panel's strip follows it.
  if (rules_) connect(rules_, &FilterSettingsState::settingsChanged, this, &SceneProfilesSectionModel::changed);
  refresh();
}

QStringList SceneProfilesSectionModel::columnTitles() const {
  QStringList titles{QStringLiteral("Profile")};
  for (ProfileColumn column : allProfileColumns) {
    if (column != ProfileColumn::promptTimeout || layout_.showsPrompt) titles.append(q(corvane::title(column)));
  }
  return titles;
}

QString SceneProfilesSectionModel::savedCount() const {
  return QString::number(profiles_ ? profiles_->profiles().size() : 0) + QStringLiteral(" saved");
}

void SceneProfilesSectionModel::reportWidth(double width) {
  const ProfileTableLayout chosen = profileTableLayout(profileTableWidth(width));
  if (chosen == layout_) return;
  layout_ = chosen;
  refresh();
}

void SceneProfilesSectionModel::refresh() {
  std::vector<ProfileRowsModel::Row> rows;
  if (profiles_) {
    const std::optional<SceneProfile> active = profiles_->activeProfile();
    for (const SceneProfile& p : profiles_->profiles()) {
      const ProfileOutline outline = ProfileOutline::of(p);
      ProfileRowsModel::Row row;
      row.id = q(p.id.text());
      row.name = q(p.name);
      row.symbol = q(p.symbol);
      row.stance = stanceLabel(outline.stance);
      row.stanceVerdict = stanceVerdict(outline.stance);
      row.blocklist = outline.modules.contains(ModuleID::trackerBlocker);
      row.inbound = outline.modules.contains(ModuleID::inboundFirewall);
      row.dataBudget = outline.modules.contains(ModuleID::dataBudget);
      row.prompt = q(ProfileOutline::durationText(outline.promptTimeout));
      row.inEffect = active && active->id == p.id;
      row.expanded = expanded_ == p.id;
      row.summary = q(profileDescription(p));
      // The profile in effect changes nothing and differs in nothing, whatever the manager computes.
      std::vector<std::string> changes;
      if (!row.inEffect) {
        for (ProfileColumn column : profiles_->differingColumns(p)) row.differing.append(columnKey(column));
        changes = profiles_->changes(p);
      }
      for (const std::string& line : changes) row.changes.append(q(line));
      row.switchCount = changes.empty() ? QString() : QString::number(changes.size());
      row.switchHint = q(profileSwitchHint(changes));
      row.switchValue = q(profileChangeCount(changes.size()));
      const std::vector<ModuleID> missing = profiles_->missingModules(p);
      row.missing = q(profileMissingTip(missing));
      row.missingNotice = q(profileMissingNotice(missing));
      for (ModuleID id : SceneProfile::switchedModules) {
        const bool on = p.enabledModules.contains(id);
        const bool notInstalled = on && std::ranges::find(missing, id) != missing.end();
        const ProfileColumn column = id == ModuleID::trackerBlocker    ? ProfileColumn::blocklist
                                     : id == ModuleID::inboundFirewall ? ProfileColumn::inbound
                                                                       : ProfileColumn::dataBudget;
        row.moduleCells.append(QVariantMap{
            {QStringLiteral("key"), columnKey(column)},
            {QStringLiteral("on"), on},
            {QStringLiteral("text"), on ? onWord() : offWord()},
            // The dot filled in the accent while on, an outline while off; the word dimmed while off.
            {QStringLiteral("dotTone"), QVariant::fromValue(on ? Tone::Accent : Tone::Clear)},
            {QStringLiteral("textTone"), QVariant::fromValue(on ? Tone::Primary : Tone::Tertiary)},
            {QStringLiteral("spoken"), q(corvane::title(column)) + u' ' + q(profileModuleSpoken(on, notInstalled))},
            {QStringLiteral("missing"), notInstalled},
            {QStringLiteral("tip"), notInstalled ? q(profileModuleMissingTip(id)) : QString()}});
      }
      for (const ProfileDetailRow& d : profileDetailRows(p, layout_.showsPrompt)) {
        row.detailRows.append(QVariantMap{{QStringLiteral("label"), q(d.label)},
                                          {QStringLiteral("value"), q(d.value)},
                                          {QStringLiteral("monospaced"), d.monospaced}});
      }
      rows.push_back(std::move(row));
    }
  }
  rows_.replaceRows(std::move(rows));
  Q_EMIT changed();
}

QString SceneProfilesSectionModel::nowTitle() const {
  if (!profiles_) return {};
  if (auto active = profiles_->activeProfile()) return q(active->name);
  return QStringLiteral("Custom setup");
}

QString SceneProfilesSectionModel::nowSymbol() const {
  if (profiles_) {
    if (auto active = profiles_->activeProfile()) return q(active->symbol);
  }
  return QStringLiteral("slider.horizontal.3");
}

QString SceneProfilesSectionModel::nowSummary() const {
  return profiles_ ? q(profiles_->nowOutline().summary()) : QString();
}

bool SceneProfilesSectionModel::nowCustom() const { return !profiles_ || !profiles_->activeProfile(); }

QString SceneProfilesSectionModel::nowNote() const {
  if (!nowCustom()) return {};
  return QStringLiteral(
      "These settings match none of your saved profiles. Switch to one below, or keep this setup by saving it.");
}

QString SceneProfilesSectionModel::nowStance() const {
  return profiles_ ? stanceLabel(profiles_->nowOutline().stance) : QString();
}

int SceneProfilesSectionModel::nowStanceVerdict() const {
  return stanceVerdict(profiles_ ? profiles_->nowOutline().stance : ProfileOutline::Stance::ask);
}

bool SceneProfilesSectionModel::networkLockOn() const { return rules_ && rules_->settings().networkLock; }

QString SceneProfilesSectionModel::saveOffer() const {
  return nowCustom() ? QStringLiteral("Save as Profile...") : QStringLiteral("Save Current Setup as New...");
}

void SceneProfilesSectionModel::setSaveName(const QString& name) {
  if (name == saveName_) return;
  saveName_ = name;
  Q_EMIT changed();
}

QString SceneProfilesSectionModel::saveFormNote() const { return QStringLiteral("It will remember: ") + nowSummary(); }

QString SceneProfilesSectionModel::confirmTitle() const {
  if (!confirmation_) return {};
  switch (confirmation_->ask) {
    case Ask::overwrite:
      return QStringLiteral("Overwrite ") + confirmation_->name + QStringLiteral(" with the current setup?");
    case Ask::remove: return QStringLiteral("Delete the profile ") + confirmation_->name + QStringLiteral("?");
    case Ask::restore: return QStringLiteral("Restore the default profiles?");
  }
  return {};
}

QString SceneProfilesSectionModel::confirmMessage() const {
  if (!confirmation_) return {};
  switch (confirmation_->ask) {
    case Ask::overwrite:
      return QStringLiteral(
          "The profile keeps its name and symbol, and from now on stands for the settings in effect right now.");
    case Ask::remove:
      return QStringLiteral("Your live firewall settings stay as they are. Only the saved profile is removed.");
    case Ask::restore:
      return QStringLiteral(
          "Home, Work, Travel and Lockdown come back as shipped. Profiles you saved yourself are removed. Live "
          "settings do not change.");
  }
  return {};
}

QString SceneProfilesSectionModel::confirmButton() const {
  if (!confirmation_) return {};
  switch (confirmation_->ask) {
    case Ask::overwrite: return QStringLiteral("Overwrite");
    case Ask::remove: return QStringLiteral("Delete Profile");
    case Ask::restore: return QStringLiteral("Restore Defaults");
  }
  return {};
}

void SceneProfilesSectionModel::apply(const QString& id) {
  if (auto uuid = Uuid::parse(id.toStdString()); uuid && profiles_) profiles_->apply(*uuid);
}

void SceneProfilesSectionModel::toggleExpanded(const QString& id) {
  const std::optional<Uuid> uuid = Uuid::parse(id.toStdString());
  if (!uuid) return;
  expanded_ = expanded_ == uuid ? std::nullopt : uuid;
  refresh();
}

void SceneProfilesSectionModel::openSave() {
  if (saving_) return;
  saving_ = true;
  saveName_.clear();
  saveSymbol_ = QString::fromUtf8(newProfileSymbol.data(), qsizetype(newProfileSymbol.size()));
  Q_EMIT changed();
}

void SceneProfilesSectionModel::save() {
  if (!saving_ || !profiles_) return;
  saving_ = false;
  // The new profile's row opens, so the user sees what was kept.
  expanded_ = profiles_->saveCurrent(saveName_.toStdString(), saveSymbol_.toStdString()).id;
  saveName_.clear();
  refresh();
}

void SceneProfilesSectionModel::cancelSave() {
  if (!saving_) return;
  saving_ = false;
  Q_EMIT changed();
}

void SceneProfilesSectionModel::rename(const QString& id, const QString& name) {
  if (auto uuid = Uuid::parse(id.toStdString()); uuid && profiles_) profiles_->rename(*uuid, name.toStdString());
}

QString SceneProfilesSectionModel::commitRename(const QString& id, const QString& typed) {
  const auto uuid = Uuid::parse(id.toStdString());
  const SceneProfile* p = uuid && profiles_ ? profiles_->profile(*uuid) : nullptr;
  if (!p) return typed;
  const std::string stored = p->name;
  if (auto name = committedName(typed.toStdString(), stored)) {
    profiles_->rename(*uuid, *name);
    return QString::fromStdString(*name);
  }
  // Blank: the stored name comes back; unchanged: the field keeps what it shows.
  return typed.trimmed().isEmpty() ? QString::fromStdString(stored) : typed;
}

void SceneProfilesSectionModel::setSymbol(const QString& id, const QString& symbol) {
  if (auto uuid = Uuid::parse(id.toStdString()); uuid && profiles_) {
    profiles_->setSymbol(*uuid, symbol.toStdString());
  }
}

void SceneProfilesSectionModel::setSaveSymbol(const QString& symbol) {
  if (symbol == saveSymbol_) return;
  saveSymbol_ = symbol;
  Q_EMIT changed();
}

QVariantList SceneProfilesSectionModel::symbolChoices() const {
  QVariantList out;
  for (const auto& c : profileSymbolChoices()) {
    out.push_back(QVariantMap{{"symbol", QString::fromUtf8(c.symbol.data(), qsizetype(c.symbol.size()))},
                              {"name", QString::fromUtf8(c.name.data(), qsizetype(c.name.size()))}});
  }
  return out;
}

void SceneProfilesSectionModel::askOverwrite(const QString& id) {
  const auto uuid = Uuid::parse(id.toStdString());
  const SceneProfile* p = uuid && profiles_ ? profiles_->profile(*uuid) : nullptr;
  if (!p) return;
  confirmation_ = Confirmation{Ask::overwrite, uuid, q(p->name)};
  Q_EMIT changed();
}

void SceneProfilesSectionModel::askDelete(const QString& id) {
  const auto uuid = Uuid::parse(id.toStdString());
  const SceneProfile* p = uuid && profiles_ ? profiles_->profile(*uuid) : nullptr;
  if (!p) return;
  confirmation_ = Confirmation{Ask::remove, uuid, q(p->name)};
  Q_EMIT changed();
}

void SceneProfilesSectionModel::askRestore() {
  confirmation_ = Confirmation{Ask::restore, std::nullopt, {}};
  Q_EMIT changed();
}

void SceneProfilesSectionModel::confirm() {
  if (!confirmation_ || !profiles_) return;
  const Confirmation done = *confirmation_;
  confirmation_.reset();
  switch (done.ask) {
    case Ask::overwrite: profiles_->overwrite(*done.id); break;
    case Ask::remove:
      if (expanded_ == done.id) expanded_.reset();
      profiles_->remove(*done.id);
      break;
    case Ask::restore:
      expanded_.reset();
      profiles_->restoreDefaults();
      break;
  }
  refresh();
}

void SceneProfilesSectionModel::cancelConfirmation() {
  if (!confirmation_) return;
  confirmation_.reset();
  Q_EMIT changed();
}

}  // namespace corvane
