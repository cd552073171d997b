#include "corvane/app/rules/SimpleRulesModel.hpp"

#include <QTimer>
#include <algorithm>

#include "RulesListChanges.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

std::optional<Uuid> idOf(const QString& key) { return Uuid::parse(key.toStdString()); }

}  // namespace

SimpleRulesModel::SimpleRulesModel(RulesEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      allowed_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"appName", "appPath", "usageLine", "usageExpired",
                                                                "ruleEnabled", "highlighted", "first", "fill",
                                                                "usageTone"})),
      blocked_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"appName", "appPath", "usageLine", "usageExpired",
                                                                "ruleEnabled", "highlighted", "first", "fill",
                                                                "usageTone"})),
      travel_(std::make_unique<RestrictionControlModel>(&environment->filterSettings(), RestrictionMode::travel)),
      lock_(std::make_unique<RestrictionControlModel>(&environment->filterSettings(), RestrictionMode::lock)),
      defaultVerdict_(std::make_unique<DefaultVerdictModel>(&environment->filterSettings())),
      actions_(std::make_unique<RulesActionsModel>(environment)),
      organization_(std::make_unique<OrganizationRulesModel>(environment)) {
  connectRulesListChanges(environment_, this, [this] { scheduleRefresh(); });
  connect(environment_, &RulesEnvironment::pendingRuleRevealChanged, this, [this] { consumePendingReveal(); });
  refresh();
}

bool SimpleRulesModel::glow() const { return environment_ && environment_->isGlowStyle(); }
bool SimpleRulesModel::showsBanner() const {
  return environment_ && environment_->filterSettings().isNetworkRestricted();
}
RootModelLink* SimpleRulesModel::bannerLink() const { return environment_ ? environment_->bannerLink() : nullptr; }

void SimpleRulesModel::appeared() { consumePendingReveal(); }

void SimpleRulesModel::setEnabled(const QString& key, bool on) {
  if (!environment_) return;
  for (Rule rule : environment_->rulesState().rules()) {
    if (QString::fromStdString(rule.id.text()) != key) continue;
    if (rule.enabled == on) return;
    rule.enabled = on;
    environment_->rulesState().updateRule(rule);
    return;
  }
}

void SimpleRulesModel::remove(const QString& key) {
  if (!environment_) return;
  if (const auto id = idOf(key)) environment_->rulesState().removeRule(*id);
}

void SimpleRulesModel::switchToGeek() {
  if (environment_) environment_->switchToGeekMode();
}

void SimpleRulesModel::consumePendingReveal() {
  if (!environment_) return;
  const std::optional<Uuid> id = environment_->pendingRuleReveal();
  if (!id) return;
  const auto& rules = environment_->rulesState().rules();
  const auto found = std::find_if(rules.begin(), rules.end(), [&](const Rule& r) { return r.id == *id; });
  if (found == rules.end()) {
    environment_->setPendingRuleReveal(std::nullopt);
    return;
  }
  const SimpleLists lists = simpleLists(rules);
  const bool listed =
      std::any_of(lists.allowed.begin(), lists.allowed.end(), [&](const Rule& r) { return r.id == *id; }) ||
      std::any_of(lists.blocked.begin(), lists.blocked.end(), [&](const Rule& r) { return r.id == *id; });
  if (!listed) {
    // Geek mode takes the request up when its table comes on screen.
    environment_->switchToGeekMode();
    return;
  }
  highlighted_ = QString::fromStdString(id->text());
  environment_->setPendingRuleReveal(std::nullopt);
  flush();
  Q_EMIT revealRequested(highlighted_);
}

void SimpleRulesModel::scheduleRefresh() {
  if (refreshPosted_) return;
  refreshPosted_ = true;
  QTimer::singleShot(0, this, [this] { flush(); });
}

void SimpleRulesModel::flush() {
  refreshPosted_ = false;
  refresh();
  Q_EMIT changed();
}

void SimpleRulesModel::refresh() {
  if (!environment_) return;
  const FilterSettings& settings = environment_->filterSettings().settings();
  const auto& rules = environment_->rulesState().rules();
  const auto& events = environment_->connectionLog().events();
  const Date now = environment_->now();
  const auto hits = ruleHitCounts(rules, events, effectiveDefaultVerdict(settings), settings.preferExactHost);
  const SimpleLists lists = simpleLists(rules);
  const auto rowsOf = [&](const std::vector<Rule>& list) {
    std::vector<QVariantMap> rows;
    for (const Rule& rule : list) {
      const auto identity = latestIdentity(events, rule.app);
      std::string path;
      if (const auto* p = rule.app.as<AppMatcher::Path>())
        path = p->path;
      else if (identity)
        path = identity->path;
      const auto hit = hits.find(rule.id);
      rows.push_back(
          {{QStringLiteral("key"), text(rule.id.text())},
           {QStringLiteral("appName"),
            text(identity ? displayNameFromPath(*identity, environment_->programEntries()) : displayName(rule.app))},
           {QStringLiteral("appPath"), text(path)},
           {QStringLiteral("usageLine"), text(usageText(rule, hit == hits.end() ? 0 : hit->second, now))},
           {QStringLiteral("usageExpired"), rule.isExpired(now)},
           {QStringLiteral("ruleEnabled"), rule.enabled},
           {QStringLiteral("highlighted"), highlighted_ == text(rule.id.text())},
           {QStringLiteral("first"), rows.empty()},
           // A rule just revealed is highlighted; an expired rule's usage line is red.
           {QStringLiteral("fill"),
            QVariant::fromValue(highlighted_ == text(rule.id.text()) ? Tone::AccentTint : Tone::Clear)},
           {QStringLiteral("usageTone"), QVariant::fromValue(rule.isExpired(now) ? Tone::Red : Tone::Secondary)}});
    }
    return rows;
  };
  allowed_->setRows(rowsOf(lists.allowed));
  blocked_->setRows(rowsOf(lists.blocked));
  detailed_ = lists.detailed;
}

}  // namespace corvane
