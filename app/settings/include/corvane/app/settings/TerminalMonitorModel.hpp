#pragma once
// The terminal monitor module's panel as the module catalogue shows it: the link's state from the
// command-line tool installer and the module's switch, Link Again, the command with its copy
// button ("Copied" for 1.6 s after a click, each click's reset its own), and the picture's lines.
// Main thread.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

#include <QtQml/qqmlregistration.h>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/ModuleManager.hpp"
#include "corvane/app/settings/TerminalMonitorPanel.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class TerminalMonitorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the settings section.")
  Q_PROPERTY(bool linked READ linked NOTIFY changed)
  // Until corvanectl is linked: the amber edge and symbol; the accent once it is.
  Q_PROPERTY(corvane::tones::Tone edgeTone READ edgeTone NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone symbolTone READ symbolTone NOTIFY changed)
  // The checkmark once linked, the warning triangle until then.
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString detail READ detail NOTIFY changed)
  Q_PROPERTY(bool offersLinkAgain READ offersLinkAgain NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QString command READ command CONSTANT)
  Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY changed)
  Q_PROPERTY(QString copyLabel READ copyLabel CONSTANT)
  Q_PROPERTY(QString previewCaption READ previewCaption CONSTANT)
  Q_PROPERTY(QString previewNote READ previewNote CONSTANT)
  Q_PROPERTY(QString illustrationLabel READ illustrationLabel CONSTANT)
  // Each line a list of {text, color}, in the terminal's own colours (inkColor).
  Q_PROPERTY(QVariantList lines READ lines CONSTANT)

 public:
  static constexpr std::chrono::milliseconds copiedFor{1600};

  TerminalMonitorModel(ModuleManager* modules, SchedulerPtr mainThread, std::function<void(const std::string&)> copy,
                       QObject* parent = nullptr);
  ~TerminalMonitorModel() override;

  const TerminalPanelState& state() const { return state_; }
  bool linked() const { return state_.linked; }
  Tone edgeTone() const { return linked() ? Tone::Clear : Tone::AmberMark; }
  Tone symbolTone() const { return linked() ? Tone::Accent : Tone::AmberMark; }
  QString symbol() const { return linked() ? QStringLiteral("checkmark") : QStringLiteral("exclamationmark.triangle"); }
  QString title() const { return QString::fromStdString(state_.title); }
  QString detail() const { return QString::fromStdString(state_.detail); }
  bool offersLinkAgain() const { return state_.offersLinkAgain; }
  QString errorText() const { return QString::fromStdString(state_.error.value_or("")); }
  QString command() const { return QString::fromUtf8(terminalCommand); }
  bool copied() const { return copied_; }
  QString copyTitle() const { return copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy Command"); }
  QString copyLabel() const { return QStringLiteral("Copy the command ") + command(); }
  QString previewCaption() const { return QString::fromUtf8(terminalPreviewCaption); }
  QString previewNote() const { return QString::fromUtf8(terminalPreviewNote); }
  QString illustrationLabel() const { return QString::fromUtf8(terminalIllustrationLabel); }
  QVariantList lines() const;
  // The colour a terminal draws an ink in.
  static QColor inkColor(TerminalInk ink);

  // The panel came into view: the link's state is read again.
  Q_INVOKABLE void shown();
  // Links the tool again while the module is still on; otherwise nothing.
  Q_INVOKABLE void linkAgain();
  Q_INVOKABLE void copyCommand();

 Q_SIGNALS:
  void changed();

 private:
  void update();

  QPointer<ModuleManager> modules_;
  SchedulerPtr mainThread_;
  std::function<void(const std::string&)> copy_;
  TerminalPanelState state_;
  bool copied_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane
