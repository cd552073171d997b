#include "corvane/app/kit/QmlWarnings.hpp"

#include <QMutexLocker>
#include <QObject>
#include <QQmlEngine>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace corvane {
namespace {

std::atomic<QmlWarnings*> installed{nullptr};

bool startsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool endsWith(const char* text, const char* suffix) {
  if (!text) return false;
  const std::size_t length = std::strlen(text);
  const std::size_t suffixLength = std::strlen(suffix);
  return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

}  // namespace

QmlWarnings::QmlWarnings() {
  outer_ = installed.exchange(this);
  previous_ = qInstallMessageHandler(&QmlWarnings::handle);
}

QmlWarnings::~QmlWarnings() {
  qInstallMessageHandler(previous_);
  installed.store(outer_);
}

void QmlWarnings::watch(QQmlEngine& engine) {
  engine.setOutputWarningsToStandardError(false);
  QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError>& errors) {
    // Only while this collector is the installed one: the engine may outlive it.
    if (installed.load() == this) add(errors);
  });
}

void QmlWarnings::add(const QString& warning) {
  QMutexLocker lock(&mutex_);
  warnings_.append(warning);
}

void QmlWarnings::add(const QList<QQmlError>& errors) {
  for (const QQmlError& error : errors) add(error.toString());
}

QStringList QmlWarnings::all() const {
  QMutexLocker lock(&mutex_);
  return warnings_;
}

QStringList QmlWarnings::take() {
  QMutexLocker lock(&mutex_);
  QStringList taken;
  taken.swap(warnings_);
  return taken;
}

bool QmlWarnings::isQmlMessage(const char* category, const char* file) {
  if (category &&
      (std::strcmp(category, "qml") == 0 || std::strcmp(category, "js") == 0 || startsWith(category, "qt.qml") ||
       startsWith(category, "qt.quick") || startsWith(category, "corvane.qml"))) {
    return true;
  }
  return endsWith(file, ".qml") || startsWith(file, "qrc:") || startsWith(file, "file:");
}

void QmlWarnings::handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QmlWarnings* collector = installed.load();
  if (collector && type != QtDebugMsg && type != QtInfoMsg && isQmlMessage(context.category, context.file)) {
    QString text = message;
    if (context.file && !message.contains(QString::fromUtf8(context.file))) {
      text = QString::fromUtf8(context.file) + QLatin1Char(':') + QString::number(context.line) + QLatin1String(": ") +
             message;
    }
    collector->add(text);
    return;
  }
  if (collector && collector->previous_) {
    collector->previous_(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

}  // namespace corvane
