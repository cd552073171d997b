#include "corvane/app/rules/RuleEditorModel.hpp"

#include <QDateTime>
#include <QTimer>
#include <algorithm>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/ruletools/RuleContest.hpp"

namespace corvane {

namespace {

using AppKind = RuleDraft::AppKind;
using HostKind = RuleDraft::HostKind;
static_assert(RuleEditorModel::SignedByApp == static_cast<int>(AppKind::signedBy) &&
              RuleEditorModel::SignedPrefixApp == static_cast<int>(AppKind::signedPrefix) &&
              RuleEditorModel::PathApp == static_cast<int>(AppKind::path) &&
              RuleEditorModel::AnyApp == static_cast<int>(AppKind::any));
static_assert(RuleEditorModel::AnyHost == static_cast<int>(HostKind::any) &&
              RuleEditorModel::ExactHost == static_cast<int>(HostKind::exact) &&
              RuleEditorModel::SuffixHost == static_cast<int>(HostKind::suffix) &&
              RuleEditorModel::AddressHost == static_cast<int>(HostKind::address) &&
              RuleEditorModel::CIDRHost == static_cast<int>(HostKind::cidr));

constexpr const char* dateFieldFormat = "yyyy-MM-dd HH:mm";

QVariantList options(const auto& values) {
  QVariantList list;
  for (const auto value : values) {
    list.append(QVariantMap{{QStringLiteral("value"), static_cast<int>(value)},
                            {QStringLiteral("title"), QString::fromUtf8(pickerTitle(value).data())}});
  }
  return list;
}

std::string summaryDate(Date date) { return abbreviatedDateTimeText(date); }

}  // namespace

RuleEditorModel::RuleEditorModel(RulesEnvironment* environment, const Rule& rule, bool isNew, QObject* parent)
    : QObject(parent),
      environment_(environment),
      draft_(RuleDraft::from(rule, environment ? environment->now() : Date::now())),
      isNew_(isNew),
      overlapRows_(
          std::make_unique<KeyedMapRows>(QList<QByteArray>{"action", "hostText", "programText", "score", "beats", "tag",
                                                           "tooltip", "accessibilityLabel", "first", "tagTone"})),
      suggestions_(std::make_unique<KeyedMapRows>(QList<QByteArray>{"name", "identifierText", "highlighted", "fill"})) {
  if (environment_) {
    connect(&environment_->rulesState(), &RulesState::rulesChanged, this, &RuleEditorModel::scheduleRefresh);
    connect(&environment_->filterSettings(), &FilterSettingsState::settingsChanged, this,
            &RuleEditorModel::scheduleRefresh);
    connect(&environment_->connectionLog(), &ConnectionLog::eventsChanged, this, &RuleEditorModel::scheduleRefresh);
  }
  refresh();
}

QString RuleEditorModel::expiresAtText() const {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(draft_.expiresAt.unixTime()))
      .toString(QString::fromLatin1(dateFieldFormat));
}

QVariantList RuleEditorModel::appKindOptions() const { return options(allAppKinds()); }
QVariantList RuleEditorModel::hostKindOptions() const { return options(allHostKinds()); }
QVariantList RuleEditorModel::transportOptions() const { return options(allTransportChoices()); }

void RuleEditorModel::setEnabled(bool on) {
  if (draft_.enabled == on) return;
  draft_.enabled = on;
  edited();
}

void RuleEditorModel::setAction(int verdict) {
  if (verdict < 0 || verdict > 2 || static_cast<int>(draft_.action) == verdict) return;
  draft_.action = static_cast<Verdict>(verdict);
  edited();
}

void RuleEditorModel::setAppKind(int kind) {
  if (kind < 0 || kind > 3 || static_cast<int>(draft_.appKind) == kind) return;
  // Every text stays, so a kind chosen again shows what was typed under it.
  draft_.appKind = static_cast<RuleDraft::AppKind>(kind);
  edited();
}

void RuleEditorModel::setSigningIdentifier(const QString& text) {
  const std::string value = text.toStdString();
  if (draft_.signingIdentifier == value) return;
  draft_.signingIdentifier = value;
  highlight_ = 0;
  edited();
}

void RuleEditorModel::setTeamIdentifier(const QString& text) {
  if (draft_.teamIdentifier == text.toStdString()) return;
  draft_.teamIdentifier = text.toStdString();
  edited();
}

void RuleEditorModel::setPath(const QString& text) {
  if (draft_.path == text.toStdString()) return;
  draft_.path = text.toStdString();
  edited();
}

