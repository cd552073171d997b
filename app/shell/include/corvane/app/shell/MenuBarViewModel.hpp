#pragma once
// The tray item and its panel, as far as the shell fills them: the tray symbol (a pending prompt,
// else the protection status) and the panel's status line. Main thread.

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

 public:
  explicit MenuBarViewModel(AppModel* model, QObject* parent = nullptr);

  QString symbol() const;
  QString statusTitle() const;
  QString statusSymbol() const;
  int statusSymbolTone() const;

 Q_SIGNALS:
  void changed();

 private:
  QPointer<AppModel> model_;
};

}  // namespace corvane
