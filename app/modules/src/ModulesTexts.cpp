#include "corvane/app/modules/ModulesTexts.hpp"

namespace corvane {

QVariantMap ModulesTexts::texts() {
  static const QVariantMap map = {
      {"symbolLabel", "Symbol"},
  };
  return map;
}

}  // namespace corvane
