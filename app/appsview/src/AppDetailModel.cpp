#include "corvane/app/appsview/AppDetailModel.hpp"

#include <algorithm>

#include "corvane/app/appsview/FigureCellWidths.hpp"
#include "corvane/app/appsview/ProgramRuleRows.hpp"
#include "corvane/app/appsview/ServerRows.hpp"
#include "corvane/app/connections/RulesFromConnections.hpp"
#include "corvane/app/kit/PulseChart.hpp"
#include "corvane/shared/rules/PromptRule.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The processes the log saw running the program, newest first, each once: the dossier compares the
// first still running with the file on disk.
std::vector<std::int32_t> runningPids(const AppSummary& app) {
  constexpr std::size_t limit = 16;
  std::vector<std::int32_t> pids;
  for (const FlowEvent& event : app.events) {
    if (pids.size() >= limit) break;
    if (event.pid > 0 && std::find(pids.begin(), pids.end(), event.pid) == pids.end()) pids.push_back(event.pid);
  }
  return pids;
}

QVariantMap figure(const QString& title, std::int64_t value, Tone tone) {
  return {{QStringLiteral("title"), title},
          {QStringLiteral("value"), QString::number(value)},
          {QStringLiteral("tone"), QVariant::fromValue(tone)}};
}

}  // namespace

AppDetailModel::AppDetailModel(AppsEnvironment* environment, AppSummary app, bool shown, QObject* parent)
    : QObject(parent),
      environment_(environment),
      shown_(shown),
      rules_(
          std::make_unique<KeyedMapRows>(QList<QByteArray>{"enabled", "verdict", "tagTitle", "hostText", "portText",
                                                           "expiryText", "expiryTone", "specificityText", "dimmed"})),
      servers_(std::make_unique<KeyedMapRows>(QList<QByteArray>{
          "host", "verdict", "portsText", "countText", "share", "menuHelp", "menuAccessibleName", "allowTitle",
          "allowEnabled", "denyTitle", "denyEnabled", "showsRemove", "removeTitle", "barTone"})) {
  dossier_ = std::make_unique<AppDossierViewModel>(
      QString::fromStdString(app.identity.path), runningPids(app), environment_ && environment_->isGeekMode(),
      environment_ ? environment_->dossierPorts() : AppDossierViewModel::Ports{});
  pulseTimer_.setInterval(pulseTickMilliseconds);
  connect(&pulseTimer_, &QTimer::timeout, this, &AppDetailModel::tickPulse);
  setApp(std::move(app));
}

AppDetailModel::~AppDetailModel() = default;

QString AppDetailModel::shownPath() const { return qs(displayPath(app_.identity.path)); }

void AppDetailModel::setApp(AppSummary app) {
  app_ = std::move(app);
  name_ = qs(displayNameFromPath(app_.identity, environment_ ? environment_->programEntries() : nullptr));
  refresh();
  tickPulse();
}

