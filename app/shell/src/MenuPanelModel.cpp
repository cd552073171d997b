#include "corvane/app/shell/MenuPanelModel.hpp"

#include "corvane/app/kit/PulseChart.hpp"
#include "corvane/app/shell/MenuHeaderLook.hpp"
#include "corvane/app/shell/MenuStatusRows.hpp"

namespace corvane {

namespace {

using namespace std::chrono_literals;

QString q(const std::string& text) { return QString::fromStdString(text); }

QVariantMap rowMap(const MenuModeRow& row) {
  return {{QStringLiteral("symbol"), q(row.symbol)},
          {QStringLiteral("title"), q(row.title)},
          {QStringLiteral("keyCap"), q(row.keyCap)},
          {QStringLiteral("subtitle"), q(row.subtitle)},
          {QStringLiteral("tone"), static_cast<int>(row.tone)},
          {QStringLiteral("highlighted"), row.highlighted},
          // The symbol takes the row's tone only while the row is highlighted.
          {QStringLiteral("symbolTone"), static_cast<int>(row.highlighted ? row.tone : Tone::Secondary)},
          {QStringLiteral("accentBar"), row.accentBar},
          {QStringLiteral("switchOn"), row.switchOn},
          {QStringLiteral("switchEnabled"), row.switchEnabled},
          {QStringLiteral("opacity"), row.opacity}};
}

int swatchTone(MenuFigureCell::Swatch swatch) {
  switch (swatch) {
    case MenuFigureCell::Swatch::accent: return static_cast<int>(Tone::Accent);
    case MenuFigureCell::Swatch::red: return static_cast<int>(Tone::Red);
    case MenuFigureCell::Swatch::amber: return static_cast<int>(Tone::Amber);
    case MenuFigureCell::Swatch::none: break;
  }
  return -1;
}

int inkTone(MenuFigureCell::Ink ink) {
  switch (ink) {
    case MenuFigureCell::Ink::red: return static_cast<int>(Tone::Red);
    case MenuFigureCell::Ink::amber: return static_cast<int>(Tone::Amber);
    case MenuFigureCell::Ink::primary: break;
  }
  return static_cast<int>(Tone::Primary);
}

}  // namespace

MenuPanelModel::MenuPanelModel(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
  inspectorRow_ = std::make_unique<MenuInspectorRowModel>(parts_.link);
  connect(inspectorRow_.get(), &MenuInspectorRowModel::closePanelRequested, this, &MenuPanelModel::closePanelRequested);
  const auto timeline = [this](std::chrono::milliseconds interval) {
    return std::make_unique<PanelTimeline>(parts_.scheduler, parts_.clock, interval);
  };
  statusTimeline_ = timeline(1s);
  recentTimeline_ = timeline(5s);
  devicesTimeline_ = timeline(5s);
  figuresTimeline_ = timeline(5s);
  pulseTimeline_ = timeline(15s);
  connect(statusTimeline_.get(), &PanelTimeline::ticked, this, &MenuPanelModel::statusLineChanged);
  connect(recentTimeline_.get(), &PanelTimeline::ticked, this, &MenuPanelModel::refreshRecent);
  connect(devicesTimeline_.get(), &PanelTimeline::ticked, this, &MenuPanelModel::refreshDevices);
  connect(figuresTimeline_.get(), &PanelTimeline::ticked, this, &MenuPanelModel::refreshFigures);
  connect(pulseTimeline_.get(), &PanelTimeline::ticked, this, &MenuPanelModel::refreshPulse);

  const auto everything = [this] {
    Q_EMIT changed();
    Q_EMIT statusLineChanged();
    Q_EMIT confirmingChanged();
    refreshRecent();
    refreshFigures();
  };
  storedGeek_ = parts_.link->geekMode();
  connect(parts_.link, &MenuPanelLink::changed, this, everything);
  connect(parts_.link, &MenuPanelLink::changed, this, [this] {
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
  connect(parts_.devices, &DeviceCenter::usagesChanged, this, &MenuPanelModel::refreshDevices);
  connect(parts_.interfaces, &InterfaceMonitor::changed, this, &MenuPanelModel::statusLineChanged);
  refreshRecent();
  refreshDevices();
}

MenuPanelModel::~MenuPanelModel() = default;

void MenuPanelModel::panelShown(bool altHeld) {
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

void MenuPanelModel::panelHidden() {
  if (!visible_) return;
  const bool wasGeek = geek();
  visible_ = false;
  parts_.interfaces->stop();
  peek_ = false;
  if (wasGeek != geek()) Q_EMIT modeChanged();
  updateTimelines();
}

void MenuPanelModel::updateTimelines() {
  const bool isGeek = geek();
  statusTimeline_->setVisible(visible_ && isGeek);
  recentTimeline_->setVisible(visible_);
  devicesTimeline_->setVisible(visible_);
  figuresTimeline_->setVisible(visible_ && isGeek && !isSetupUnfinished());
  pulseTimeline_->setVisible(visible_ && !isGeek);
}

bool MenuPanelModel::geek() const { return peek_ || parts_.link->geekMode(); }

void MenuPanelModel::setGeekMode(bool geek) {
  const bool wasPeek = peek_;
  peek_ = false;
  parts_.link->setGeekMode(geek);
  storedGeek_ = parts_.link->geekMode();
  if (wasPeek) Q_EMIT modeChanged();
  updateTimelines();
}

PanelStatusInputs MenuPanelModel::inputs() const {
  PanelStatusInputs inputs = parts_.link->statusInputs();
  inputs.events = &parts_.log->events();
  inputs.interfaces = &parts_.interfaces->interfaces();
  inputs.restrictions = parts_.root->restrictions();
  inputs.updateLock = parts_.root->updateLock();
  return inputs;
}

MenuModeInputs MenuPanelModel::modeInputs() const {
  MenuModeInputs inputs;
  inputs.status = parts_.link->statusInputs().status;
  inputs.filterEnabled = parts_.link->filterEnabled();
  inputs.managedFilter = parts_.link->managedFilter();
  inputs.restrictions = parts_.root->restrictions();
  return inputs;
}

QString MenuPanelModel::headerSymbol() const { return q(menuHeaderLook(parts_.link->statusInputs().status).symbol); }
Tone MenuPanelModel::badgeTone() const { return menuHeaderLook(parts_.link->statusInputs().status).badgeTone; }
Tone MenuPanelModel::titleTone() const { return menuHeaderLook(parts_.link->statusInputs().status).titleTone; }
QString MenuPanelModel::statusTitle() const { return q(parts_.link->statusTitle()); }

QString MenuPanelModel::statusLine() const {
  // The geek line reads the date of its 1 s timeline; the simple one needs no clock beyond the
  // update lock's.
  if (geek()) return q(panelStatusLineWithNetwork(inputs(), statusTimeline_->date()));
  return q(panelStatusLine(inputs(), parts_.root->now()));
}

bool MenuPanelModel::promptsWaiting() const { return !parts_.prompts->pending().empty(); }
QString MenuPanelModel::waitingText() const {
  return q(menuWaitingText(static_cast<std::int64_t>(parts_.prompts->pending().size()), geek()));
}
QString MenuPanelModel::waitingAccessibility() const {
  return q(menuWaitingAccessibility(static_cast<std::int64_t>(parts_.prompts->pending().size())));
}

bool MenuPanelModel::isSetupUnfinished() const { return setupUnfinished(parts_.link->statusInputs().status); }
QString MenuPanelModel::setupSubtitle() const {
  return q(corvane::setupSubtitle(setupStepIndex(parts_.link->setupFacts())));
}

bool MenuPanelModel::updateLockShown() const {
  return updateLockNoticeShown(parts_.root->restrictions(), parts_.root->now());
}
QString MenuPanelModel::updateLockTitle() const { return q(updateLockRowLook(parts_.root->updateLock()).title); }
bool MenuPanelModel::restartShown() const { return updateLockRowLook(parts_.root->updateLock()).showsRestart; }

QVariantMap MenuPanelModel::protectionRowMap() const { return rowMap(protectionRow(modeInputs())); }
QVariantMap MenuPanelModel::travelRowMap() const { return rowMap(modeRow(RestrictionMode::travel, modeInputs())); }
QVariantMap MenuPanelModel::lockRowMap() const { return rowMap(modeRow(RestrictionMode::lock, modeInputs())); }

int MenuPanelModel::confirming() const {
  const std::optional<RestrictionMode> mode = confirmation_.confirming();
  if (!mode) return -1;
  return *mode == RestrictionMode::travel ? 0 : 1;
}

QVariantMap MenuPanelModel::card() const {
  // With no card open the (hidden) card keeps Travel Mode's texts, so its bindings stay whole.
  const MenuModeCard look = modeCard(confirmation_.confirming().value_or(RestrictionMode::travel));
  return {{QStringLiteral("title"), q(look.title)},
          {QStringLiteral("text"), q(look.text)},
          {QStringLiteral("confirmTitle"), q(look.confirmTitle)},
          {QStringLiteral("cancelTitle"), QStringLiteral("Cancel")},
          {QStringLiteral("fill"), static_cast<int>(look.fill)},
          {QStringLiteral("darkInk"), look.darkInk},
          {QStringLiteral("confirmInk"), static_cast<int>(look.confirmInk())}};
}

bool MenuPanelModel::figuresDimmed() const { return parts_.link->statusInputs().status == PanelProtection::off; }

void MenuPanelModel::refreshPulse() {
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

void MenuPanelModel::refreshRecent() {
  const MenuRecent recent = menuRecent(parts_.log->events(), parts_.link->statusInputs().status,
                                       parts_.link->filterEnabled(), recentTimeline_->date());
  std::vector<QVariantMap> rows;
  for (const MenuRecentRow& row : recent.rows) {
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

void MenuPanelModel::refreshDevices() {
  const auto uses = [this](CaptureDevice device) {
    std::vector<MenuDeviceUse> result;
    for (const DeviceUsage& usage : parts_.devices->usages(device)) {
      MenuDeviceUse use{usage, std::nullopt};
      for (const DeviceSession& session : parts_.devices->sessions()) {
        if (!session.end && session.usage == usage) use.start = session.start;
      }
      result.push_back(std::move(use));
    }
    return result;
  };
  std::vector<QVariantMap> rows;
  for (const MenuDeviceRow& row :
       menuDeviceRows(uses(CaptureDevice::camera), uses(CaptureDevice::microphone), devicesTimeline_->date())) {
    rows.push_back(QVariantMap{{QStringLiteral("key"), q(row.symbol)},
                               {QStringLiteral("symbol"), q(row.symbol)},
                               {QStringLiteral("title"), q(row.title)},
                               {QStringLiteral("summary"), q(row.summary)}});
  }
  deviceRows_.setRows(std::move(rows));
}

void MenuPanelModel::refreshFigures() {
  const MenuFigureCounts counts = figureCounter_.counts(parts_.log->events(), figuresTimeline_->date());
  QVariantList cells;
  for (const MenuFigureCell& cell :
       menuFigureCells(counts, static_cast<std::int64_t>(parts_.prompts->pending().size()))) {
    cells.push_back(QVariantMap{
        {QStringLiteral("label"), q(cell.label)},
        {QStringLiteral("value"), q(cell.value)},
        {QStringLiteral("delta"), q(cell.delta)},
        {QStringLiteral("swatch"), swatchTone(cell.swatch)},
        {QStringLiteral("swatchFill"),
         cell.swatch == MenuFigureCell::Swatch::none ? static_cast<int>(Tone::Clear) : swatchTone(cell.swatch)},
        {QStringLiteral("tone"), inkTone(cell.ink)},
        {QStringLiteral("accessibleLabel"), q(cell.accessibilityLabel())}});
  }
  if (cells == figures_) return;
  figures_ = std::move(cells);
  Q_EMIT figuresChanged();
}

void MenuPanelModel::apply(const std::optional<NetworkRestrictions>& change) {
  if (change) parts_.root->setRestrictions(change->networkLock, change->travelMode);
}

void MenuPanelModel::setProtection(bool on) {
  const MenuModeRow row = protectionRow(modeInputs());
  if (!row.switchEnabled) return;
  const bool wasConfirming = confirmation_.confirming().has_value();
  confirmation_.protectionSwitched(on);
  parts_.link->setProtection(on);
  if (wasConfirming && !confirmation_.confirming()) Q_EMIT confirmingChanged();
}

void MenuPanelModel::requestMode(int mode, bool on) {
  const MenuModeInputs inputs = modeInputs();
  if (modeRowsDisabled(inputs)) return;
  apply(confirmation_.requestChange(mode == 0 ? RestrictionMode::travel : RestrictionMode::lock, on,
                                    inputs.restrictions));
  Q_EMIT confirmingChanged();
}

void MenuPanelModel::confirmMode() {
  apply(confirmation_.confirm(parts_.root->restrictions()));
  Q_EMIT confirmingChanged();
}

void MenuPanelModel::cancelMode() {
  confirmation_.cancel();
  Q_EMIT confirmingChanged();
}

void MenuPanelModel::modeShortcut(int mode) {
  apply(confirmation_.shortcut(mode == 0 ? RestrictionMode::travel : RestrictionMode::lock, modeInputs()));
  Q_EMIT confirmingChanged();
}

void MenuPanelModel::restartNow() { parts_.root->restartMachine(); }

void MenuPanelModel::unlockNow() {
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

void MenuPanelModel::openSetupGuide() {
  Q_EMIT closePanelRequested();
  parts_.link->openSetupGuide();
}

void MenuPanelModel::showWaitingPrompts() {
  if (promptsWaiting()) Q_EMIT showPromptPosted();
}

}  // namespace corvane
