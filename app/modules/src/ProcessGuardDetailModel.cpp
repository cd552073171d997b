#include "corvane/app/modules/ProcessGuardDetailModel.hpp"

#include <QStringList>
#include <QVariantMap>
#include <utility>

namespace corvane {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

const char* rawStep(GuardHealthStep step) {
  switch (step) {
    case GuardHealthStep::install: return "install";
    case GuardHealthStep::approve: return "approve";
    case GuardHealthStep::fullDiskAccess: return "fullDiskAccess";
    case GuardHealthStep::watching: return "watching";
  }
  return "install";
}

}  // namespace

std::vector<GuardStepRow> guardStepRows(const GuardHealthChain& chain) {
  std::vector<GuardStepRow> rows;
  for (const GuardHealthStep step : {GuardHealthStep::install, GuardHealthStep::approve,
                                     GuardHealthStep::fullDiskAccess, GuardHealthStep::watching}) {
    const GuardStepWords words = guardStepWords(step);
    const GuardStepPosition position = chain.position(step);
    const bool current = position == GuardStepPosition::current;
    GuardStepRow row{
        step, std::string(words.title), std::string(current ? words.detailWhileCurrent : words.detail), {}, {}};
    switch (position) {
      case GuardStepPosition::done:
        row.state = "done", row.stateText = "Done", row.kind = GuardStepState::done, row.symbol = "checkmark";
        break;
      case GuardStepPosition::current:
        if (chain.stalled) {
          row.state = "failed", row.stateText = "Failed", row.kind = GuardStepState::failed;
          row.symbol = "xmark.circle.fill";
        } else {
          row.state = "current", row.stateText = std::string(words.stateWhileCurrent);
          row.kind = GuardStepState::current;
        }
        row.emphasized = true;
        break;
      case GuardStepPosition::notYet:
        row.state = "notYet", row.stateText = "Not yet", row.kind = GuardStepState::notYet;
        break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

ProcessGuardDetailModel::ProcessGuardDetailModel(ProcessGuardCenter* guard, std::function<bool()> installed,
                                                 QObject* parent)
    : QObject(parent), guard_(guard), installed_(std::move(installed)) {
  if (guard_) {
    connect(guard_, &ProcessGuardCenter::guardChanged, this, &ProcessGuardDetailModel::refresh);
    connect(guard_, &ModuleActivity::activeChanged, this, &ProcessGuardDetailModel::refresh);
    connect(guard_, &ProcessGuardCenter::notifyBlockedChanged, this, &ProcessGuardDetailModel::refresh);
  }
  refresh();
}

GuardStepLook guardStepLook(const std::string& state) {
  GuardStepLook look;
  if (state == "failed") {
    look.mark = Tone::Red;
    look.stateWord = Tone::Red;
  } else if (state == "current") {
    look.ringFill = Tone::AmberMark;
    look.ringOutline = Tone::AmberMark;
    look.stateWord = Tone::AmberMark;
  } else if (state == "notYet") {
    look.title = Tone::Secondary;
  }
  return look;
}

GuardHealthChain ProcessGuardDetailModel::chain() const {
  const bool installed = installed_ && installed_();
  if (!guard_) return GuardHealthChain::make(installed, GuardSetupStage::notInstalled, std::nullopt);
  return guard_->healthChain(installed);
}

void ProcessGuardDetailModel::refresh() {
  QVariantList steps;
  for (const GuardStepRow& row : guardStepRows(chain())) {
    const GuardStepLook look = guardStepLook(row.state);
    steps.append(QVariantMap{{QStringLiteral("step"), QString::fromLatin1(rawStep(row.step))},
                             {QStringLiteral("title"), q(row.title)},
                             {QStringLiteral("detail"), q(row.detail)},
                             {QStringLiteral("state"), q(row.state)},
                             {QStringLiteral("stateText"), q(row.stateText)},
                             {QStringLiteral("stepState"), stateFor(row.kind)},
                             {QStringLiteral("symbol"), q(row.symbol)},
                             {QStringLiteral("marked"), !row.symbol.empty()},
                             {QStringLiteral("emphasized"), row.emphasized},
                             {QStringLiteral("markTone"), static_cast<int>(look.mark)},
                             {QStringLiteral("ringFill"), static_cast<int>(look.ringFill)},
                             {QStringLiteral("ringOutline"), static_cast<int>(look.ringOutline)},
                             {QStringLiteral("titleTone"), static_cast<int>(look.title)},
                             {QStringLiteral("stateTone"), static_cast<int>(look.stateWord)}});
  }
  const QString shown = QStringList{modeText(),
                                    statusTitle(),
                                    statusSubtitle(),
                                    issueText(),
                                    issueAction(),
                                    QString::number(showsFailsOpen()),
                                    QString::number(notifyBlocked()),
                                    QString::number(geek_)}
                            .join(u'|');
  if (steps == steps_ && shown == shown_) return;
  steps_ = std::move(steps);
  shown_ = shown;
  Q_EMIT changed();
}

ProcessGuardDetailModel::StepState ProcessGuardDetailModel::stateFor(GuardStepState state) {
  switch (state) {
    case GuardStepState::done: return StepDone;
    case GuardStepState::current: return StepCurrent;
    case GuardStepState::failed: return StepFailed;
    case GuardStepState::notYet: return StepNotYet;
  }
  return StepNotYet;
}

QVariantList ProcessGuardDetailModel::steps() const { return steps_; }

bool ProcessGuardDetailModel::watching() const { return !chain().current.has_value(); }

QString ProcessGuardDetailModel::modeText() const {
  const GuardMode mode = guard_ ? guard_->effectiveMode() : GuardMode::monitor;
  return QString::fromUtf8(guardModeLabel(mode).data(), static_cast<qsizetype>(guardModeLabel(mode).size()));
}

QString ProcessGuardDetailModel::statusTitle() const {
  if (!watching()) return QStringLiteral("Not watching yet");
  return QStringLiteral("Watching, ") + modeText();
}

QString ProcessGuardDetailModel::statusSubtitle() const {
  if (!watching()) return QStringLiteral("Finish the highlighted step above.");
  const std::optional<GuardStatus> status = guard_ ? guard_->status() : std::nullopt;
  const qlonglong seen = status ? status->launchesSeen : 0;
  const qlonglong blocked = status ? status->blocked : 0;
  return locale_.toString(seen) + QStringLiteral(" launches seen, ") + locale_.toString(blocked) +
         QStringLiteral(" blocked.");
}

Tone ProcessGuardDetailModel::shieldTone() const { return watching() ? Tone::Accent : Tone::Secondary; }

bool ProcessGuardDetailModel::showsFailsOpen() const {
  return watching() && guard_ && guard_->status() && guard_->status()->failOpen;
}

bool ProcessGuardDetailModel::hasIssue() const { return guard_ && guard_->healthIssue().has_value(); }

QString ProcessGuardDetailModel::issueText() const {
  const auto issue = guard_ ? guard_->healthIssue() : std::nullopt;
  return issue ? q(issue->text) : QString();
}

Tone ProcessGuardDetailModel::issueTone() const {
  const auto issue = guard_ ? guard_->healthIssue() : std::nullopt;
  return issue && issue->isError ? Tone::Red : Tone::AmberMark;
}

QString ProcessGuardDetailModel::issueAction() const {
  const auto issue = guard_ ? guard_->healthIssue() : std::nullopt;
  return issue && issue->actionTitle ? q(*issue->actionTitle) : QString();
}

void ProcessGuardDetailModel::runIssueAction() {
  const auto issue = guard_ ? guard_->healthIssue() : std::nullopt;
  if (!issue || !issue->action || guard_->isDemo() || !activate_) return;
  activate_();
}

bool ProcessGuardDetailModel::notifyBlocked() const { return !guard_ || guard_->notifyBlocked(); }

void ProcessGuardDetailModel::setNotifyBlocked(bool notify) {
  if (guard_) guard_->setNotifyBlocked(notify);
  refresh();
}

void ProcessGuardDetailModel::setGeekMode(bool geek) {
  if (geek == geek_) return;
  geek_ = geek;
  refresh();
}

}  // namespace corvane
