#include "corvane/widget/WidgetTexts.hpp"

namespace corvane {

QVariantMap WidgetTexts::texts() {
  return {
      {QStringLiteral("header"), QStringLiteral("Corvane")},
      {QStringLiteral("topApps"), QStringLiteral("TOP APPS NOW")},
      {QStringLiteral("noApps"), QStringLiteral("No active apps")},
      {QStringLiteral("offTitle"), QStringLiteral("Traffic measurement is off")},
      {QStringLiteral("offDetail"), QStringLiteral("Turn on Measure traffic volume in Corvane settings.")},
  };
}

}  // namespace corvane
