#include "corvane/app/overview/OverviewEnvironment.hpp"

#include <QDateTime>
#include <QLocale>

namespace corvane {

std::string OverviewEnvironment::clockTime(Date date) const {
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixTime() * 1000));
  return QLocale{}.toString(time.time(), QLocale::ShortFormat).toStdString();
}

std::string OverviewEnvironment::clockTimeWithSeconds(Date date) const {
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixTime() * 1000));
  // The long form with its seconds, without the zone it names.
  const QLocale locale;
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return locale.toString(time.time(), format.trimmed()).toStdString();
}

}  // namespace corvane
