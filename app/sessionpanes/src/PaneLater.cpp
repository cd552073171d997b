#include "corvane/app/sessionpanes/PaneLater.hpp"

#include <QTimer>

namespace corvane {

PaneLater timerLater(QObject* context) {
  return [context](std::chrono::milliseconds delay, std::function<void()> action) {
    QTimer::singleShot(delay, context, std::move(action));
  };
}

}  // namespace corvane
