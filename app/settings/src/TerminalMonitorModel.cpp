#include "corvane/app/settings/TerminalMonitorModel.hpp"

#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

namespace {

bool terminalEnabled(const ModuleManager& modules) { return modules.isOn(ModuleID::terminalMonitor); }

}  // namespace

QColor TerminalMonitorModel::inkColor(TerminalInk ink) {
  // A terminal's colours are its own, the same in both appearances.
  switch (ink) {
    case TerminalInk::text: return brandColor(BrandColor::terminalText, true);
    case TerminalInk::dim: return brandColor(BrandColor::terminalDim, true);
    case TerminalInk::blue: return brandColor(BrandColor::terminalBlue, true);
    case TerminalInk::red: return brandColor(BrandColor::terminalRed, true);
    case TerminalInk::amber: return brandColor(BrandColor::amber, true);
  }
  return brandColor(BrandColor::terminalText, true);
}

TerminalMonitorModel::TerminalMonitorModel(ModuleManager* modules, SchedulerPtr mainThread,
                                           std::function<void(const std::string&)> copy, QObject* parent)
    : QObject(parent), modules_(modules), mainThread_(std::move(mainThread)), copy_(std::move(copy)) {
  connect(modules, &ModuleManager::activationsChanged, this, &TerminalMonitorModel::update);
  if (CLIInstaller* cli = modules->cliInstaller()) {
    connect(cli, &CLIInstaller::statusChanged, this, &TerminalMonitorModel::update);
    connect(cli, &CLIInstaller::lastErrorChanged, this, &TerminalMonitorModel::update);
  }
  update();
}

TerminalMonitorModel::~TerminalMonitorModel() { *alive_ = false; }

void TerminalMonitorModel::update() {
  if (!modules_) return;
  const CLIInstaller* cli = modules_->cliInstaller();
  const TerminalPanelState next =
      terminalPanelState(cli ? cli->status() : CLIInstall::Status{CLIInstall::NotInstalled{}},
                         terminalEnabled(*modules_), cli ? cli->lastError() : std::nullopt);
  if (next == state_) return;
  state_ = next;
  Q_EMIT changed();
}

QVariantList TerminalMonitorModel::lines() const {
  QVariantList out;
  for (const TerminalLine& line : terminalIllustration()) {
    QVariantList segments;
    for (const TerminalSegment& segment : line) {
      segments.push_back(QVariantMap{{"text", QString::fromStdString(segment.text)}, {"color", inkColor(segment.ink)}});
    }
    out.push_back(segments);
  }
  return out;
}

void TerminalMonitorModel::shown() {
  if (modules_ && modules_->cliInstaller()) modules_->cliInstaller()->refreshStatus();
  update();
}

void TerminalMonitorModel::linkAgain() {
  // The module may have been switched off since the panel drew its button.
  if (!modules_ || !terminalEnabled(*modules_)) return;
  modules_->applyTerminalMonitor();
  update();
}

void TerminalMonitorModel::copyCommand() {
  if (copy_) copy_(terminalCommand);
  if (!copied_) {
    copied_ = true;
    Q_EMIT changed();
  }
  if (!mainThread_) return;
  mainThread_->scheduleAfter(copiedFor, [this, alive = alive_] {
    if (!*alive || !copied_) return;
    copied_ = false;
    Q_EMIT changed();
  });
}

}  // namespace corvane
