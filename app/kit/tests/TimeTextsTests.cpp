#include "corvane/app/kit/TimeTexts.hpp"

#include <gtest/gtest.h>

#include <QTime>

namespace corvane {
namespace {

// Qt's C locale writes seconds in its short format; the views never show them.
TEST(TimeTexts, HourAndMinuteWithoutSecondsInEveryLocale) {
  const QTime time(14, 2, 37);
  const std::pair<QLocale, const char*> cases[] = {{QLocale::c(), "14:02"},
                                                   {QLocale(QLocale::German, QLocale::Germany), "14:02"},
                                                   {QLocale(QLocale::Finnish, QLocale::Finland), "14.02"}};
  for (const auto& [locale, text] : cases) {
    EXPECT_EQ(locale.toString(time, hourMinuteFormat(locale)).toStdString(), text) << locale.name().toStdString();
  }
  const QLocale american(QLocale::English, QLocale::UnitedStates);
  const QString written = american.toString(time, hourMinuteFormat(american));
  EXPECT_TRUE(written.startsWith(QStringLiteral("2:02"))) << written.toStdString();
  EXPECT_FALSE(written.contains(QStringLiteral("37"))) << written.toStdString();
}

}  // namespace
}  // namespace corvane
