#include "corvane/app/overview/OverviewEnvironment.hpp"

#include <QDateTime>
#include <QLocale>

namespace corvane {

std::string OverviewEnvironment::clockTime(Date date) const {
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixTime() * 1000));
  return QLocale{}.toString(time.time(), QLocale::ShortFormat).toStdString();
}

}  // namespace corvane
