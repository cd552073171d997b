#include "corvane/app/guard/ProcessGuardSectionModel.hpp"

#include <QVariantMap>
#include <utility>

#include "corvane/app/guard/GuardSectionTexts.hpp"
#include "corvane/app/modules/GuardLabels.hpp"

namespace corvane {
namespace {

constexpr std::string_view layoutKey = "corvane.guard.launchLayout";

QString q(const std::string& text) { return QString::fromStdString(text); }
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
int tone(Tone t) { return static_cast<int>(t); }

QVariantMap tagRole(const GuardTag& tag) {
  return {{QStringLiteral("title"), q(tag.title)},
          {QStringLiteral("tint"), tone(tag.tint)},
          {QStringLiteral("quiet"), tag.quiet}};
}

}  // namespace

ProcessGuardSectionModel::ProcessGuardSectionModel(ProcessGuardCenter* guard, Environment environment, QObject* parent)
    : QObject(parent),
      guard_(guard),
      environment_(std::move(environment)),
      grouped_(new KeyedMapRows(
          {"key",      "kind",        "section",       "groupId",         "name",           "summary",
           "iconPath", "categoryTag", "downloaded",    "downloadedTitle", "countText",      "blockedText",
           "lastText", "expanded",    "chevronTurned", "blockedBar",      "accessibleName", "accessibleValue",
           "path",     "launchedBy",  "firstText",     "argumentsText",   "argumentsHelp",  "reason",
           "hasMenu",  "menuPath",    "menuItems"},
          this)),
      timeline_(new KeyedMapRows(
          {"key",      "timeText",     "iconPath",   "name",     "categoryTag",   "downloaded", "downloadedTitle",
           "path",     "launchedBy",   "pidText",    "teamText", "argumentsText", "reason",     "reasonTone",
           "decision", "decisionTone", "blockedBar", "hasMenu",  "menuPath",      "menuItems",  "accessibleName"},
          this)),
      rules_(new KeyedMapRows({"key", "enabled", "actionTitle", "actionTone", "kindText", "value", "label", "hasLabel"},
                              this)) {
  if (environment_.defaults) {
    if (environment_.defaults->stringValue(layoutKey) == "timeline") layout_ = Timeline;
  }
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(0);
  connect(&coalesce_, &QTimer::timeout, this, &ProcessGuardSectionModel::flush);
  if (guard_) {
    connect(guard_, &ProcessGuardCenter::guardChanged, this, &ProcessGuardSectionModel::schedule);
    connect(guard_, &ProcessGuardCenter::logChanged, this, &ProcessGuardSectionModel::schedule);
    connect(guard_, &ProcessGuardCenter::configChanged, this, &ProcessGuardSectionModel::schedule);
    connect(guard_, &ModuleActivity::activeChanged, this, &ProcessGuardSectionModel::schedule);
  }
  flush();
}

GuardHealthChain ProcessGuardSectionModel::chain() const {
  const bool installed = environment_.installed && environment_.installed();
  if (!guard_) return GuardHealthChain::make(installed, GuardSetupStage::notInstalled, std::nullopt);
  return guard_->healthChain(installed);
}

void ProcessGuardSectionModel::schedule() {
  if (!coalesce_.isActive()) coalesce_.start();
}

void ProcessGuardSectionModel::flush() {
  coalesce_.stop();
  rebuildLaunches();
  rebuildRules();
  Q_EMIT headerChanged();
}

QString ProcessGuardSectionModel::detail() const {
  return q(guardHeaderDetail(chain(), guard_ ? guard_->status() : std::nullopt, environment_.locale));
}

QString ProcessGuardSectionModel::decisionPath() const {
  return q(guardDecisionPathText(guard_ ? guard_->status() : std::nullopt));
}

QVariantList ProcessGuardSectionModel::paneOptions() const {
  const std::size_t rules = guard_ ? guard_->config().rules.size() : 0;
  return {QVariantMap{{QStringLiteral("value"), Launches}, {QStringLiteral("title"), QStringLiteral("Launches")}},
          QVariantMap{{QStringLiteral("value"), Rules},
                      {QStringLiteral("title"), QStringLiteral("Rules ") + QString::number(rules)}}};
}

QVariantList ProcessGuardSectionModel::steps() const {
  const GuardHealthChain current = chain();
  QVariantList rows;
  int number = 1;
  for (const GuardHealthStep step : {GuardHealthStep::install, GuardHealthStep::approve,
                                     GuardHealthStep::fullDiskAccess, GuardHealthStep::watching}) {
    const GuardStepWords words = guardStepWords(step);
    const GuardStepPosition position = current.position(step);
    const bool failed = position == GuardStepPosition::current && current.stalled;
    Tone tint = Tone::Secondary;
    Tone fill = Tone::Well;
    QString state = QStringLiteral("Not yet");
    QString symbol;
    if (position == GuardStepPosition::done) {
      tint = Tone::Accent, fill = Tone::Surface, state = QStringLiteral("Done"), symbol = QStringLiteral("checkmark");
    } else if (failed) {
      tint = Tone::Red, fill = Tone::RedTint, state = QStringLiteral("Failed");
      symbol = QStringLiteral("exclamationmark.triangle");
    } else if (position == GuardStepPosition::current) {
      tint = Tone::AmberMark, fill = Tone::AmberTint, state = QStringLiteral("Current step");
      symbol = QStringLiteral("chevron.right");
    }
    rows.append(QVariantMap{
        {QStringLiteral("step"), number},
        {QStringLiteral("title"), QString::number(number) + QStringLiteral(". ") + q(words.title)},
        {QStringLiteral("detail"), q(position == GuardStepPosition::current ? words.detailWhileCurrent : words.detail)},
        {QStringLiteral("stateText"), state},
        {QStringLiteral("symbol"), symbol},
        {QStringLiteral("marked"), !symbol.isEmpty()},
        {QStringLiteral("tint"), tone(tint)},
        {QStringLiteral("fill"), tone(fill)},
        {QStringLiteral("titleTone"), tone(position == GuardStepPosition::notYet ? Tone::Secondary : Tone::Primary)},
        {QStringLiteral("bar"), position == GuardStepPosition::current},
    });
    ++number;
  }
  return rows;
}

bool ProcessGuardSectionModel::hasIssue() const { return guard_ && guard_->healthIssue().has_value(); }
QString ProcessGuardSectionModel::issueText() const {
  const auto issue = guard_ ? guard_->healthIssue() : std::nullopt;
  return issue ? q(issue->text) : QString();
}
Tone ProcessGuardSectionModel::issueTone() const {
  const auto issue = guard_ ? guard_->healthIssue() : std::nullopt;
  return issue && issue->isError ? Tone::Red : Tone::AmberMark;
}
QString ProcessGuardSectionModel::issueAction() const {
  const auto issue = guard_ ? guard_->healthIssue() : std::nullopt;
  return issue && issue->actionTitle ? q(*issue->actionTitle) : QString();
}

void ProcessGuardSectionModel::runIssueAction() {
  const auto issue = guard_ ? guard_->healthIssue() : std::nullopt;
  // Demo mode has no unit to enable.
  if (!issue || !issue->action || guard_->isDemo()) return;
  if (environment_.activate) environment_.activate();
}

QVariantList ProcessGuardSectionModel::modes() const {
  const GuardMode chosen = guard_ ? guard_->effectiveMode() : GuardMode::monitor;
  QVariantList cells;
  for (const GuardModeCellText& cell : guardModeCells()) {
    cells.append(QVariantMap{
        {QStringLiteral("mode"), static_cast<int>(cell.mode)},
        {QStringLiteral("name"), q(cell.name)},
        {QStringLiteral("description"), q(cell.description)},
        {QStringLiteral("chosen"), cell.mode == chosen},
        {QStringLiteral("nameTone"), tone(cell.mode == chosen ? Tone::Primary : Tone::Secondary)},
        {QStringLiteral("barTone"), tone(cell.mode == GuardMode::lockdown ? Tone::AmberMark : Tone::Accent)},
        {QStringLiteral("accessibleName"), q(cell.name + ", " + cell.description)},
    });
  }
  return cells;
}

bool ProcessGuardSectionModel::showsLockdownWarning() const {
  return guard_ && guard_->effectiveMode() == GuardMode::lockdown;
}
QString ProcessGuardSectionModel::lockdownWarning() const {
  return QStringLiteral(
      "Lockdown blocks every program not on your allowlist. Allow what you use before you rely on it.");
}
QString ProcessGuardSectionModel::allowEverythingHelp() const {
  return QStringLiteral("Adds an allow rule for every non Debian program in the launch list");
}

QVariantList ProcessGuardSectionModel::layoutOptions() const {
  return {QVariantMap{{QStringLiteral("value"), Grouped}, {QStringLiteral("title"), QStringLiteral("By app")}},
          QVariantMap{{QStringLiteral("value"), Timeline}, {QStringLiteral("title"), QStringLiteral("Timeline")}}};
}

bool ProcessGuardSectionModel::canClear() const { return guard_ && !guard_->log().events.empty(); }

QString ProcessGuardSectionModel::newLaunchesText() const {
  return q(guardNewLaunchesText(newCount_, environment_.locale));
}

bool ProcessGuardSectionModel::hasRules() const { return guard_ && !guard_->config().rules.empty(); }

void ProcessGuardSectionModel::anchorIfShown() {
  if (pane_ == Launches && layout_ == Timeline && !anchor_ && environment_.clock) anchor_ = environment_.clock->now();
}

void ProcessGuardSectionModel::appear() {
  anchorIfShown();
  flush();
}

void ProcessGuardSectionModel::selectPane(int pane) {
  if (pane != Launches && pane != Rules) return;
  if (pane == pane_) return;
  pane_ = pane;
  anchorIfShown();
  Q_EMIT paneChanged();
  flush();
}

void ProcessGuardSectionModel::setSearch(const QString& text) {
  if (text == search_) return;
  search_ = text;
  Q_EMIT filterChanged();
  flush();
}

void ProcessGuardSectionModel::setHideSystem(bool hide) {
  if (hide == hideSystem_) return;
  hideSystem_ = hide;
  Q_EMIT filterChanged();
  flush();
}

void ProcessGuardSectionModel::setOnlyBlocked(bool only) {
  if (only == onlyBlocked_) return;
  onlyBlocked_ = only;
  Q_EMIT filterChanged();
  flush();
}

void ProcessGuardSectionModel::setLayout(int layout) {
  if (layout != Grouped && layout != Timeline) return;
  if (environment_.defaults) {
    (void)environment_.defaults->setString(layoutKey, layout == Timeline ? "timeline" : "grouped");
  }
  if (layout == layout_) return;
  layout_ = layout;
  anchorIfShown();
  Q_EMIT layoutChanged();
  flush();
}

void ProcessGuardSectionModel::clear() {
  if (guard_) guard_->clearLog();
  flush();
}

void ProcessGuardSectionModel::chooseMode(int mode) {
  if (!guard_ || mode < static_cast<int>(GuardMode::monitor) || mode > static_cast<int>(GuardMode::lockdown)) return;
  guard_->setMode(static_cast<GuardMode>(mode));
  flush();
}

void ProcessGuardSectionModel::allowEverythingSeen() {
  if (!guard_) return;
  guard_->allowEverythingSeen(environment_.clock ? environment_.clock->now() : Date::now());
  flush();
}

void ProcessGuardSectionModel::toggleGroup(const QString& groupId) {
  if (!expanded_.remove(groupId)) expanded_.insert(groupId);
  rebuildLaunches();
}

void ProcessGuardSectionModel::showNewLaunches() {
  if (environment_.clock) anchor_ = environment_.clock->now();
  rebuildLaunches();
}

void ProcessGuardSectionModel::addRule(const QString& menuPath, int action, int kind) {
  const auto found = menuExecs_.find(menuPath.toStdString());
  if (!guard_ || found == menuExecs_.end() || (action != 0 && action != 1)) return;
  const Date now = environment_.clock ? environment_.clock->now() : Date::now();
  for (GuardRule& rule :
       guardRuleCandidates(found->second, action == 0 ? GuardRule::Action::allow : GuardRule::Action::block, now,
                           entries(), environment_.stores)) {
    if (static_cast<int>(rule.kind) != kind) continue;
    guard_->addRule(std::move(rule));
    flush();
    return;
  }
}

void ProcessGuardSectionModel::setRuleEnabled(const QString& ruleId, bool enabled) {
  const auto id = Uuid::parse(ruleId.toStdString());
  if (!guard_ || !id) return;
  guard_->setRuleEnabled(*id, enabled);
  flush();
}

void ProcessGuardSectionModel::removeRule(const QString& ruleId) {
  const auto id = Uuid::parse(ruleId.toStdString());
  if (!guard_ || !id) return;
  guard_->removeRule(*id);
  flush();
}

QVariantMap ProcessGuardSectionModel::sectionHeader(const QString& section) const {
  const auto found = headers_.find(section.toInt());
  return found == headers_.end() ? QVariantMap{} : found->second;
}

QVariantList ProcessGuardSectionModel::menuItems(const ExecInfo& exec) const {
  QVariantList items;
  for (const GuardRule::Action action : {GuardRule::Action::allow, GuardRule::Action::block}) {
    const int value = action == GuardRule::Action::allow ? 0 : 1;
    items.append(QVariantMap{{QStringLiteral("heading"), true},
                             {QStringLiteral("action"), value},
                             {QStringLiteral("kind"), -1},
                             {QStringLiteral("title"), value == 0 ? allowHeading() : blockHeading()}});
    for (const GuardRule& rule : guardRuleCandidates(exec, action, Date{}, entries(), environment_.stores)) {
      items.append(
          QVariantMap{{QStringLiteral("heading"), false},
                      {QStringLiteral("action"), value},
                      {QStringLiteral("kind"), static_cast<int>(rule.kind)},
                      {QStringLiteral("title"), q(guardRuleKindPhrase(rule.kind) + ": " + rule.displayValue())}});
    }
  }
  return items;
}

void ProcessGuardSectionModel::rebuildLaunches() {
  const std::vector<GuardEvent> empty;
  const std::vector<GuardEvent>& log = guard_ ? guard_->log().events : empty;
  const std::vector<GuardEvent> shown =
      filterGuardLaunches(log, {search_.toStdString(), hideSystem_, onlyBlocked_}, entries());
  const QLocale& locale = environment_.locale;
  menuExecs_.clear();
  const auto menu = [&](QVariantMap& row, const ExecInfo& test, const ExecInfo& target) {
    const bool offered = guardOffersRules(test);
    row.insert(QStringLiteral("hasMenu"), offered);
    row.insert(QStringLiteral("menuPath"), q(target.path));
    row.insert(QStringLiteral("menuItems"), offered ? menuItems(target) : QVariantList{});
    if (offered) menuExecs_[target.path] = target;
  };

  // Grouped.
  std::vector<QVariantMap> groupedRows;
  headers_.clear();
  if (layout_ == Grouped) {
    for (const GuardSectionGroups& section : buildGuardSections(shown, entries())) {
      const int value = static_cast<int>(section.section);
      headers_[value] = QVariantMap{{QStringLiteral("title"), q(guardSectionTitle(section.section))},
                                    {QStringLiteral("titleTone"),
                                     tone(section.section == GuardLaunchSection::blocked ? Tone::Red : Tone::Primary)},
                                    {QStringLiteral("count"), q(guardSectionCountLine(section, locale))}};
      for (const GuardAppGroup& group : section.groups) {
        const GuardEvent& latest = group.latest();
        const bool open = expanded_.contains(q(group.id));
        const bool downloaded =
            std::ranges::any_of(group.programs, [](const GuardProgramSummary& p) { return p.latest.exec.quarantined; });
        QVariantMap row{
            {QStringLiteral("key"), QStringLiteral("g|") + q(group.id)},
            {QStringLiteral("kind"), GroupRow},
            {QStringLiteral("section"), QString::number(value)},
            {QStringLiteral("groupId"), q(group.id)},
            {QStringLiteral("name"), q(group.name)},
            {QStringLiteral("summary"), q(guardGroupSummaryLine(group))},
            {QStringLiteral("iconPath"), q(latest.exec.path)},
            {QStringLiteral("categoryTag"), tagRole(guardCategoryTag(latest.exec.category))},
            {QStringLiteral("downloaded"), downloaded},
            {QStringLiteral("downloadedTitle"), QStringLiteral("Downloaded")},
            {QStringLiteral("countText"), q(guardCountText(group.launches(), locale))},
            {QStringLiteral("blockedText"),
             group.blocked() > 0 ? q(guardBlockedText(group.blocked(), locale)) : QString()},
            {QStringLiteral("lastText"), QStringLiteral("last ") + q(guardClockTime(latest.time, locale))},
            {QStringLiteral("expanded"), open},
            {QStringLiteral("chevronTurned"), open},
            {QStringLiteral("blockedBar"), group.blocked() > 0},
            {QStringLiteral("accessibleName"), q(group.name + ", " + std::to_string(group.launches()) + " launches")},
            {QStringLiteral("accessibleValue"), open ? QStringLiteral("Expanded") : QStringLiteral("Collapsed")},
        };
        menu(row, latest.exec, group.primary().latest.exec);
        groupedRows.push_back(std::move(row));
        if (!open) continue;
        for (const GuardProgramSummary& program : group.programs) {
          const ExecInfo& exec = program.latest.exec;
          const GuardLaunchDetails details = guardLaunchDetails(exec);
          QVariantMap child{
              {QStringLiteral("key"), QStringLiteral("p|") + q(group.id) + u'|' + q(exec.path)},
              {QStringLiteral("kind"), ProgramRow},
              {QStringLiteral("section"), QString::number(value)},
              {QStringLiteral("groupId"), q(group.id)},
              {QStringLiteral("name"), q(guardFileName(exec.path))},
              {QStringLiteral("path"), q(exec.path)},
              {QStringLiteral("launchedBy"), q(details.launchedBy)},
              {QStringLiteral("firstText"), QStringLiteral("first ") + q(guardClockTime(program.firstTime, locale))},
              {QStringLiteral("argumentsText"), q(details.arguments)},
              {QStringLiteral("argumentsHelp"), q(details.allArguments)},
              {QStringLiteral("reason"),
               program.latest.allowed ? QString() : q(guardReasonLabel(program.latest.reason))},
              {QStringLiteral("countText"), q(guardCountText(program.count, locale))},
              {QStringLiteral("blockedText"),
               program.blockedCount > 0 ? q(guardBlockedText(program.blockedCount, locale)) : QString()},
              {QStringLiteral("lastText"), QStringLiteral("last ") + q(guardClockTime(program.latest.time, locale))},
              {QStringLiteral("blockedBar"), group.blocked() > 0},
              {QStringLiteral("accessibleName"), q(guardFileName(exec.path))},
          };
          menu(child, exec, exec);
          groupedRows.push_back(std::move(child));
        }
      }
    }
  }
  grouped_->setRows(std::move(groupedRows));

  // Timeline.
  std::vector<QVariantMap> timelineRows;
  newCount_ = 0;
  if (layout_ == Timeline) {
    const GuardTimelineSplit split = splitAtAnchor(shown, anchor_);
    newCount_ = split.newCount;
    for (const GuardEvent& event : split.shown) {
      const GuardLaunchDetails details = guardLaunchDetails(event.exec);
      const auto reason = guardReasonLine(event);
      QVariantMap row{
          {QStringLiteral("key"), q(event.id.text())},
          {QStringLiteral("timeText"), q(guardClockTime(event.time, locale))},
          {QStringLiteral("iconPath"), q(event.exec.path)},
          {QStringLiteral("name"), q(guardDisplayName(event.exec, entries()))},
          {QStringLiteral("categoryTag"), tagRole(guardCategoryTag(event.exec.category))},
          {QStringLiteral("downloaded"), event.exec.quarantined},
          {QStringLiteral("downloadedTitle"), QStringLiteral("Downloaded")},
          {QStringLiteral("path"), q(event.exec.path)},
          {QStringLiteral("launchedBy"), q(details.launchedBy)},
          {QStringLiteral("pidText"), q(details.pid)},
          {QStringLiteral("teamText"), q(details.team)},
          {QStringLiteral("argumentsText"), q(details.arguments)},
          {QStringLiteral("reason"), reason ? q(*reason) : QString()},
          {QStringLiteral("reasonTone"), tone(event.allowed ? Tone::Secondary : Tone::Red)},
          {QStringLiteral("decision"), event.allowed ? QStringLiteral("Ran") : QStringLiteral("Blocked")},
          {QStringLiteral("decisionTone"), tone(event.allowed ? Tone::Accent : Tone::Red)},
          {QStringLiteral("blockedBar"), !event.allowed},
          {QStringLiteral("accessibleName"),
           q(guardDisplayName(event.exec, entries()) + ", " + (event.allowed ? "Ran" : "Blocked"))},
      };
      menu(row, event.exec, event.exec);
      timelineRows.push_back(std::move(row));
    }
  }
  timeline_->setRows(std::move(timelineRows));

  const auto emptyState = guardLaunchEmptyState(log.empty(), !shown.empty(), !chain().current.has_value());
  launchPane_ = emptyState ? EmptyLaunches : layout_ == Grouped ? GroupedLaunches : TimelineLaunches;
  emptyTitle_ = emptyState ? q(emptyState->title) : QString();
  emptyDescription_ = emptyState ? q(emptyState->description) : QString();
  Q_EMIT launchesChanged();
}

void ProcessGuardSectionModel::rebuildRules() {
  std::vector<QVariantMap> rows;
  if (guard_) {
    for (const GuardRule& rule : guardRulesNewestFirst(guard_->config().rules)) {
      const bool allow = rule.action == GuardRule::Action::allow;
      rows.push_back(QVariantMap{
          {QStringLiteral("key"), q(rule.id.text())},
          {QStringLiteral("enabled"), rule.enabled},
          {QStringLiteral("actionTitle"), allow ? QStringLiteral("Allow") : QStringLiteral("Block")},
          {QStringLiteral("actionTone"), tone(allow ? Tone::Accent : Tone::Red)},
          {QStringLiteral("kindText"), q(guardRuleKindPhrase(rule.kind) + ":")},
          {QStringLiteral("value"), q(rule.displayValue())},
          {QStringLiteral("label"), rule.label ? q(*rule.label) : QString()},
          {QStringLiteral("hasLabel"), rule.label.has_value()},
      });
    }
  }
  rules_->setRows(std::move(rows));
  Q_EMIT rulesChanged();
}

}  // namespace corvane
