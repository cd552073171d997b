#include "corvane/app/inspector/data/InspectorTexts.hpp"

namespace corvane {

QVariantMap InspectorTexts::texts() {
  static const QVariantMap map = {
      {"total", "Total"},
  };
  return map;
}

}  // namespace corvane
