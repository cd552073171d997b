#include "corvane/app/rules/PrecedencePaneModel.hpp"

#include "corvane/app/kit/Tone.hpp"

#include <QTimer>

#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

namespace {
constexpr std::size_t shownCandidates = 8;
}

PrecedencePaneModel::PrecedencePaneModel(RulesEnvironment* environment, QObject* parent)
    : QObject(parent),
      environment_(environment),
      candidates_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"action", "programText", "hostText", "pipsHost",
                                                                   "pipsPort", "pipsTransport", "reason", "wins", "ink",
                                                                   "programTone", "fill"})),
      apps_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"name"})) {
  if (environment_) {
    connect(&environment_->rulesState(), &RulesState::rulesChanged, this, &PrecedencePaneModel::scheduleRefresh);
    connect(&environment_->filterSettings(), &FilterSettingsState::settingsChanged, this,
            &PrecedencePaneModel::scheduleRefresh);
    connect(&environment_->connectionLog(), &ConnectionLog::eventsChanged, this, &PrecedencePaneModel::scheduleRefresh);
  }
  refresh();
}

bool PrecedencePaneModel::preferExactHost() const {
  return environment_ && environment_->filterSettings().settings().preferExactHost;
}

QString PrecedencePaneModel::exactHostSentence() const {
  return QString::fromStdString(corvane::exactHostSentence(preferExactHost()));
}

QString PrecedencePaneModel::defaultVerdictSentence() const {
  if (!environment_) return {};
  return QString::fromStdString(corvane::defaultVerdictSentence(environment_->filterSettings().settings()));
}

std::vector<SeenApp> PrecedencePaneModel::paneApps() const {
  if (!environment_) return {};
  return sortedByName(
      seenApps(environment_->connectionLog().events(), environment_->programEntries()),
      [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).toLower().localeAwareCompare(QString::fromStdString(b).toLower()) < 0;
      });
}

void PrecedencePaneModel::appeared() {
  if (!environment_) return;
  state_ = seededExample(state_, environment_->connectionLog().events(), environment_->rulesState().rules(),
                         environment_->filterSettings().settings(), environment_->now());
  refresh();
  Q_EMIT changed();
}

void PrecedencePaneModel::chooseApp(const QString& key) {
  state_.appKey = key.toStdString();
  refresh();
  Q_EMIT changed();
}

void PrecedencePaneModel::setHost(const QString& text) {
  if (state_.host == text.toStdString()) return;
  state_.host = text.toStdString();
  refresh();
  Q_EMIT changed();
}

void PrecedencePaneModel::setPort(const QString& text) {
  if (state_.port == text.toStdString()) return;
  state_.port = text.toStdString();
  refresh();
  Q_EMIT changed();
}

void PrecedencePaneModel::setTransport(int transport) {
  const TransportProtocol chosen = transport == 1 ? TransportProtocol::udp : TransportProtocol::tcp;
  if (state_.transport == chosen) return;
  state_.transport = chosen;
  refresh();
  Q_EMIT changed();
}

void PrecedencePaneModel::setPreferExactHost(bool on) {
  if (environment_) environment_->filterSettings().setPreferExactHost(on);
}

void PrecedencePaneModel::scheduleRefresh() {
  if (refreshPosted_) return;
  refreshPosted_ = true;
  QTimer::singleShot(0, this, [this] { flush(); });
}

void PrecedencePaneModel::flush() {
  refreshPosted_ = false;
  refresh();
  // The ladder reads the settings directly, so a settings change always redraws it.
  Q_EMIT changed();
}

void PrecedencePaneModel::refresh() {
  if (!environment_) return;
  const auto apps = paneApps();
  const auto& events = environment_->connectionLog().events();
  const RulesState& rules = environment_->rulesState();
  const FilterSettingsState& settings = environment_->filterSettings();

  std::vector<QVariantMap> appRows;
  Shown shown;
  shown.appMenuTitle = QStringLiteral("App");
  for (const SeenApp& app : apps) {
    appRows.push_back({{QStringLiteral("key"), QString::fromStdString(app.key)},
                       {QStringLiteral("name"), QString::fromStdString(app.name)}});
    if (app.key == state_.appKey && shown.appMenuTitle == QStringLiteral("App")) {
      shown.appMenuTitle = QString::fromStdString(app.name);
    }
  }
  apps_->setRows(std::move(appRows));

  std::vector<QVariantMap> rows;
  if (const auto probe = exampleProbe(state_, apps)) {
    const ConnectionTest::Result result =
        ConnectionTest::run(*probe, rules.rules(), engineSettings(settings.settings()), environment_->now());
    shown.hasProbe = true;
    shown.programName = QString::fromStdString(displayNameFromPath(probe->app, environment_->programEntries()));
    shown.programPath = QString::fromStdString(probe->app.path);
    shown.headerLine = QString::fromStdString(exampleHeaderLine(result, *probe));
    shown.verdict = static_cast<int>(result.verdict);
    shown.verdictTitle = QString::fromUtf8(verdictOutcomeTitle(result.verdict).data());
    shown.engineVerdict = static_cast<int>(result.engineVerdict);
    shown.summary = QString::fromStdString(result.summary());
    shown.showsDefaultRow = !result.matched;
    for (std::size_t i = 0; i < result.candidates.size() && i < shownCandidates; ++i) {
      const ConnectionTest::Candidate& candidate = result.candidates[i];
      const SpecificityPips pips = SpecificityPips::of(candidate.rule);
      const bool wins = candidate.outcome == ConnectionTest::Candidate::Outcome::wins;
      rows.push_back(
          {{QStringLiteral("key"), QString::fromStdString(candidate.rule.id.text())},
           {QStringLiteral("action"), static_cast<int>(candidate.rule.action)},
           {QStringLiteral("programText"),
            QString::fromStdString(corvane::programName(events, candidate.rule.app, environment_->programEntries()))},
           {QStringLiteral("hostText"),
            QString::fromStdString(candidate.rule.host ? candidate.rule.host->description() : std::string("any host"))},
           {QStringLiteral("pipsHost"), pips.host},
           {QStringLiteral("pipsPort"), pips.port},
           {QStringLiteral("pipsTransport"), pips.transport},
           {QStringLiteral("reason"), QString::fromStdString(candidate.reason)},
           {QStringLiteral("wins"), wins},
           // The winning rule stands out on the accent tint; the others read faint.
           {QStringLiteral("ink"), QVariant::fromValue(wins ? Tone::Primary : Tone::Tertiary)},
           {QStringLiteral("programTone"), QVariant::fromValue(wins ? Tone::Secondary : Tone::Tertiary)},
           {QStringLiteral("fill"), QVariant::fromValue(wins ? Tone::AccentTint : Tone::Clear)}});
    }
  }
  candidates_->setRows(std::move(rows));
  shown_ = shown;
}

}  // namespace corvane