void AppDetailModel::refresh() {
  if (!environment_) return;
  geek_ = environment_->isGeekMode();
  dossier_->setProgram(QString::fromStdString(app_.identity.path), runningPids(app_));
  dossier_->setGeek(geek_);
  updatePulseTimer();

  const std::optional<Verdict> verdict = environment_->appVerdict(app_.identity);
  appVerdict_ = static_cast<int>(verdict.value_or(Verdict::ask));

  const VerdictTally counts = verdictTally(app_.events);
  tally_ = {{QStringLiteral("allowed"), static_cast<qlonglong>(counts.allowed)},
            {QStringLiteral("denied"), static_cast<qlonglong>(counts.denied)},
            {QStringLiteral("asked"), static_cast<qlonglong>(counts.asked)}};
  figures_ = {
      figure(geek_ ? QStringLiteral("Flows") : QStringLiteral("Connections"),
             static_cast<std::int64_t>(app_.events.size()), Tone::Primary),
      figure(QStringLiteral("Allowed"), app_.count(Verdict::allow), Tone::Accent),
      figure(geek_ ? QStringLiteral("Denied") : QStringLiteral("Blocked"), app_.count(Verdict::deny), Tone::Red),
      figure(geek_ ? QStringLiteral("Hosts") : QStringLiteral("Servers"), static_cast<std::int64_t>(app_.hosts.size()),
             Tone::Primary),
  };

  const Date now = environment_->now();
  const std::vector<Rule> programRules = environment_->rulesFor(app_.identity);
  ruleCount_ = programRules.size();
  std::vector<QVariantMap> ruleRows;
  ruleRows.reserve(programRules.size());
  for (const Rule& rule : programRules) {
    const ProgramRuleRow row = programRuleRow(rule, now, !geek_);
    ruleRows.push_back({{QStringLiteral("key"), qs(row.id)},
                        {QStringLiteral("enabled"), row.enabled},
                        {QStringLiteral("verdict"), row.verdict},
                        {QStringLiteral("tagTitle"), qs(row.tagTitle)},
                        {QStringLiteral("hostText"), qs(row.hostText)},
                        {QStringLiteral("portText"), qs(row.portText)},
                        {QStringLiteral("expiryText"), qs(row.expiryText)},
                        {QStringLiteral("expiryTone"), QVariant::fromValue(row.expiryTone)},
                        {QStringLiteral("specificityText"), qs(row.specificityText)},
                        {QStringLiteral("dimmed"), row.dimmed}});
  }
  rules_->setRows(std::move(ruleRows));
  noRulesText_ = qs(noProgramRulesText(geek_, environment_->filterSettings().settings()));

  const double scale = serverScale(app_.hosts);
  const AppMatcher program = programMatcher(app_.identity);
  const std::vector<Rule>& stored = environment_->rulesState().rules();
  std::vector<QVariantMap> serverRows;
  const std::size_t listed = std::min(app_.hosts.size(), serverRowLimit);
  serverRows.reserve(listed);
  for (std::size_t i = 0; i < listed; ++i) {
    const ServerRow row = serverRow(app_.hosts[i], scale, program, stored, geek_);
    serverRows.push_back(
        {{QStringLiteral("key"), qs(row.host)},
         {QStringLiteral("host"), qs(row.host)},
         {QStringLiteral("verdict"), row.verdict},
         {QStringLiteral("barTone"), QVariant::fromValue(serverBarTone(static_cast<Verdict>(row.verdict)))},
         {QStringLiteral("portsText"), qs(row.portsText)},
         {QStringLiteral("countText"), qs(row.countText)},
         {QStringLiteral("share"), row.share},
         {QStringLiteral("menuHelp"), qs(row.menuHelp)},
         {QStringLiteral("menuAccessibleName"), qs(row.menuAccessibleName)},
         {QStringLiteral("allowTitle"), qs(row.allowTitle)},
         {QStringLiteral("allowEnabled"), row.allowEnabled},
         {QStringLiteral("denyTitle"), qs(row.denyTitle)},
         {QStringLiteral("denyEnabled"), row.denyEnabled},
         {QStringLiteral("showsRemove"), row.showsRemove},
         {QStringLiteral("removeTitle"), qs(row.removeTitle)}});
  }
  servers_->setRows(std::move(serverRows));
  Q_EMIT changed();
}

QVariantMap AppDetailModel::texts() const {
  return {{QStringLiteral("wholeApp"), QStringLiteral("Whole app")},
          {QStringLiteral("wholeAppHelp"),
           QStringLiteral("App wide rule. Ask means no app wide rule; specific rules and the default verdict decide.")},
          {QStringLiteral("pulseTitle"), QStringLiteral("Pulse")},
          {QStringLiteral("pulseDetail"), QStringLiteral("last hour")},
          {QStringLiteral("rulesTitle"), QStringLiteral("Rules")},
          {QStringLiteral("newRule"), QStringLiteral("New Rule...")},
          {QStringLiteral("edit"), QStringLiteral("Edit")},
          {QStringLiteral("removeRule"), QStringLiteral("Remove rule")},
          {QStringLiteral("enabled"), QStringLiteral("Enabled")},
          {QStringLiteral("showInRules"), QStringLiteral("Show in Rules")}};
}

QString AppDetailModel::serversTitle() const { return geek_ ? QStringLiteral("Hosts") : QStringLiteral("Servers"); }

QString AppDetailModel::serversDetail() const {
  return QString::number(app_.hosts.size()) +
         (geek_ ? QStringLiteral(", by flows") : QStringLiteral(", by connections"));
}

