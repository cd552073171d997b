#include "corvane/app/kit/AppearanceRules.hpp"

#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {

AppearanceOverride parseAppearanceOverride(std::string_view text) {
  AppearanceOverride result;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view word = trimmed(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (word == "light")
      result.dark = false;
    else if (word == "dark")
      result.dark = true;
    else if (word == "contrast")
      result.increasedContrast = true;
    else if (word == "normal-contrast")
      result.increasedContrast = false;
    else if (word == "reduce-motion")
      result.reduceMotion = true;
    else if (word == "motion")
      result.reduceMotion = false;
  }
  return result;
}

AppearanceValues resolveAppearance(const AppearanceOverride& environment, const PortalAppearance& portal,
                                   const AppearanceSetting& setting) {
  AppearanceValues values;

  if (environment.dark) {
    values.dark = *environment.dark;
  } else if (portal.colorScheme == 1u || portal.colorScheme == 2u) {
    values.dark = portal.colorScheme == 1u;
  } else if (setting.appearance == "dark" || setting.appearance == "light") {
    values.dark = setting.appearance == "dark";
  }

  if (environment.increasedContrast) {
    values.increasedContrast = *environment.increasedContrast;
  } else if (portal.contrast == 0u || portal.contrast == 1u) {
    values.increasedContrast = portal.contrast == 1u;
  } else if (setting.increasedContrast) {
    values.increasedContrast = *setting.increasedContrast;
  }

  if (environment.reduceMotion) {
    values.reduceMotion = *environment.reduceMotion;
  } else if (portal.reducedMotion == 0u || portal.reducedMotion == 1u) {
    values.reduceMotion = portal.reducedMotion == 1u;
  } else if (setting.reduceMotion) {
    values.reduceMotion = *setting.reduceMotion;
  }
  return values;
}

}  // namespace corvane
