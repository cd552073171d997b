#pragma once
// Starting the desktop's programs (a file manager, a browser, the settings, the mail program) from
// the application. Not QProcess::startDetached, which runs no child modifier: every program starts
// through Subprocess::startDetached, with the user's own group in all three slots, so none holds the
// group the installed application keeps for connecting to the filter. Qt's own opening of
// addresses (QDesktopServices::openUrl, from C++ or QML) comes here once DesktopUrlOpener is
// installed.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace corvane {

// Starts `program` (looked up in PATH unless it is a path) with `arguments`, detached; false when
// it is not found or could not be executed.
bool startDesktopProgram(const QString& program, const QStringList& arguments);

// Opens addresses with xdg-open through startDesktopProgram, for QDesktopServices' schemes.
class DesktopUrlOpener : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  // QDesktopServices::openUrl of file, http, https and mailto addresses comes here from now on.
  void install();

 public Q_SLOTS:
  void open(const QUrl& url);
};

}  // namespace corvane
