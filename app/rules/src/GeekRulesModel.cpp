#include "corvane/app/rules/GeekRulesModel.hpp"

#include <algorithm>

#include "RulesListChanges.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

QVariant expiryTone(ExpiryUrgency urgency) {
  switch (urgency) {
    case ExpiryUrgency::none: return QVariant::fromValue(Tone::Tertiary);
    case ExpiryUrgency::later: return QVariant::fromValue(Tone::Primary);
    case ExpiryUrgency::soon: return QVariant::fromValue(Tone::Amber);
    case ExpiryUrgency::expired: return QVariant::fromValue(Tone::Red);
  }
  return QVariant::fromValue(Tone::Tertiary);
}

std::string transportText(const Rule& rule) {
  if (!rule.transport) return "any";
  switch (*rule.transport) {
    case TransportProtocol::tcp: return "TCP";
    case TransportProtocol::udp: return "UDP";
    case TransportProtocol::other: return "OTHER";
  }
  return "any";
}

std::optional<Uuid> idOf(const QString& key) { return Uuid::parse(key.toStdString()); }

}  // namespace

GeekRulesModel::GeekRulesModel(RulesEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      rows_(std::make_unique<KeyedMapRows>(QList<QByteArray>{
          "ruleEnabled", "action",        "appName",   "appDetail",  "hostText",   "hostIsAny",  "hostKind",
          "portText",    "portIsAny",     "protoText", "protoIsAny", "expiryText", "expiryTone", "pipsHost",
          "pipsPort",    "pipsTransport", "hits",      "hitsHelp",   "hitsLabel",  "dimmed",     "selected",
          "hostTone",    "portTone",      "protoTone", "hitsTone"})),
      travel_(std::make_unique<RestrictionControlModel>(&environment->filterSettings(), RestrictionMode::travel)),
      lock_(std::make_unique<RestrictionControlModel>(&environment->filterSettings(), RestrictionMode::lock)),
      defaultVerdict_(std::make_unique<DefaultVerdictModel>(&environment->filterSettings())),
      actions_(std::make_unique<RulesActionsModel>(environment)),
      organization_(std::make_unique<OrganizationRulesModel>(environment)) {
  connectRulesListChanges(environment_, this, [this] { scheduleRefresh(); });
  connect(environment_, &RulesEnvironment::rulesSearchChanged, this, [this] { scheduleRefresh(); });
  connect(environment_, &RulesEnvironment::pendingRuleRevealChanged, this, [this] { consumePendingReveal(); });
  // Expiry labels are relative to now.
  clockTick_.setInterval(30000);
  connect(&clockTick_, &QTimer::timeout, this, [this] { scheduleRefresh(); });
  clockTick_.start();
  refresh();
}

GeekRulesModel::~GeekRulesModel() = default;

bool GeekRulesModel::glow() const { return environment_ && environment_->isGlowStyle(); }
bool GeekRulesModel::showsBanner() const {
  return environment_ && environment_->filterSettings().isNetworkRestricted();
}
RootModelLink* GeekRulesModel::bannerLink() const { return environment_ ? environment_->bannerLink() : nullptr; }
QString GeekRulesModel::search() const { return environment_ ? text(environment_->rulesSearch()) : QString(); }

QString GeekRulesModel::noRulesDescription() const {
  return environment_ ? text(corvane::noRulesDescription(environment_->filterSettings().settings())) : QString();
}

int GeekRulesModel::everythingElseVerdict() const {
  if (!environment_) return 0;
  const FilterSettingsState& settings = environment_->filterSettings();
  return static_cast<int>(settings.isNetworkRestricted() ? Verdict::deny : settings.settings().defaultVerdict);
}

QString GeekRulesModel::everythingElseCaption() const {
  return environment_ ? text(defaultVerdictCaption(environment_->filterSettings().settings())) : QString();
}

QString GeekRulesModel::footerCount() const {
  const std::size_t count = environment_ ? environment_->rulesState().rules().size() : 0;
  return QString::number(count) + QStringLiteral(" rules, listed in evaluation order");
}

QString GeekRulesModel::footerTally() const {
  if (!environment_) return {};
  const RuleStateCounts counts = ruleStateCounts(environment_->rulesState().rules(), environment_->now());
  return text(ruleStateCountsText(counts.active, counts.disabled, counts.expired));
}

QVariantList GeekRulesModel::tableColumns(double tableWidth) const {
  QVariantList columns;
  for (const RulesTableColumn& column : rulesTableColumns(tableWidth)) {
    columns.push_back(
        QVariantMap{{QStringLiteral("width"), column.width}, {QStringLiteral("trailing"), column.trailing}});
  }
  return columns;
}

void GeekRulesModel::appeared() {
  consumePendingReveal();
  if (!environment_ || !environment_->isDemo() || !environment_->demoOpensEditor()) return;
  for (const Rule& rule : environment_->rulesState().rules()) {
    if (rule.host && rule.port) {
      openEditorFor(rule, false);
      return;
    }
  }
}

void GeekRulesModel::setSearch(const QString& value) {
  if (environment_) environment_->setRulesSearch(value.toStdString());
}

std::optional<Rule> GeekRulesModel::ruleWithKey(const QString& key) const {
  if (!environment_) return std::nullopt;
  const std::optional<Uuid> id = idOf(key);
  if (!id) return std::nullopt;
  for (const Rule& rule : environment_->rulesState().rules()) {
    if (rule.id == *id) return rule;
  }
  return std::nullopt;
}

void GeekRulesModel::openEditorFor(const Rule& rule, bool isNew) {
  // A sheet for another rule replaces the open one.
  RuleEditorModel* previous = editor_.release();
  editor_ = std::make_unique<RuleEditorModel>(environment_, rule, isNew);
  RuleEditorModel* opened = editor_.get();
  connect(opened, &RuleEditorModel::closed, this, [this, opened] {
    if (editor_.get() != opened) return;
    editor_.release();
    Q_EMIT editorChanged();
    // Deleted once the sheet's own handler has returned and the view let go of it.
    opened->deleteLater();
  });
  Q_EMIT editorChanged();
  if (previous) previous->deleteLater();
}

void GeekRulesModel::startNewRule() {
  if (!environment_) return;
  Rule rule;
  rule.id = Uuid::random();
  rule.app = AppMatcher::signedBy("");
  rule.action = Verdict::allow;
  rule.createdAt = environment_->now();
  rule.enabled = true;
  openEditorFor(rule, true);
}

void GeekRulesModel::openEditor(const QString& key) {
  if (auto rule = ruleWithKey(key)) openEditorFor(*rule, false);
}

void GeekRulesModel::duplicate(const QString& key) {
  auto rule = ruleWithKey(key);
  if (!rule || !environment_) return;
  rule->id = Uuid::random();
  rule->createdAt = environment_->now();
  openEditorFor(*rule, true);
}

void GeekRulesModel::setEnabled(const QString& key, bool on) {
  auto rule = ruleWithKey(key);
  if (!rule || rule->enabled == on) return;
  rule->enabled = on;
  environment_->rulesState().updateRule(*rule);
}

void GeekRulesModel::setAction(const QString& key, int verdict) {
  auto rule = ruleWithKey(key);
  if (!rule || verdict < 0 || verdict > 2 || static_cast<int>(rule->action) == verdict) return;
  rule->action = static_cast<Verdict>(verdict);
  environment_->rulesState().updateRule(*rule);
}

void GeekRulesModel::deleteRules(const QStringList& keys) {
  if (keys.isEmpty() || !environment_) return;
  std::vector<Rule> kept;
  for (const Rule& rule : environment_->rulesState().rules()) {
    if (!keys.contains(QString::fromStdString(rule.id.text()))) kept.push_back(rule);
  }
  selection_.clear();
  environment_->rulesState().setRules(std::move(kept));
  flush();
}

void GeekRulesModel::select(const QString& key, bool extend) {
  if (!extend) {
    selection_ = QStringList{key};
  } else if (selection_.contains(key)) {
    selection_.removeAll(key);
  } else {
    selection_.append(key);
  }
  flush();
}

QVariantMap GeekRulesModel::menuFor(const QString& key) const {
  // A menu opened on a selected row acts on the whole selection.
  const QStringList keys = selection_.contains(key) ? selection_ : QStringList{key};
  QVariantMap menu;
  const std::optional<Rule> rule = keys.size() == 1 ? ruleWithKey(keys.front()) : std::nullopt;
  menu.insert(QStringLiteral("single"), rule.has_value());
  menu.insert(QStringLiteral("toggleTitle"),
              rule && rule->enabled ? QStringLiteral("Disable") : QStringLiteral("Enable"));
  menu.insert(QStringLiteral("deleteTitle"), text(deleteItemTitle(static_cast<std::size_t>(keys.size()))));
  menu.insert(QStringLiteral("keys"), keys);
  return menu;
}

void GeekRulesModel::showPrecedence() {
  if (precedence_) return;
  precedence_ = std::make_unique<PrecedencePaneModel>(environment_);
  connect(precedence_.get(), &PrecedencePaneModel::backRequested, this, &GeekRulesModel::showTable);
  precedence_->appeared();
  Q_EMIT paneChanged();
}

void GeekRulesModel::showTable() {
  if (!precedence_) return;
  PrecedencePaneModel* left = precedence_.release();
  Q_EMIT paneChanged();
  left->deleteLater();
}

void GeekRulesModel::scrollDone() {
  if (scrollTarget_ == -1) return;
  scrollTarget_ = -1;
  scrollKey_.clear();
  Q_EMIT scrollRequested();
}

void GeekRulesModel::consumePendingReveal() {
  if (!environment_) return;
  const std::optional<Uuid> id = environment_->pendingRuleReveal();
  if (!id) return;
  environment_->setPendingRuleReveal(std::nullopt);
  const QString key = QString::fromStdString(id->text());
  if (!ruleWithKey(key)) return;
  showTable();
  const auto& rules = environment_->rulesState().rules();
  const auto visible =
      visibleRules(rules, environment_->rulesSearch(), environment_->filterSettings().settings().preferExactHost);
  if (std::none_of(visible.begin(), visible.end(), [&](const Rule& r) { return r.id == *id; })) {
    environment_->setRulesSearch("");
  }
  selection_ = QStringList{key};
  scrollKey_ = key;
  flush();
}

void GeekRulesModel::scheduleRefresh() {
  if (refreshPosted_) return;
  refreshPosted_ = true;
  QTimer::singleShot(0, this, [this] { flush(); });
}

void GeekRulesModel::flush() {
  refreshPosted_ = false;
  refresh();
  Q_EMIT changed();
}

void GeekRulesModel::refresh() {
  if (!environment_) return;
  const FilterSettings& settings = environment_->filterSettings().settings();
  const auto& rules = environment_->rulesState().rules();
  const auto& events = environment_->connectionLog().events();
  const Date now = environment_->now();
  const auto visible = visibleRules(rules, environment_->rulesSearch(), settings.preferExactHost);
  const auto hits = ruleHitCounts(rules, events, effectiveDefaultVerdict(settings), settings.preferExactHost);

  std::vector<QVariantMap> rows;
  rows.reserve(visible.size());
  for (const Rule& rule : visible) {
    const QString key = text(rule.id.text());
    const auto hit = hits.find(rule.id);
    const std::int64_t n = hit == hits.end() ? 0 : hit->second;
    const SpecificityPips pips = SpecificityPips::of(rule);
    rows.push_back(
        {{QStringLiteral("key"), key},
         {QStringLiteral("ruleEnabled"), rule.enabled},
         {QStringLiteral("action"), static_cast<int>(rule.action)},
         {QStringLiteral("appName"), text(programName(events, rule.app, environment_->programEntries()))},
         {QStringLiteral("appDetail"), text(detailText(rule.app))},
         {QStringLiteral("hostText"), text(rule.host ? rule.host->description() : std::string("any"))},
         {QStringLiteral("hostIsAny"), !rule.host},
         {QStringLiteral("hostKind"), rule.host ? QString::fromUtf8(hostKindWord(*rule.host).data()) : QString()},
         {QStringLiteral("portText"), rule.port ? QString::number(*rule.port) : QStringLiteral("any")},
         {QStringLiteral("portIsAny"), !rule.port},
         {QStringLiteral("protoText"), text(transportText(rule))},
         {QStringLiteral("protoIsAny"), !rule.transport},
         {QStringLiteral("expiryText"), text(expiryText(rule, now))},
         {QStringLiteral("expiryTone"), expiryTone(expiryUrgency(rule, now, expiryUrgencyWindow))},
         {QStringLiteral("pipsHost"), pips.host},
         {QStringLiteral("pipsPort"), pips.port},
         {QStringLiteral("pipsTransport"), pips.transport},
         {QStringLiteral("hits"), static_cast<qlonglong>(n)},
         {QStringLiteral("hitsHelp"), text(hitsHelp(n))},
         {QStringLiteral("hitsLabel"), QString::number(n) + QStringLiteral(" hits")},
         {QStringLiteral("dimmed"), !rule.enabled || rule.isExpired(now)},
         {QStringLiteral("selected"), selection_.contains(key)},
         // "any" and a rule that never matched read quieter than what a rule names.
         {QStringLiteral("hostTone"), QVariant::fromValue(rule.host ? Tone::Primary : Tone::Tertiary)},
         {QStringLiteral("portTone"), QVariant::fromValue(rule.port ? Tone::Primary : Tone::Tertiary)},
         {QStringLiteral("protoTone"), QVariant::fromValue(rule.transport ? Tone::Primary : Tone::Tertiary)},
         {QStringLiteral("hitsTone"), QVariant::fromValue(n > 0 ? Tone::Primary : Tone::Tertiary)}});
  }
  rows_->setRows(std::move(rows));
  overlay_ = rules.empty() ? OverlayNoRules : visible.empty() ? OverlayNoMatches : OverlayNone;
  if (!scrollKey_.isEmpty()) {
    scrollTarget_ = rows_->indexOf(scrollKey_);
    scrollKey_.clear();
    if (scrollTarget_ != -1) Q_EMIT scrollRequested();
  }
}

}  // namespace corvane
