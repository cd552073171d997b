#include "corvane/app/shell/TrayPanelModel.hpp"

#include "corvane/app/kit/PulseChart.hpp"
#include "corvane/app/shell/TrayHeaderLook.hpp"
#include "corvane/app/shell/TrayStatusRows.hpp"

namespace corvane {

namespace {

using namespace std::chrono_literals;

QString q(const std::string& text) { return QString::fromStdString(text); }

QVariantMap rowMap(const TrayModeRow& row) {
  return {{QStringLiteral("symbol"), q(row.symbol)},
          {QStringLiteral("title"), q(row.title)},
          {QStringLiteral("keyCap"), q(row.keyCap)},
          {QStringLiteral("subtitle"), q(row.subtitle)},
          {QStringLiteral("tone"), QVariant::fromValue(row.tone)},
          {QStringLiteral("highlighted"), row.highlighted},
          // The symbol takes the row's tone only while the row is highlighted.
          {QStringLiteral("symbolTone"), QVariant::fromValue(row.highlighted ? row.tone : Tone::Secondary)},
          {QStringLiteral("accentBar"), row.accentBar},
          {QStringLiteral("switchOn"), row.switchOn},
          {QStringLiteral("switchEnabled"), row.switchEnabled},
          {QStringLiteral("opacity"), row.opacity}};
}

QVariant swatchTone(TrayFigureCell::Swatch swatch) {
  switch (swatch) {
    case TrayFigureCell::Swatch::accent: return QVariant::fromValue(Tone::Accent);
    case TrayFigureCell::Swatch::red: return QVariant::fromValue(Tone::Red);
    case TrayFigureCell::Swatch::amber: return QVariant::fromValue(Tone::Amber);
    case TrayFigureCell::Swatch::none: break;
  }
  return -1;
}

QVariant inkTone(TrayFigureCell::Ink ink) {
  switch (ink) {
    case TrayFigureCell::Ink::red: return QVariant::fromValue(Tone::Red);
    case TrayFigureCell::Ink::amber: return QVariant::fromValue(Tone::Amber);
    case TrayFigureCell::Ink::primary: break;
  }
  return QVariant::fromValue(Tone::Primary);
}

}  // namespace

TrayPanelModel::TrayPanelModel(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
  inspectorRow_ = std::make_unique<TrayInspectorRowModel>(parts_.link);
  connect(inspectorRow_.get(), &TrayInspectorRowModel::closePanelRequested, this, &TrayPanelModel::closePanelRequested);
  const auto timeline = [this](std::chrono::milliseconds interval) {
    return std::make_unique<PanelTimeline>(parts_.scheduler, parts_.clock, interval);
  };
  statusTimeline_ = timeline(1s);
  recentTimeline_ = timeline(5s);
  devicesTimeline_ = timeline(5s);
  figuresTimeline_ = timeline(5s);
  pulseTimeline_ = timeline(15s);
  connect(statusTimeline_.get(), &PanelTimeline::ticked, this, &TrayPanelModel::statusLineChanged);
  connect(recentTimeline_.get(), &PanelTimeline::ticked, this, &TrayPanelModel::refreshRecent);
  connect(devicesTimeline_.get(), &PanelTimeline::ticked, this, &TrayPanelModel::refreshDevices);
  connect(figuresTimeline_.get(), &PanelTimeline::ticked, this, &TrayPanelModel::refreshFigures);
  connect(pulseTimeline_.get(), &PanelTimeline::ticked, this, &TrayPanelModel::refreshPulse);

  const auto everything = [this] {
    Q_EMIT changed();
    Q_EMIT statusLineChanged();
    Q_EMIT confirmingChanged();
    refreshRecent();
    refreshFigures();
  };
  storedGeek_ = parts_.link->geekMode();
  connect(parts_.link, &TrayPanelLink::changed, this, everything);
  connect(parts_.link, &TrayPanelLink::changed, this, [this] {
    // A write of the stored mode (the footer's switch, the View menu) ends a peek.
    if (parts_.link->geekMode() != storedGeek_) {
      storedGeek_ = parts_.link->geekMode();
      peek_ = false;
      updateTimelines();
    }
    Q_EMIT modeChanged();
  });
  connect(parts_.root, &RootModelLink::changed, this, everything);
  connect(parts_.prompts, &PromptCenter::pendingChanged, this, [this] {
    Q_EMIT changed();
    refreshFigures();
  });
  connect(parts_.log, &ConnectionLog::eventsChanged, this, [this] {
    Q_EMIT statusLineChanged();
    refreshRecent();
    // Out of sight the pulse and the figures wait for the next opening.
    if (figuresTimeline_->visible()) refreshFigures();
    if (pulseTimeline_->visible()) refreshPulse();
  });
  connect(parts_.devices, &DeviceCenter::usagesChanged, this, &TrayPanelModel::refreshDevices);
  connect(parts_.interfaces, &InterfaceMonitor::changed, this, &TrayPanelModel::statusLineChanged);
  refreshRecent();
  refreshDevices();
}

TrayPanelModel::~TrayPanelModel() = default;

void TrayPanelModel::panelShown(bool altHeld) {
  const bool wasGeek = geek();
  visible_ = true;
  peek_ = altHeld;
  if (wasGeek != geek()) Q_EMIT modeChanged();
  parts_.link->reconnectFilter();
  parts_.interfaces->start();
  const std::deque<ThroughputMonitor::Sample>& samples = parts_.throughput->samples();
  if (samples.empty() || parts_.clock->now() - samples.back().date > 3.0) parts_.throughput->start();
  updateTimelines();
}

void TrayPanelModel::panelHidden() {
  if (!visible_) return;
  const bool wasGeek = geek();
  visible_ = false;
  parts_.interfaces->stop();
  peek_ = false;
  if (wasGeek != geek()) Q_EMIT modeChanged();
  updateTimelines();
}

void TrayPanelModel::updateTimelines() {
  const bool isGeek = geek();
  statusTimeline_->setVisible(visible_ && isGeek);
  recentTimeline_->setVisible(visible_);
  devicesTimeline_->setVisible(visible_);
  figuresTimeline_->setVisible(visible_ && isGeek && !isSetupUnfinished());
  pulseTimeline_->setVisible(visible_ && !isGeek);
}

bool TrayPanelModel::geek() const { return peek_ || parts_.link->geekMode(); }

void TrayPanelModel::setGeekMode(bool geek) {
  const bool wasPeek = peek_;
  peek_ = false;
  parts_.link->setGeekMode(geek);
  storedGeek_ = parts_.link->geekMode();
  if (wasPeek) Q_EMIT modeChanged();
  updateTimelines();
}

PanelStatusInputs TrayPanelModel::inputs() const {
  PanelStatusInputs inputs = parts_.link->statusInputs();
  inputs.events = &parts_.log->events();
  inputs.interfaces = &parts_.interfaces->interfaces();
  inputs.restrictions = parts_.root->restrictions();
  inputs.updateLock = parts_.root->updateLock();
  return inputs;
}

TrayModeInputs TrayPanelModel::modeInputs() const {
  TrayModeInputs inputs;
  inputs.status = parts_.link->statusInputs().status;
  inputs.filterEnabled = parts_.link->filterEnabled();
  inputs.managedFilter = parts_.link->managedFilter();
  inputs.restrictions = parts_.root->restrictions();
  return inputs;
}

QString TrayPanelModel::headerSymbol() const { return q(trayHeaderLook(parts_.link->statusInputs().status).symbol); }
Tone TrayPanelModel::badgeTone() const { return trayHeaderLook(parts_.link->statusInputs().status).badgeTone; }
Tone TrayPanelModel::titleTone() const { return trayHeaderLook(parts_.link->statusInputs().status).titleTone; }
QString TrayPanelModel::statusTitle() const { return q(parts_.link->statusTitle()); }

QString TrayPanelModel::statusLine() const {
  // The geek line reads the date of its 1 s timeline; the simple one needs no clock beyond the
  // update lock's.
  if (geek()) return q(panelStatusLineWithNetwork(inputs(), statusTimeline_->date()));
  return q(panelStatusLine(inputs(), parts_.root->now()));
}

bool TrayPanelModel::promptsWaiting() const { return !parts_.prompts->pending().empty(); }
QString TrayPanelModel::waitingText() const {
  return q(trayWaitingText(static_cast<std::int64_t>(parts_.prompts->pending().size()), geek()));
}
QString TrayPanelModel::waitingAccessibility() const {
  return q(trayWaitingAccessibility(static_cast<std::int64_t>(parts_.prompts->pending().size())));
}

bool TrayPanelModel::isSetupUnfinished() const { return setupUnfinished(parts_.link->statusInputs().status); }
QString TrayPanelModel::setupSubtitle() const {
  return q(corvane::setupSubtitle(setupStepIndex(parts_.link->setupFacts())));
}

bool TrayPanelModel::updateLockShown() const {
  return updateLockNoticeShown(parts_.root->restrictions(), parts_.root->now());
}
QString TrayPanelModel::updateLockTitle() const { return q(updateLockRowLook(parts_.root->updateLock()).title); }
bool TrayPanelModel::restartShown() const { return updateLockRowLook(parts_.root->updateLock()).showsRestart; }

QVariantMap TrayPanelModel::protectionRowMap() const { return rowMap(protectionRow(modeInputs())); }
QVariantMap TrayPanelModel::travelRowMap() const { return rowMap(modeRow(RestrictionMode::travel, modeInputs())); }
QVariantMap TrayPanelModel::lockRowMap() const { return rowMap(modeRow(RestrictionMode::lock, modeInputs())); }

int TrayPanelModel::confirming() const {
  const std::optional<RestrictionMode> mode = confirmation_.confirming();
  if (!mode) return -1;
  return *mode == RestrictionMode::travel ? 0 : 1;
}

QVariantMap TrayPanelModel::card() const {
  // With no card open the (hidden) card keeps Travel Mode's texts, so its bindings stay whole.
  const TrayModeCard look = modeCard(confirmation_.confirming().value_or(RestrictionMode::travel));
  return {{QStringLiteral("title"), q(look.title)},
          {QStringLiteral("text"), q(look.text)},
          {QStringLiteral("confirmTitle"), q(look.confirmTitle)},
          {QStringLiteral("cancelTitle"), QStringLiteral("Cancel")},
          {QStringLiteral("fill"), static_cast<int>(look.fill)},
          {QStringLiteral("darkInk"), look.darkInk},
          {QStringLiteral("confirmInk"), static_cast<int>(look.confirmInk())}};
}

bool TrayPanelModel::figuresDimmed() const { return parts_.link->statusInputs().status == ProtectionStatus::Case::off; }

void TrayPanelModel::refreshPulse() {
  QVariantList samples;
  for (const PulseSample& sample : PulseSample::series(parts_.log->events(), pulseTimeline_->date(), 30)) {
    samples.push_back(QVariantMap{{QStringLiteral("start"), sample.start.unixTime()},
                                  {QStringLiteral("verdict"), static_cast<int>(sample.verdict)},
                                  {QStringLiteral("count"), static_cast<qlonglong>(sample.count)}});
  }
  if (samples == pulse_) return;
  pulse_ = std::move(samples);
  Q_EMIT pulseChanged();
}

void TrayPanelModel::refreshRecent() {
  const TrayRecent recent =
      trayRecent(parts_.log->events(), parts_.link->statusInputs().status, parts_.link->filterEnabled(),
                 recentTimeline_->date(), parts_.programEntries.get());
  std::vector<QVariantMap> rows;
  for (const TrayRecentRow& row : recent.rows) {
    rows.push_back(QVariantMap{{QStringLiteral("key"), q(row.id.text())},
                               {QStringLiteral("id"), q(row.id.text())},
                               {QStringLiteral("verdict"), static_cast<int>(row.verdict)},
                               {QStringLiteral("path"), q(row.programPath)},
                               {QStringLiteral("name"), q(row.name)},
                               {QStringLiteral("remote"), q(row.remote)},
                               {QStringLiteral("age"), q(row.age)}});
  }
  recentRows_.setRows(std::move(rows));
  const QString placeholder = q(recent.placeholder);
  if (placeholder == recentPlaceholder_) return;
  recentPlaceholder_ = placeholder;
  Q_EMIT recentChanged();
}

void TrayPanelModel::refreshDevices() {
  const auto uses = [this](CaptureDevice device) {
    std::vector<DeviceUse> result;
    for (const DeviceUsage& usage : parts_.devices->usages(device)) {
      DeviceUse use{usage, std::nullopt};
      for (const DeviceSession& session : parts_.devices->sessions()) {
        if (!session.end && session.usage == usage) use.start = session.start;
      }
      result.push_back(std::move(use));
    }
    return result;
  };
  std::vector<QVariantMap> rows;
  for (const TrayDeviceRow& row :
       trayDeviceRows(uses(CaptureDevice::camera), uses(CaptureDevice::microphone), devicesTimeline_->date())) {
    rows.push_back(QVariantMap{{QStringLiteral("key"), q(row.symbol)},
                               {QStringLiteral("symbol"), q(row.symbol)},
                               {QStringLiteral("title"), q(row.title)},
                               {QStringLiteral("summary"), q(row.summary)}});
  }
  deviceRows_.setRows(std::move(rows));
}

void TrayPanelModel::refreshFigures() {
  const TrayFigureCounts counts = figureCounter_.counts(parts_.log->events(), figuresTimeline_->date());
  QVariantList cells;
  for (const TrayFigureCell& cell :
       trayFigureCells(counts, static_cast<std::int64_t>(parts_.prompts->pending().size()))) {
    cells.push_back(QVariantMap{
        {QStringLiteral("label"), q(cell.label)},
        {QStringLiteral("value"), q(cell.value)},
        {QStringLiteral("delta"), q(cell.delta)},
        {QStringLiteral("swatch"), swatchTone(cell.swatch)},
        {QStringLiteral("swatchFill"),
         cell.swatch == TrayFigureCell::Swatch::none ? QVariant::fromValue(Tone::Clear) : swatchTone(cell.swatch)},
        {QStringLiteral("tone"), inkTone(cell.ink)},
        {QStringLiteral("accessibleLabel"), q(cell.accessibilityLabel())}});
  }
  if (cells == figures_) return;
  figures_ = std::move(cells);
  Q_EMIT figuresChanged();
}

void TrayPanelModel::apply(const std::optional<NetworkRestrictions>& change) {
  if (change) parts_.root->setRestrictions(change->networkLock, change->travelMode);
}

void TrayPanelModel::setProtection(bool on) {
  const TrayModeRow row = protectionRow(modeInputs());
  if (!row.switchEnabled) return;
  const bool wasConfirming = confirmation_.confirming().has_value();
  confirmation_.protectionSwitched(on);
  parts_.link->setProtection(on);
  if (wasConfirming && !confirmation_.confirming()) Q_EMIT confirmingChanged();
}

void TrayPanelModel::requestMode(int mode, bool on) {
  const TrayModeInputs inputs = modeInputs();
  if (modeRowsDisabled(inputs)) return;
  apply(confirmation_.requestChange(mode == 0 ? RestrictionMode::travel : RestrictionMode::lock, on,
                                    inputs.restrictions));
  Q_EMIT confirmingChanged();
}

void TrayPanelModel::confirmMode() {
  apply(confirmation_.confirm(parts_.root->restrictions()));
  Q_EMIT confirmingChanged();
}

void TrayPanelModel::cancelMode() {
  confirmation_.cancel();
  Q_EMIT confirmingChanged();
}

void TrayPanelModel::modeShortcut(int mode) {
  apply(confirmation_.shortcut(mode == 0 ? RestrictionMode::travel : RestrictionMode::lock, modeInputs()));
  Q_EMIT confirmingChanged();
}

void TrayPanelModel::restartNow() { parts_.root->restartMachine(); }

void TrayPanelModel::unlockNow() {
  RootModelLink* root = parts_.root;
  root->setUpdateInstalling(false);
  if (!root->hasFilterClient()) {
    root->unlockUpdate(false);
    return;
  }
  QPointer<RootModelLink> guard(root);
  root->liftUpdateLock(3s, [guard](bool success) {
    if (guard) guard->unlockUpdate(success);
  });
}

void TrayPanelModel::openSetupGuide() {
  Q_EMIT closePanelRequested();
  parts_.link->openSetupGuide();
}

void TrayPanelModel::showWaitingPrompts() {
  if (promptsWaiting()) Q_EMIT showPromptPosted();
}

}  // namespace corvane
