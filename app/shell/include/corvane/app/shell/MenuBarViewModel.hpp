#pragma once
// The tray item and its panel, as far as the shell fills them: the tray symbol (a pending prompt,
// else the protection status), the panel's status line and its two ways on, to the main window
// and out, and while prompts wait the row that brings the prompt panel forward (by posting
// showPromptNotification, which the prompt presenter answers). Main thread.

#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/app/shell/AppModel.hpp"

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

 public:
  // Posted, with no object, by the waiting row; the prompt presenter raises its shown panel on it.
  static constexpr const char* showPromptNotification = "CorvaneShowPrompt";

  explicit MenuBarViewModel(AppModel* model, QObject* parent = nullptr);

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

 private:
  QPointer<AppModel> model_;
};

}  // namespace corvane
