#pragma once
// Collects the QML warnings and errors of a stretch of the program: the warnings of the engines it
// watches (which those engines then no longer print) and every message of QML's and Qt Quick's
// logging categories or from a QML file. The view tests fail on any (app/testsupport's
// ViewHarness) and so does the screenshot command. One collector at a time is installed; messages
// that are not QML's go on to the handler that was installed before it.

#include <QList>
#include <QMutex>
#include <QQmlError>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QQmlEngine;

namespace corvane {

class QmlWarnings {
 public:
  QmlWarnings();
  ~QmlWarnings();
  QmlWarnings(const QmlWarnings&) = delete;
  QmlWarnings& operator=(const QmlWarnings&) = delete;

  // Takes over the engine's warnings for as long as both live.
  void watch(QQmlEngine& engine);
  // Records a problem found otherwise (a view that would not load).
  void add(const QString& warning);
  void add(const QList<QQmlError>& errors);

  // What was collected so far, oldest first.
  QStringList all() const;
  bool isEmpty() const { return all().isEmpty(); }
  // What was collected so far, which is then forgotten (a test that expected them).
  QStringList take();

  // Whether a message of `category` from `file` is QML's: the categories "qml", "js", "qt.qml.*",
  // "qt.quick.*", "corvane.qml.*" (the kit's own, such as a symbol without an icon) and any message from a .qml file or
  // a qrc: or file: address.
  static bool isQmlMessage(const char* category, const char* file);

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

  mutable QMutex mutex_;
  QStringList warnings_;
  QtMessageHandler previous_ = nullptr;
  QmlWarnings* outer_ = nullptr;
};

}  // namespace corvane