void AppDetailModel::setAppVerdict(int verdict) {
  if (!environment_) return;
  std::optional<Verdict> chosen;
  if (verdict == static_cast<int>(Verdict::allow)) chosen = Verdict::allow;
  if (verdict == static_cast<int>(Verdict::deny)) chosen = Verdict::deny;
  environment_->setAppVerdict(chosen, app_.identity);
  refresh();
}

std::optional<Rule> AppDetailModel::storedRule(const QString& id) const {
  if (!environment_) return std::nullopt;
  for (const Rule& rule : environment_->rulesState().rules()) {
    if (qs(rule.id.text()) == id) return rule;
  }
  return std::nullopt;
}

void AppDetailModel::openEditor(const Rule& rule) {
  if (!environment_ || !environment_->rulesEnvironment()) return;
  bool stored = false;
  for (const Rule& existing : environment_->rulesState().rules()) stored = stored || existing.id == rule.id;
  if (editor_) editor_.release()->deleteLater();
  editor_ = std::make_unique<RuleEditorModel>(environment_->rulesEnvironment(), rule, !stored);
  RuleEditorModel* opened = editor_.get();
  connect(opened, &RuleEditorModel::closed, this, [this, opened] {
    if (editor_.get() != opened) return;
    editor_.release()->deleteLater();
    Q_EMIT editorChanged();
  });
  Q_EMIT editorChanged();
}

void AppDetailModel::newRule() {
  if (environment_) openEditor(newProgramRule(app_.identity, environment_->now()));
}

void AppDetailModel::editRule(const QString& id) {
  if (const std::optional<Rule> rule = storedRule(id)) openEditor(*rule);
}

void AppDetailModel::setRuleEnabled(const QString& id, bool enabled) {
  std::optional<Rule> rule = storedRule(id);
  if (!rule) return;
  rule->enabled = enabled;
  environment_->rulesState().updateRule(*rule);
}

void AppDetailModel::removeRule(const QString& id) {
  if (const std::optional<Rule> rule = storedRule(id)) environment_->rulesState().removeRule(rule->id);
}

void AppDetailModel::showInRules(const QString& id) {
  if (!environment_) return;
  if (const std::optional<Uuid> parsed = Uuid::parse(id.toStdString())) environment_->revealRule(*parsed);
}

void AppDetailModel::setHostVerdict(const QString& host, int verdict) {
  if (!environment_) return;
  std::optional<Verdict> chosen;
  if (verdict == static_cast<int>(Verdict::allow)) chosen = Verdict::allow;
  if (verdict == static_cast<int>(Verdict::deny)) chosen = Verdict::deny;
  RulesState& rules = environment_->rulesState();
  rules.setRules(
      makeRule(chosen, rules.rules(), programMatcher(app_.identity), host.toStdString(), environment_->now()));
}

double AppDetailModel::barWidth(double share, double width) const { return serverBarWidth(share, width); }

QVariantList AppDetailModel::figureWidths(const QVariantList& leastWidths, double width) const {
  std::vector<double> least;
  least.reserve(static_cast<std::size_t>(leastWidths.size()));
  for (const QVariant& w : leastWidths) least.push_back(w.toDouble());
  QVariantList out;
  for (const double w : figureCellWidths(least, width)) out.push_back(w);
  return out;
}

void AppDetailModel::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  updatePulseTimer();
  if (shown_ && geek_) tickPulse();
  Q_EMIT shownChanged();
}

void AppDetailModel::updatePulseTimer() {
  // The pulse ticks only while its panel is on screen: geek mode, its section shown.
  const bool ticking = geek_ && shown_;
  if (ticking && !pulseTimer_.isActive()) pulseTimer_.start();
  if (!ticking) pulseTimer_.stop();
}

void AppDetailModel::tickPulse() {
  if (!environment_) return;
  const std::vector<PulseSample> samples = PulseSample::series(app_.events, environment_->now(), pulseMinutes);
  QVariantList list;
  list.reserve(static_cast<qsizetype>(samples.size()));
  for (const PulseSample& sample : samples) {
    list.push_back(QVariantMap{{QStringLiteral("start"), sample.start.unixTime()},
                               {QStringLiteral("verdict"), static_cast<int>(sample.verdict)},
                               {QStringLiteral("count"), static_cast<qlonglong>(sample.count)}});
  }
  pulse_ = std::move(list);
  pulseValue_ = pulseAccessibleValue(samples);
  Q_EMIT pulseChanged();
}

}  // namespace corvane
