#include "corvane/app/prompts/PromptViewModel.hpp"

#include <QVariantMap>

#include "corvane/app/kit/StatusTexts.hpp"
#include "corvane/app/prompts/PromptViewTexts.hpp"

namespace corvane {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PromptViewModel::PromptViewModel(PromptRequest request, Inputs inputs, ClockPtr clock, Decide decide, QObject* parent)
    : QObject(parent),
      request_(std::move(request)),
      inputs_(std::move(inputs)),
      clock_(std::move(clock)),
      decide_(std::move(decide)),
      now_(clock_->now()) {
  ticker_.setInterval(250);
  connect(&ticker_, &QTimer::timeout, this, &PromptViewModel::tick);
  ticker_.start();
}

void PromptViewModel::setInputs(Inputs inputs) {
  if (inputs == inputs_) return;
  inputs_ = std::move(inputs);
  Q_EMIT changed();
}

QString PromptViewModel::requestId() const { return q(request_.id.text()); }
QString PromptViewModel::programName() const {
  return q(prompt::programName(request_.event, inputs_.programEntries.get()));
}
QString PromptViewModel::programPath() const { return q(request_.event.app.path); }
QString PromptViewModel::hostDimmed() const { return q(prompt::hostLine(request_.event.remote).dimmed); }
QString PromptViewModel::hostPlain() const { return q(prompt::hostLine(request_.event.remote).plain); }
QString PromptViewModel::hostAccessibility() const { return q(prompt::hostOrAddress(request_.event.remote)); }

QStringList PromptViewModel::facts() const {
  QStringList list;
  for (const std::string& fact : prompt::facts(request_.event, inputs_.simple)) list.push_back(q(fact));
  return list;
}

QString PromptViewModel::purpose() const {
  if (!inputs_.simple) return {};
  return q(prompt::purposeText(request_.event.remote.port).value_or(""));
}

QString PromptViewModel::historyText() const {
  return inputs_.history ? q(inputs_.history->summaryText(inputs_.simple)) : QString();
}

QString PromptViewModel::historySymbol() const {
  return inputs_.history && inputs_.history->connections == 0 ? QStringLiteral("sparkle") : QStringLiteral("clock");
}

QString PromptViewModel::signatureSymbol() const {
  return isSigned() ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle");
}

QString PromptViewModel::askerText() const { return q(promptAskerText(request_, inputs_.viewer).value_or("")); }

QString PromptViewModel::unsignedWarning() const { return QString::fromUtf8(prompt::unsignedWarning); }
bool PromptViewModel::isSigned() const { return prompt::signature(request_.event.app).isSigned; }
QString PromptViewModel::signatureText() const { return q(prompt::signature(request_.event.app).text); }
QString PromptViewModel::signatureAccessibility() const {
  return q(prompt::signature(request_.event.app).accessibility);
}

QVariantList PromptViewModel::detailRows() const {
  QVariantList rows;
  for (const prompt::DetailRow& row : prompt::detailRows(request_.event)) {
    rows.push_back(QVariantMap{{QStringLiteral("title"), q(row.title)},
                               {QStringLiteral("value"), q(row.value)},
                               {QStringLiteral("tooltip"), q(row.tooltip)}});
  }
  return rows;
}

bool PromptViewModel::hasLaunchedBy() const { return prompt::launchedBy(request_.event).has_value(); }
QString PromptViewModel::launchedByName() const {
  const auto row = prompt::launchedBy(request_.event);
  return row ? q(row->name) : QString();
}
QString PromptViewModel::launchedByNote() const {
  const auto row = prompt::launchedBy(request_.event);
  return row ? q(row->note) : QString();
}
bool PromptViewModel::launchedByNoteWarns() const {
  const auto row = prompt::launchedBy(request_.event);
  return row && row->noteWarns;
}

QString PromptViewModel::waitingBadgeText() const { return q(prompt::waitingBadgeText(inputs_.queue)); }
QString PromptViewModel::waitingAccessibility() const { return q(prompt::waitingAccessibility(inputs_.queue)); }

QStringList PromptViewModel::waitingIcons() const {
  QStringList paths;
  for (const AppIdentity& program : inputs_.waiting) {
    if (paths.size() == 4) break;
    paths.push_back(q(program.path));
  }
  return paths;
}

QVariantList PromptViewModel::tiles() const {
  QVariantList list;
  for (RuleGranularity value : allRuleGranularities) {
    const prompt::Tile tile = prompt::tile(value, request_.event.remote);
    list.push_back(QVariantMap{
        {QStringLiteral("value"), static_cast<int>(value)},
        {QStringLiteral("title"), q(tile.title)},
        {QStringLiteral("detail"), q(tile.detail)},
        {QStringLiteral("accessibility"), q(tile.title + ", " + tile.detail)},
        {QStringLiteral("selected"), value == granularity_},
        // The chosen tile: the accent tint inside an accent outline.
        {QStringLiteral("fill"), QVariant::fromValue(value == granularity_ ? Tone::AccentTint : Tone::Well)},
        {QStringLiteral("outline"), QVariant::fromValue(value == granularity_ ? Tone::Accent : Tone::Hairline)}});
  }
  return list;
}

QVariantList PromptViewModel::scopeOptions() const {
  static const char* titles[] = {"Once", "Until restart", "Forever"};
  QVariantList list;
  for (RuleScope value : allRuleScopes) {
    list.push_back(QVariantMap{{QStringLiteral("value"), static_cast<int>(value)},
                               {QStringLiteral("title"), QString::fromUtf8(titles[static_cast<int>(value)])}});
  }
  return list;
}

QString PromptViewModel::explanationOpening() const { return QString::fromUtf8(prompt::explanationOpening); }
QString PromptViewModel::explanationTarget() const {
  return q(prompt::explanationTarget(request_.event, inputs_.simple, granularity_, inputs_.programEntries.get()));
}
QString PromptViewModel::explanationSentence() const {
  return QStringLiteral(", ") + q(prompt::scopeSentence(scope_, inputs_.simple));
}
QString PromptViewModel::denyTitle() const { return q(prompt::denyTitle(inputs_.simple)); }
QString PromptViewModel::escapeText() const { return q(prompt::escapeText(inputs_.simple)); }

double PromptViewModel::countdownFraction() const {
  return corvane::countdownFraction(request_.event.date, request_.deadline, now_);
}

QString PromptViewModel::countdownValue() const {
  return QString::number(countdownSecondsLeft(request_.deadline, now_)) + QStringLiteral(" seconds");
}

QString PromptViewModel::countdownSeconds() const {
  return QString::number(countdownSecondsLeft(request_.deadline, now_));
}

QString PromptViewModel::countdownSuffix() const {
  return QStringLiteral(" s ") + reaskSentence(inputs_.simple, inputs_.reAsk);
}

void PromptViewModel::pickScope(int value) {
  if (value < 0 || value >= static_cast<int>(allRuleScopes.size())) return;
  const auto scope = static_cast<RuleScope>(value);
  if (scope == scope_) return;
  scope_ = scope;
  Q_EMIT changed();
}

void PromptViewModel::pickGranularity(int value) {
  if (value < 0 || value >= static_cast<int>(allRuleGranularities.size())) return;
  const auto granularity = static_cast<RuleGranularity>(value);
  if (granularity == granularity_) return;
  granularity_ = granularity;
  Q_EMIT changed();
}

void PromptViewModel::deny() { answer(prompt::decision(prompt::Control::deny, scope_, granularity_, inputs_.simple)); }
void PromptViewModel::allow() {
  answer(prompt::decision(prompt::Control::allow, scope_, granularity_, inputs_.simple));
}
void PromptViewModel::denyOnce() {
  answer(prompt::decision(prompt::Control::escape, scope_, granularity_, inputs_.simple));
}

void PromptViewModel::answer(const PromptDecision& decision) {
  // A copy: answering may replace this model, and with it the callback.
  if (Decide decide = decide_) decide(decision);
}

void PromptViewModel::arm() {
  if (armed_) return;
  armed_ = true;
  Q_EMIT keysArmedChanged();
}

bool PromptViewModel::key(int key, int modifiers) {
  if (!armed_) return false;
  const auto held = Qt::KeyboardModifiers(modifiers) & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && held == Qt::NoModifier) {
    allow();
    return true;
  }
  if (key == Qt::Key_Escape && held == Qt::NoModifier) {
    denyOnce();
    return true;
  }
  if (key == Qt::Key_D && held == Qt::ControlModifier) {
    deny();
    return true;
  }
  return false;
}

void PromptViewModel::tick() {
  const Date now = clock_->now();
  if (now == now_) return;
  const double before = countdownFraction();
  const QString seconds = countdownSeconds();
  now_ = now;
  if (before != countdownFraction() || seconds != countdownSeconds()) Q_EMIT countdownChanged();
}

}  // namespace corvane
