#pragma once
// The tray item and its panel, as far as the shell fills them: the tray symbol (a pending prompt,
// else the protection status), the panel's status line and its two ways on, to the main window
// and out. Main thread.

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

 public:
  explicit MenuBarViewModel(AppModel* model, QObject* parent = nullptr);

  QString symbol() const;
  QString statusTitle() const;
  QString statusSymbol() const;
  int statusSymbolTone() const;
  QString openTitle() const { return QStringLiteral("Open Corvane"); }
  QString quitTitle() const { return QStringLiteral("Quit Corvane"); }

  Q_INVOKABLE void openMainWindow() { Q_EMIT openMainWindowRequested(); }
  Q_INVOKABLE void quit() { Q_EMIT quitRequested(); }

 Q_SIGNALS:
  void changed();
  void openMainWindowRequested();
  void quitRequested();

 private:
  QPointer<AppModel> model_;
};

}  // namespace corvane
