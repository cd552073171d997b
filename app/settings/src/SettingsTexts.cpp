#include "corvane/app/settings/SettingsTexts.hpp"

namespace corvane {

QVariantMap SettingsTexts::texts() {
  static const QVariantMap map = {
      {"linkAgain", "Link Again"},
  };
  return map;
}

}  // namespace corvane
