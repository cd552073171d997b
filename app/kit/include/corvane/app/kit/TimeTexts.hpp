#pragma once
// Times of day as the views write them.

#include <QLocale>
#include <QString>

namespace corvane {

// The locale's short time format without its seconds (Qt's C locale keeps them in the short
// format): "HH:mm", "h:mm AP".
QString hourMinuteFormat(const QLocale& locale);

}  // namespace corvane
