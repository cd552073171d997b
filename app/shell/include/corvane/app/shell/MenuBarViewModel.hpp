#pragma once
// The tray item and its panel, as far as the shell fills them: the tray symbol (a pending prompt,
// else the protection status), the panel's status line and its two ways on, to the main window
// and out, and while prompts wait the row that brings the prompt panel forward (by posting
// showPromptNotification, which the prompt presenter answers), and the pulse of the last 30
// minutes' flows, recomputed every 15 s and on every change of the log while the panel is seen
// (nothing runs while it is closed). Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <optional>

#include "corvane/app/shell/AppModel.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class MenuBarViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
  Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
  Q_PROPERTY(int statusSymbolTone READ statusSymbolTone NOTIFY changed)
  Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
  Q_PROPERTY(QString quitTitle READ quitTitle CONSTANT)
  Q_PROPERTY(bool promptsWaiting READ promptsWaiting NOTIFY changed)
  Q_PROPERTY(QString waitingTitle READ waitingTitle NOTIFY changed)
  Q_PROPERTY(QString waitingHelp READ waitingHelp CONSTANT)
  // [{ start (seconds since 1970), verdict, count }], three a minute, oldest first.
  Q_PROPERTY(QVariantList pulse READ pulse NOTIFY pulseChanged)
  Q_PROPERTY(QString pulseFrom READ pulseFrom CONSTANT)
  Q_PROPERTY(QString pulseTo READ pulseTo CONSTANT)
  Q_PROPERTY(QString pulseAllowed READ pulseAllowed CONSTANT)
  Q_PROPERTY(QString pulseBlocked READ pulseBlocked CONSTANT)
  Q_PROPERTY(QString pulseSeparator READ pulseSeparator CONSTANT)
  Q_PROPERTY(QString pulseAsked READ pulseAsked CONSTANT)

 public:
  // Posted, with no object, by the waiting row; the prompt presenter raises its shown panel on it.
  static constexpr const char* showPromptNotification = "CorvaneShowPrompt";

  // The pulse's span and how often it moves on while the panel is seen.
  static constexpr int pulseMinutes = 30;
  static constexpr std::chrono::seconds pulseInterval{15};

  explicit MenuBarViewModel(AppModel* model, QObject* parent = nullptr);
  ~MenuBarViewModel() override;

  QString symbol() const;
  QString statusTitle() const;
  QString statusSymbol() const;
  int statusSymbolTone() const;
  QString openTitle() const { return QStringLiteral("Open Corvane"); }
  QString quitTitle() const { return QStringLiteral("Quit Corvane"); }
  bool promptsWaiting() const;
  // "3 waiting for a decision. Show the prompt."; empty while none waits.
  QString waitingTitle() const;
  QString waitingHelp() const { return QStringLiteral("Show the waiting prompts"); }
  QVariantList pulse() const { return pulse_; }
  QString pulseFrom() const { return QStringLiteral("30 min ago"); }
  QString pulseTo() const { return QStringLiteral("now"); }
  QString pulseAllowed() const { return QStringLiteral("allowed, "); }
  QString pulseBlocked() const { return QStringLiteral("blocked"); }
  QString pulseSeparator() const { return QStringLiteral(", "); }
  QString pulseAsked() const { return QStringLiteral("asked"); }

  // The panel came into sight (the pulse is recomputed and ticks) or left it (it stops).
  void setPanelVisible(bool visible);

  Q_INVOKABLE void openMainWindow() { Q_EMIT openMainWindowRequested(); }
  Q_INVOKABLE void quit() { Q_EMIT quitRequested(); }
  // Posts showPromptNotification while prompts wait; nothing otherwise.
  Q_INVOKABLE void showWaitingPrompts();

 Q_SIGNALS:
  void changed();
  void openMainWindowRequested();
  void quitRequested();
  // showPromptNotification, on the main thread.
  void showPromptPosted();
  void pulseChanged();

 private:
  void refreshPulse();

  QPointer<AppModel> model_;
  QVariantList pulse_;
  std::optional<Scheduler::TimerId> tick_;
};

}  // namespace corvane