void RuleEditorModel::setHostKind(int kind) {
  if (kind < 0 || kind > 4 || static_cast<int>(draft_.hostKind) == kind) return;
  draft_.hostKind = static_cast<RuleDraft::HostKind>(kind);
  edited();
}

void RuleEditorModel::setHostValue(const QString& text) {
  if (draft_.hostValue == text.toStdString()) return;
  draft_.hostValue = text.toStdString();
  edited();
}

void RuleEditorModel::setPortEnabled(bool on) {
  if (draft_.portEnabled == on) return;
  draft_.portEnabled = on;
  edited();
}

void RuleEditorModel::setPortText(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (c.isDigit()) digits.append(c);
  }
  // Only ASCII digits read as a number; other digits, or too many, make the port 0.
  bool ok = false;
  const qlonglong value = digits.toLongLong(&ok);
  const std::int64_t port = ok ? value : 0;
  draft_.port = port;
  edited();
  // The field shows the value again, so letters never stay in it.
  Q_EMIT changed();
}

void RuleEditorModel::setTransport(int choice) {
  if (choice < 0 || choice > 3 || static_cast<int>(draft_.transport) == choice) return;
  draft_.transport = static_cast<RuleDraft::TransportChoice>(choice);
  edited();
}

void RuleEditorModel::setExpires(bool on) {
  if (draft_.expires == on) return;
  draft_.expires = on;
  edited();
}

void RuleEditorModel::setExpiresAtText(const QString& text) {
  const QDateTime moment = QDateTime::fromString(text.trimmed(), QString::fromLatin1(dateFieldFormat));
  if (!moment.isValid()) return;
  draft_.expiresAt = Date::fromUnix(static_cast<double>(moment.toSecsSinceEpoch()));
  edited();
}

void RuleEditorModel::applyExpiryPreset(int seconds) {
  if (!environment_) return;
  draft_.expiresAt = environment_->now() + seconds;
  edited();
}

QVariantList RuleEditorModel::expiryPresets() const {
  QVariantList list;
  for (const auto& [title, seconds] : {std::pair{"1 hour", 3600}, {"1 day", 86400}, {"1 week", 604800}}) {
    list.append(
        QVariantMap{{QStringLiteral("title"), QString::fromLatin1(title)}, {QStringLiteral("seconds"), seconds}});
  }
  return list;
}

std::vector<SeenApp> RuleEditorModel::editorApps() const {
  if (!environment_) return {};
  std::vector<SeenApp> apps;
  for (SeenApp& app : seenApps(environment_->connectionLog().events(), environment_->programEntries())) {
    if (app.identity.signingIdentifier) apps.push_back(std::move(app));
  }
  // Plain text order, case counted.
  return sortedByName(std::move(apps), [](const std::string& a, const std::string& b) { return a < b; });
}

void RuleEditorModel::refreshSuggestions() {
  std::vector<QVariantMap> rows;
  if (focused_) {
    const auto apps = editorApps();
    const auto matched =
        matchingApps(apps, draft_.signingIdentifier, 8, [](const std::string& a, const std::string& b) {
          return QString::fromStdString(a).toLower().localeAwareCompare(QString::fromStdString(b).toLower()) < 0;
        });
    for (std::size_t i = 0; i < matched.size(); ++i) {
      const SeenApp& app = matched[i];
      rows.push_back({{QStringLiteral("key"), QString::fromStdString(app.key)},
                      {QStringLiteral("name"), QString::fromStdString(app.name)},
                      {QStringLiteral("identifierText"),
                       QString::fromStdString(app.identity.signingIdentifier.value_or("unsigned"))},
                      {QStringLiteral("highlighted"), static_cast<int>(i) == highlight_},
                      {QStringLiteral("fill"),
                       QVariant::fromValue(static_cast<int>(i) == highlight_ ? Tone::SuggestionTint : Tone::Clear)}});
    }
  }
  suggestions_->setRows(std::move(rows));
}

void RuleEditorModel::setIdentifierFocused(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  refreshSuggestions();
  Q_EMIT changed();
}

bool RuleEditorModel::moveHighlight(int delta) {
  if (!showsSuggestions()) return false;
  const int n = suggestions_->count();
  highlight_ = ((highlight_ + delta) % n + n) % n;
  refreshSuggestions();
  Q_EMIT changed();
  return true;
}

bool RuleEditorModel::pickHighlighted() {
  if (!focused_ || highlight_ >= suggestions_->count()) return false;
  pick(suggestions_->get(highlight_).value(QStringLiteral("key")).toString());
  return true;
}

bool RuleEditorModel::closeSuggestions() {
  if (!showsSuggestions()) return false;
  focused_ = false;
  refreshSuggestions();
  Q_EMIT changed();
  return true;
}

void RuleEditorModel::pick(const QString& key) {
  // Looked up again among the programs as they are now.
  const auto apps = editorApps();
  const auto found =
      std::find_if(apps.begin(), apps.end(), [&](const SeenApp& app) { return app.key == key.toStdString(); });
  if (found != apps.end()) {
    if (found->identity.signingIdentifier) draft_.signingIdentifier = *found->identity.signingIdentifier;
    draft_.teamIdentifier = found->identity.teamIdentifier.value_or("");
  }
  highlight_ = 0;
  focused_ = false;
  edited();
}

void RuleEditorModel::save() {
  if (closed_ || !environment_) return;
  // Checked again: an expiry may have passed since the button was drawn.
  const std::optional<Rule> rule = draft_.rule(environment_->now());
  if (!rule) return;
  RulesState& rules = environment_->rulesState();
  const bool stored =
      std::any_of(rules.rules().begin(), rules.rules().end(), [&](const Rule& r) { return r.id == rule->id; });
  if (!isNew_ && stored) {
    rules.updateRule(*rule);
  } else {
    std::vector<Rule> list = rules.rules();
    list.push_back(*rule);
    rules.setRules(std::move(list));
  }
  closed_ = true;
  Q_EMIT closed();
}

void RuleEditorModel::deleteRule() {
  if (closed_ || !environment_) return;
  environment_->rulesState().removeRule(draft_.id);
  closed_ = true;
  Q_EMIT closed();
}

void RuleEditorModel::cancel() {
  if (closed_) return;
  closed_ = true;
  Q_EMIT closed();
}

void RuleEditorModel::edited() {
  refresh();
  Q_EMIT changed();
}

void RuleEditorModel::scheduleRefresh() {
  if (refreshPosted_) return;
  refreshPosted_ = true;
  QTimer::singleShot(0, this, [this] { flush(); });
}

void RuleEditorModel::flush() {
  refreshPosted_ = false;
  const Shown before = shown_;
  refresh();
  if (!(before == shown_)) Q_EMIT changed();
}

void RuleEditorModel::refresh() {
  if (!environment_) return;
  const Date now = environment_->now();
  const auto& events = environment_->connectionLog().events();
  const RulesState& rules = environment_->rulesState();
  const Rule preview = draft_.previewRule(now);
  Shown shown;
  shown.summary =
      QString::fromStdString(corvane::summarySentence(draft_, events, summaryDate, environment_->programEntries()));
  shown.validation = QString::fromStdString(draft_.validationMessage(now).value_or(""));
  shown.pips = SpecificityPips::of(preview);
  const auto contests =
      RuleContest::contests(preview, rules.rules(), now, environment_->filterSettings().settings().preferExactHost);
  const OverlapSection section = overlapSection(draft_.enabled, contests, events, environment_->programEntries());
  shown.overlapState = static_cast<int>(section.state);
  shown.overlapCaption = QString::fromStdString(section.caption);
  shown.overlapMore = QString::fromStdString(section.moreText);
  shown.overlapNote = QString::fromStdString(section.note);
  shown.seenAppsEmpty = editorApps().empty();
  shown_ = shown;

  std::vector<QVariantMap> rows;
  for (const OverlapRow& row : section.rows) {
    rows.push_back({{QStringLiteral("key"), QString::fromStdString(row.key)},
                    {QStringLiteral("action"), static_cast<int>(row.action)},
                    {QStringLiteral("hostText"), QString::fromStdString(row.hostText)},
                    {QStringLiteral("programText"), QString::fromStdString(row.programText)},
                    {QStringLiteral("score"), static_cast<int>(row.score)},
                    {QStringLiteral("beats"), row.beats},
                    {QStringLiteral("tag"), QString::fromStdString(row.tag)},
                    {QStringLiteral("tooltip"), QString::fromStdString(row.tooltip)},
                    {QStringLiteral("accessibilityLabel"), QString::fromStdString(row.accessibilityLabel)},
                    {QStringLiteral("first"), rows.empty()},
                    // The accent where the draft beats the other rule, red where it loses.
                    {QStringLiteral("tagTone"), QVariant::fromValue(row.beats ? Tone::Accent : Tone::Red)}});
  }
  overlapRows_->setRows(std::move(rows));
  refreshSuggestions();
}

}  // namespace corvane
