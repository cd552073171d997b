#include "corvane/app/shell/SettingsPane.hpp"

namespace corvane {

std::string_view rawValue(SettingsPane) { return "general"; }

std::optional<SettingsPane> settingsPaneFromRaw(std::string_view raw) {
  if (raw == "general") return SettingsPane::general;
  return std::nullopt;
}

}  // namespace corvane
