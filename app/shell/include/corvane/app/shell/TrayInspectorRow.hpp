#pragma once
// The tray panel's Inspector row: shown only while the Inspector captures (enabled with at least
// one program chosen), it says so, names the watched programs joined by the locale's list form
// on one line, and opens the Inspector window, closing the panel first.

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <vector>

#include "corvane/app/shell/TrayPanelLink.hpp"

namespace corvane {

// "A, B and C" in the user's locale.
QString inspectorWatchedPrograms(const std::vector<std::string>& names);

class TrayInspectorRowModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString programs READ programs NOTIFY changed)
  Q_PROPERTY(QString accessibility READ accessibility NOTIFY changed)
  Q_PROPERTY(QString buttonTitle READ buttonTitle CONSTANT)
  Q_PROPERTY(QString buttonHelp READ buttonHelp CONSTANT)
  Q_PROPERTY(QString shortcut READ shortcut CONSTANT)

 public:
  explicit TrayInspectorRowModel(TrayPanelLink* link, QObject* parent = nullptr);

  bool shown() const;
  QString title() const { return QStringLiteral("Inspector is capturing"); }
  QString programs() const;
  QString accessibility() const;
  QString buttonTitle() const { return QStringLiteral("Open Inspector"); }
  QString buttonHelp() const { return QStringLiteral("Open Inspector (Ctrl Alt I)"); }
  QString shortcut() const { return QStringLiteral("Ctrl+Alt+I"); }
  // Closes the panel, then opens the Inspector window.
  Q_INVOKABLE void openInspector();

 Q_SIGNALS:
  void changed();
  void closePanelRequested();

 private:
  QPointer<TrayPanelLink> link_;
};

}  // namespace corvane
