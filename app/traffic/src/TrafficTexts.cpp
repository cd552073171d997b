#include "corvane/app/traffic/TrafficTexts.hpp"

namespace corvane {

QVariantMap TrafficTexts::texts() {
  static const QVariantMap map = {
      {"monthlyBudgetFor", "Monthly budget for "},
      {"amount", "Amount"},
      {"unit", "Unit"},
      {"gb", "GB"},
      {"mb", "MB"},
      {"set", "Set"},
      {"cancel", "Cancel"},
      {"customBudget", "Custom..."},
      {"removeBudget", "Remove budget"},
      {"apps", "Apps"},
      {"listOrder", "most urgent first, then heaviest"},
      {"widestLegend", "Down 000 KB/s Up 000 KB/s"},
  };
  return map;
}

}  // namespace corvane
