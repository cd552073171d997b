#include "corvane/app/inspector/requests/RequestsViewTexts.hpp"

namespace corvane {

QVariantMap RequestsViewTexts::texts() {
  static const QVariantMap map = {
      {"secret", "SECRET"},
  };
  return map;
}

}  // namespace corvane
