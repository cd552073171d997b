#include "corvane/app/kit/TimeTexts.hpp"

#include <QRegularExpression>

namespace corvane {

QString hourMinuteFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
  return format.trimmed();
}

}  // namespace corvane
