#include "corvane/app/shell/ShellTexts.hpp"

namespace corvane {

QVariantMap ShellTexts::texts() {
  static const QVariantMap map = {
      {"appName", "Corvane"},
      {"openCorvane", "Open Corvane"},
      {"quitCorvane", "Quit Corvane"},
  };
  return map;
}

}  // namespace corvane
