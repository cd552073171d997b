#include "corvane/app/connections/ConnectionInspectorModel.hpp"

#include <QDateTime>
#include <QLocale>
#include <QTimer>

#include "corvane/app/connections/ConnectionTexts.hpp"
#include "corvane/app/connections/GeekConnectionsPipeline.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

QString qs(const std::string& value) { return QString::fromStdString(value); }

QVariantMap detailRow(const QString& label, const QString& value, bool monospaced) {
  return {{"label", label}, {"value", value}, {"monospaced", monospaced}};
}

}  // namespace

QString timeOfDayText(Date date) {
  const auto moment =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((date.sinceReference + Date::unixEpochOffset) * 1000.0));
  return QLocale().toString(moment.time(), QStringLiteral("HH:mm:ss"));
}

ConnectionInspectorModel::ConnectionInspectorModel(ConnectionsEnvironment& environment, ConnectionRowModel row,
                                                   QObject* parent)
    : QObject(parent), environment_(&environment), row_(std::move(row)) {
  connect(&environment, &ConnectionsEnvironment::settingsChanged, this, &ConnectionInspectorModel::settingsChanged);
}

QString ConnectionInspectorModel::signingText() const {
  return row_.signingID.empty() ? QStringLiteral("unsigned") : qs(row_.signingID);
}

QString ConnectionInspectorModel::decidedBy() const {
  return hasRule() ? QStringLiteral("by rule") : QStringLiteral("by default verdict");
}

QString ConnectionInspectorModel::timeText() const { return timeOfDayText(row_.date); }

QString ConnectionInspectorModel::defaultSentence() const {
  if (!environment_) return {};
  return qs(defaultVerdictSentence(environment_->settings()));
}

QVariantList ConnectionInspectorModel::remoteRows() const {
  return {detailRow("Host", row_.host.empty() ? QStringLiteral("unresolved") : qs(row_.host), true),
          detailRow("Address", qs(row_.address), true),
          detailRow("Port", QString::number(row_.port) + " " + qs(row_.transport), true),
          detailRow("Direction", row_.event.direction == FlowDirection::inbound ? "Inbound" : "Outbound", false)};
}

QVariantList ConnectionInspectorModel::processRows() const {
  QVariantList rows{detailRow("PID", QString::number(row_.pid), true),
                    detailRow("Team", row_.team.empty() ? QStringLiteral("no team") : qs(row_.team), true),
                    detailRow("Signing ID", signingText(), true),
                    detailRow("Path", qs(displayPath(row_.event.app.path)), true)};
  if (row_.event.app.cdhash) rows.append(detailRow("cdhash", qs(*row_.event.app.cdhash), true));
  return rows;
}

QVariantMap ConnectionInspectorModel::identity() const {
  const AppIdentity& app = row_.event.app;
  QVariantMap map{{"path", qs(app.path)}};
  if (app.signingIdentifier) map.insert("signingIdentifier", qs(*app.signingIdentifier));
  if (app.teamIdentifier) map.insert("teamIdentifier", qs(*app.teamIdentifier));
  return map;
}

RootModelLink* ConnectionInspectorModel::link() const { return environment_ ? environment_->rootLink() : nullptr; }

void ConnectionInspectorModel::startQuickDecision(int verdict) {
  if (!environment_) return;
  const Verdict chosen = verdict == static_cast<int>(Verdict::deny) ? Verdict::deny : Verdict::allow;
  quick_ = std::make_unique<QuickDecisionModel>(*environment_, row_.event, chosen);
  QuickDecisionModel* sheet = quick_.get();
  connect(sheet, &QuickDecisionModel::closed, this, [this, sheet] {
    // The sheet's own signal is still being delivered: let it go at the next turn.
    if (quick_.get() != sheet) return;
    quick_.release()->deleteLater();
    Q_EMIT quickChanged();
  });
  Q_EMIT quickChanged();
}

void ConnectionInspectorModel::showRule() {
  if (environment_ && row_.matchedRule) environment_->revealRule(row_.matchedRule->id);
}

void ConnectionInspectorModel::newRuleFromConnection() {
  if (environment_) environment_->editNewRule(draftRule(row_, environment_->now()));
}

Tone ConnectionInspectorModel::verdictTone() const {
  switch (row_.verdict) {
    case Verdict::allow: return Tone::Accent;
    case Verdict::deny: return Tone::Red;
    case Verdict::ask: break;
  }
  return Tone::AmberMark;
}

QVariantList ConnectionInspectorModel::pipFills() const {
  QVariantList fills;
  for (const bool lit : {pipHost(), pipPort(), pipTransport()})
    fills.push_back(QVariant::fromValue(lit ? Tone::Accent : Tone::Clear));
  return fills;
}

}  // namespace corvane
