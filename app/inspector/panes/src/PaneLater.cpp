#include "corvane/app/inspector/panes/PaneLater.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace corvane {

PaneLater timerLater(QObject* context) {
  return [context](std::chrono::milliseconds delay, std::function<void()> action) {
    QTimer::singleShot(delay, context, std::move(action));
  };
}

void CopiedWord::copy(const PaneLater& later, const QString& text, bool clearFirst) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    if (clearFirst) clipboard->clear();
    clipboard->setText(text);
  }
  if (!shown_) {
    shown_ = true;
    changed_();
  }
  later(copiedFor, [this] {
    if (!shown_) return;
    shown_ = false;
    changed_();
  });
}

}  // namespace corvane
