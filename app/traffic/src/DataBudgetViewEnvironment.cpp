#include "corvane/app/traffic/DataBudgetViewEnvironment.hpp"

namespace corvane {

void DataBudgetViewEnvironment::setMeasuring(bool on) {
  if (on == measuring_) return;
  measuring_ = on;
  Q_EMIT changed();
}

void DataBudgetViewEnvironment::setGeek(bool on) {
  if (on == geek_) return;
  geek_ = on;
  Q_EMIT changed();
}

}  // namespace corvane
