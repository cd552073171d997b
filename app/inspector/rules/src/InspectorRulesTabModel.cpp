#include "corvane/app/inspector/rules/InspectorRulesTabModel.hpp"

#include <algorithm>

#include "corvane/app/inspector/data/RuleRecordQueries.hpp"
#include "corvane/app/inspector/ruleeditor/InspectorRuleSummaries.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

// Rows.

QVariant InspectorRuleRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const InspectorRuleRowTexts& row = rows()[static_cast<std::size_t>(index.row())];
  switch (role) {
    case idRole: return QString::fromStdString(row.id.text());
    case chipRole: return row.chip;
    case titleRole: return row.title;
    case hitsRole: return row.hits;
    case matchRole: return row.match;
    case actionRole: return row.action;
    case enabledRole: return row.enabled;
    case boxFillRole: return QVariant::fromValue(row.enabled ? Tone::Accent : Tone::Well);
    case boxOutlineRole: return QVariant::fromValue(row.enabled ? Tone::Accent : Tone::Hairline);
    default: return {};
  }
}

QHash<int, QByteArray> InspectorRuleRowsModel::roleNames() const {
  return {{idRole, "ruleId"},      {chipRole, "chip"},       {titleRole, "title"},
          {hitsRole, "hits"},      {matchRole, "matchText"}, {actionRole, "action"},
          {enabledRole, "ruleOn"}, {boxFillRole, "boxFill"}, {boxOutlineRole, "boxOutline"}};
}

// The tab.

