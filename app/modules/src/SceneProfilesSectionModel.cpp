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

}  // namespace

QString quotedName(const std::string& name) {
  QString text = q(name);
  text.replace(u'"', QStringLiteral("\\\""));
  return u'"' + text + u'"';
}

QVariant ProfileRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Row& r = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole: return r.id;
    case NameRole: return r.name;
    case SymbolRole: return r.symbol;
    case StanceRole: return r.stance;
    case BlocklistRole: return r.blocklist;
    case InboundRole: return r.inbound;
    case DataBudgetRole: return r.dataBudget;
    case PromptRole: return r.prompt;
    case DifferingRole: return r.differing;
    case InEffectRole: return r.inEffect;
    case FillRole: return static_cast<int>(r.inEffect ? Tone::Selection : Tone::Clear);
    case SymbolToneRole: return static_cast<int>(r.inEffect ? Tone::Accent : Tone::Secondary);
    case ExpandedRole: return r.expanded;
    case SummaryRole: return r.summary;
    case ChangesRole: return r.changes;
    case MissingRole: return r.missing;
    default: return {};
  }
}

QHash<int, QByteArray> ProfileRowsModel::roleNames() const {
  return {{IdRole, "profileId"},          {NameRole, "name"},           {SymbolRole, "symbol"},
          {StanceRole, "stance"},         {BlocklistRole, "blocklist"}, {InboundRole, "inbound"},
          {DataBudgetRole, "dataBudget"}, {PromptRole, "prompt"},       {DifferingRole, "differing"},
          {InEffectRole, "inEffect"},     {ExpandedRole, "expanded"},   {SummaryRole, "summary"},
          {ChangesRole, "changes"},       {MissingRole, "missing"},     {FillRole, "fill"},
          {SymbolToneRole, "symbolTone"}};
}

SceneProfilesSectionModel::SceneProfilesSectionModel(SceneProfilesManager* profiles, ModuleManager* modules,
                                                     FilterSettingsState* rules, QObject* parent)
    : QObject(parent), profiles_(profiles), modules_(modules), rules_(rules), rows_(this) {
  if (profiles_) {
    connect(profiles_, &SceneProfilesManager::profilesChanged, this, &SceneProfilesSectionModel::refresh);
    connect(profiles_, &SceneProfilesManager::setUpChanged, this, &SceneProfilesSectionModel::refresh);
  }
  refresh();
}

QStringList SceneProfilesSectionModel::columnTitles() const {
  QStringList titles{QStringLiteral("Profile")};
  for (ProfileColumn column : allProfileColumns) titles.append(q(corvane::title(column)));
  return titles;
}

QStringList SceneProfilesSectionModel::columnKeys() const {
  QStringList keys{QStringLiteral("name")};
  for (ProfileColumn column : allProfileColumns) keys.append(columnKey(column));
  return keys;
}

double SceneProfilesSectionModel::columnWeight(ProfileColumn column) {
  switch (column) {
    case ProfileColumn::stance: return 1.5;
    case ProfileColumn::dataBudget: return 1.2;
    case ProfileColumn::promptTimeout: return 0.8;
    case ProfileColumn::blocklist:
    case ProfileColumn::inbound: return 1;
  }
  return 1;
}

double SceneProfilesSectionModel::columnWeight(const QString& key) const {
  for (ProfileColumn column : allProfileColumns) {
    if (columnKey(column) == key) return columnWeight(column);
  }
  return 1;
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
      row.blocklist = outline.modules.contains(ModuleID::trackerBlocker);
      row.inbound = outline.modules.contains(ModuleID::inboundFirewall);
      row.dataBudget = outline.modules.contains(ModuleID::dataBudget);
      row.prompt = q(ProfileOutline::durationText(outline.promptTimeout));
      for (ProfileColumn column : profiles_->differingColumns(p)) row.differing.append(columnKey(column));
      row.inEffect = active && active->id == p.id;
      row.expanded = expanded_ == p.id;
      row.summary = q(outline.summary());
      for (const std::string& line : profiles_->changes(p)) row.changes.append(q(line));
      QStringList missing;
      for (ModuleID id : profiles_->missingModules(p)) missing.append(q(ModuleManifest::manifest(id).name));
      if (!missing.isEmpty()) row.missing = QStringLiteral("Not installed: ") + missing.join(QStringLiteral(", "));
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
  if (rules_ && rules_->settings().networkLock) {
    return QStringLiteral("Network Lock is on. Profiles do not change it.");
  }
  if (nowCustom()) return QStringLiteral("These settings match none of your profiles.");
  return {};
}