InspectorRulesTabModel::InspectorRulesTabModel(InspectorPauseParts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      queue_(parts_, [this](const InspectorRule& rule, const Uuid& before) { insert(rule, before); }) {
  if (parts_.settings) {
    connect(parts_.settings, &FilterSettingsState::settingsChanged, this, &InspectorRulesTabModel::refreshRows);
    connect(parts_.settings, &FilterSettingsState::settingsNotApplied, this, [this](const QString& message) {
      // Only the outcome of this tab's own writes is said here.
      if (!awaitingOutcome_) return;
      setApplyError(QStringLiteral("The rules were not applied. ") + message);
    });
  }
  if (parts_.store)
    connect(parts_.store, &InspectorRulesStore::hitsChanged, this, &InspectorRulesTabModel::refreshRows);
  refreshRows();
}

const std::vector<InspectorRule>& InspectorRulesTabModel::rules() const {
  static const std::vector<InspectorRule> none;
  return parts_.settings ? parts_.settings->settings().inspector.rules : none;
}

QVariantMap InspectorRulesTabModel::texts() const {
  return {
      {QStringLiteral("header"), QStringLiteral("Rules, applied top to bottom")},
      {QStringLiteral("newRule"), QStringLiteral("New rule")},
      {QStringLiteral("newRuleHelp"),
       QStringLiteral("Add a breakpoint, map local, map remote, rewrite, slow or block rule (Ctrl+Shift+N)")},
      {QStringLiteral("footnote"),
       QStringLiteral("Drag to reorder. Double click to edit. Rules apply to HTTP and decrypted HTTPS, to connections "
                      "opened after the rule is on.")},
      {QStringLiteral("emptyTitle"), QStringLiteral("No rules yet")},
      {QStringLiteral("emptySymbol"), QStringLiteral("list.bullet.rectangle")},
      {QStringLiteral("emptyDescription"),
       QStringLiteral("Pause a request and edit it, answer from a file, send it to another server, rewrite headers or "
                      "JSON, slow it down, or block it. Rules apply to the apps Inspector watches.")},
      {QStringLiteral("on"), QStringLiteral("On")},
      {QStringLiteral("edit"), QStringLiteral("Edit...")},
      {QStringLiteral("duplicate"), QStringLiteral("Duplicate")},
      {QStringLiteral("delete"), QStringLiteral("Delete")},
  };
}

std::string InspectorRulesTabModel::appName(const AppMatcher& matcher) const {
  if (parts_.latestApp) {
    if (const std::optional<AppIdentity> app = parts_.latestApp(matcher))
      return displayNameFromPath(*app, parts_.programEntries.get());
  }
  return displayName(matcher);
}

void InspectorRulesTabModel::refreshRows() {
  std::vector<InspectorRuleRowTexts> rows;
  const auto names = [this](const AppMatcher& matcher) { return appName(matcher); };
  for (const InspectorRule& rule : rules()) {
    const InspectorRuleKind kind = kindOf(rule.action);
    const InspectorRuleKindChip chip = kindChip(kind);
    InspectorRuleRowTexts row;
    row.id = rule.id;
    row.chip = {{QStringLiteral("label"), QString::fromStdString(chip.label)},
                {QStringLiteral("ink"), static_cast<int>(chip.ink)},
                {QStringLiteral("tint"), static_cast<int>(chip.tint)},
                {QStringLiteral("tintOpacity"), chip.tintOpacity},
                {QStringLiteral("width"), InspectorRuleKindChip::width}};
    row.title = QString::fromStdString(rule.title.empty() ? std::string(label(kind)) : rule.title);
    row.hits = QString::fromStdString(hitCountText(parts_.store ? parts_.store->hitsFor(rule.id) : 0));
    row.match = QString::fromStdString(summary(rule.match, names));
    row.action = QString::fromStdString(summary(rule.action));
    row.enabled = rule.enabled;
    rows.push_back(std::move(row));
  }
  const bool had = rows_.rowCount() > 0;
  rows_.replaceRows(std::move(rows));
  if (had != (rows_.rowCount() > 0)) Q_EMIT rulesChanged();
}

void InspectorRulesTabModel::save(std::vector<InspectorRule> rules) {
  if (!parts_.settings) return;
  InspectorSettings inspector = parts_.settings->settings().inspector;
  inspector.rules = std::move(rules);
  setApplyError({});
  awaitingOutcome_ = true;
  (void)parts_.settings->applyInspector(inspector);
  // The filter's link says at once when nothing could be sent; a later refusal or silence comes
  // while no other write of this tab is under way.
}

void InspectorRulesTabModel::upsert(const InspectorRule& rule) {
  std::vector<InspectorRule> list = rules();
  const auto found = std::ranges::find(list, rule.id, &InspectorRule::id);
  if (found != list.end()) {
    *found = rule;
  } else {
    list.push_back(rule);
  }
  save(std::move(list));
  setSelection(rule.id);
}

void InspectorRulesTabModel::setEnabled(bool enabled, const Uuid& id) {
  std::vector<InspectorRule> list = rules();
  const auto found = std::ranges::find(list, id, &InspectorRule::id);
  if (found == list.end()) return;
  found->enabled = enabled;
  save(std::move(list));
}

void InspectorRulesTabModel::duplicate(const InspectorRule& rule) {
  InspectorRule copy = rule;
  copy.id = Uuid::random();
  copy.title += " copy";
  std::vector<InspectorRule> list = rules();
  const auto found = std::ranges::find(list, rule.id, &InspectorRule::id);
  if (found == list.end()) {
    list.push_back(std::move(copy));
  } else {
    list.insert(found + 1, std::move(copy));
  }
  save(std::move(list));
}

void InspectorRulesTabModel::remove(const std::vector<Uuid>& ids) {
  std::vector<InspectorRule> list = rules();
  std::erase_if(list, [&](const InspectorRule& rule) { return std::ranges::find(ids, rule.id) != ids.end(); });
  save(std::move(list));
  if (selection_ && std::ranges::find(ids, *selection_) != ids.end()) setSelection(std::nullopt);
}

void InspectorRulesTabModel::deleteRows(const std::set<std::size_t>& offsets) {
  std::vector<Uuid> ids;
  const std::vector<InspectorRule>& list = rules();
  for (const std::size_t offset : offsets) {
    if (offset < list.size()) ids.push_back(list[offset].id);
  }
  remove(ids);
}

void InspectorRulesTabModel::move(const std::set<std::size_t>& offsets, std::size_t destination) {
  save(movingRules(rules(), offsets, destination));
}

void InspectorRulesTabModel::editFirst(const std::set<Uuid>& ids) {
  if (ids.empty()) return;
  const std::vector<InspectorRule>& list = rules();
  const auto found = std::ranges::find(list, *ids.begin(), &InspectorRule::id);
  if (found == list.end()) return;
  editing_ = EditorTarget{*found};
  remakeEditor();
  Q_EMIT editingChanged();
}

void InspectorRulesTabModel::insert(const InspectorRule& rule, const Uuid& before) {
  std::vector<InspectorRule> list = rules();
  const auto found = std::ranges::find(list, before, &InspectorRule::id);
  list.insert(found, rule);
  save(std::move(list));
}

std::optional<InspectorRule> InspectorRulesTabModel::ruleAt(int row) const {
  const std::vector<InspectorRule>& list = rules();
  if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return std::nullopt;
  return list[static_cast<std::size_t>(row)];
}

void InspectorRulesTabModel::select(const QString& id) {
  setSelection(id.isEmpty() ? std::nullopt : Uuid::parse(id.toStdString()));
}

void InspectorRulesTabModel::newRule() {
  editing_ = EditorTarget{};
  remakeEditor();
  Q_EMIT editingChanged();
}

void InspectorRulesTabModel::editRow(int row) {
  if (const std::optional<InspectorRule> rule = ruleAt(row)) editFirst({rule->id});
}

void InspectorRulesTabModel::remakeEditor() {
  // The sheet that showed the last editor goes at the event loop's next turn: its model is kept
  // until the editor after it, so the sheet never reads a model already gone. Made before the
  // view hears of the change (QML's handlers run before other slots).
  retired_ = std::move(editor_);
  if (!editing_ || !parts_.editorEnvironment) return;
  const InspectorRuleEditorTarget target =
      editing_->rule ? InspectorRuleEditorTarget::edit(*editing_->rule) : InspectorRuleEditorTarget::newRule();
  editor_ = std::make_unique<InspectorRuleEditorModel>(parts_.editorEnvironment, target,
                                                       [this](const InspectorRule& rule) { upsert(rule); });
  // The sheet is taken down after its own signal has run.
  connect(editor_.get(), &InspectorRuleEditorModel::closed, this, &InspectorRulesTabModel::closeEditor,
          Qt::QueuedConnection);
}

void InspectorRulesTabModel::closeEditor() {
  if (!editing_) return;
  editing_.reset();
  remakeEditor();
  Q_EMIT editingChanged();
}

void InspectorRulesTabModel::setRowEnabled(int row, bool enabled) {
  if (const std::optional<InspectorRule> rule = ruleAt(row)) setEnabled(enabled, rule->id);
}

void InspectorRulesTabModel::duplicateRow(int row) {
  if (const std::optional<InspectorRule> rule = ruleAt(row)) duplicate(*rule);
}

void InspectorRulesTabModel::deleteRow(int row) {
  if (const std::optional<InspectorRule> rule = ruleAt(row)) remove({rule->id});
}

void InspectorRulesTabModel::deleteSelected() {
  if (selection_) remove({*selection_});
}

void InspectorRulesTabModel::moveRow(int from, int to) {
  if (from < 0 || to < 0) return;
  move({static_cast<std::size_t>(from)}, static_cast<std::size_t>(to));
}

void InspectorRulesTabModel::setSelection(std::optional<Uuid> selection) {
  if (selection == selection_) return;
  selection_ = selection;
  Q_EMIT selectionChanged();
}

void InspectorRulesTabModel::setApplyError(QString text) {
  if (text == applyError_) return;
  applyError_ = std::move(text);
  Q_EMIT applyErrorChanged();
}

}  // namespace corvane