void SceneProfilesSectionModel::setSaveName(const QString& name) {
  if (name == saveName_) return;
  saveName_ = name;
  Q_EMIT changed();
}

QString SceneProfilesSectionModel::savePlaceholder() const {
  return QStringLiteral("Profile ") + QString::number(profiles_ ? profiles_->profiles().size() + 1 : 1);
}

QString SceneProfilesSectionModel::saveFormNote() const {
  return QStringLiteral(
             "Saves how new connections are treated, the prompt timings, traffic measuring and which of "
             "Blocklist, Inbound Firewall and Data Budget are on: ") +
         nowSummary();
}

QString SceneProfilesSectionModel::profileName(const std::optional<Uuid>& id) const {
  if (!id || !profiles_) return {};
  const SceneProfile* p = profiles_->profile(*id);
  return p ? quotedName(p->name) : QString();
}

QString SceneProfilesSectionModel::confirmTitle() const {
  if (!confirmation_) return {};
  switch (confirmation_->ask) {
    case Ask::overwrite: return QStringLiteral("Update ") + profileName(confirmation_->id) + QStringLiteral("?");
    case Ask::remove: return QStringLiteral("Delete ") + profileName(confirmation_->id) + QStringLiteral("?");
    case Ask::restore: return QStringLiteral("Restore the default profiles?");
  }
  return {};
}

QString SceneProfilesSectionModel::confirmMessage() const {
  if (!confirmation_) return {};
  switch (confirmation_->ask) {
    case Ask::overwrite: return QStringLiteral("The profile takes the current setup: ") + nowSummary();
    case Ask::remove: return QStringLiteral("The profile is removed. The settings in effect do not change.");
    case Ask::restore:
      return QStringLiteral(
          "Home, Work, Travel and Lockdown come back as shipped, and profiles you saved are "
          "removed. The settings in effect do not change.");
  }
  return {};
}

QString SceneProfilesSectionModel::confirmButton() const {
  if (!confirmation_) return {};
  switch (confirmation_->ask) {
    case Ask::overwrite: return QStringLiteral("Update");
    case Ask::remove: return QStringLiteral("Delete");
    case Ask::restore: return QStringLiteral("Restore");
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
  profiles_->saveCurrent(saveName_.toStdString(), saveSymbol_.toStdString());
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
  if (auto uuid = Uuid::parse(id.toStdString())) {
    confirmation_ = Confirmation{Ask::overwrite, uuid};
    Q_EMIT changed();
  }
}

void SceneProfilesSectionModel::askDelete(const QString& id) {
  if (auto uuid = Uuid::parse(id.toStdString())) {
    confirmation_ = Confirmation{Ask::remove, uuid};
    Q_EMIT changed();
  }
}

void SceneProfilesSectionModel::askRestore() {
  confirmation_ = Confirmation{Ask::restore, std::nullopt};
  Q_EMIT changed();
}

void SceneProfilesSectionModel::confirm() {
  if (!confirmation_ || !profiles_) return;
  const Confirmation done = *confirmation_;
  confirmation_.reset();
  switch (done.ask) {
    case Ask::overwrite: profiles_->overwrite(*done.id); break;
    case Ask::remove: profiles_->remove(*done.id); break;
    case Ask::restore: profiles_->restoreDefaults(); break;
  }
  refresh();
}

void SceneProfilesSectionModel::cancelConfirmation() {
  if (!confirmation_) return;
  confirmation_.reset();
  Q_EMIT changed();
}

}  // namespace corvane
