#pragma once
// How the application's appearance follows the desktop: the pure mapping from what the
// freedesktop settings portal says (namespace "org.freedesktop.appearance"), the application's own
// setting and the environment override to the three values every view reads.
//
// Each value comes from the first source that has a say, in this order:
//   1. the environment override CORVANE_APPEARANCE, a comma-separated list of the words "light",
//      "dark", "contrast" (increased contrast), "normal-contrast", "reduce-motion" and "motion";
//      a value it does not name is left to the sources below (tests and screenshots set it);
//   2. the portal: "color-scheme" 1 (prefer dark) is dark, 2 (prefer light) is light, 0 (no
//      preference) or another value has no say; "contrast" 1 (high) is increased contrast, 0
//      normal; "reduced-motion" 1 (reduce) reduces motion, 0 does not;
//   3. the user defaults: "corvane.appearance" "light" or "dark" ("system" or any other text has
//      no say), "corvane.appearance.increasedContrast" and "corvane.appearance.reduceMotion"
//      (Booleans);
//   4. light, normal contrast, full motion.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct AppearanceValues {
  bool dark = false;
  bool increasedContrast = false;
  bool reduceMotion = false;
  bool operator==(const AppearanceValues&) const = default;
};

// What the portal answered; none for a key it lacks (or no portal at all).
struct PortalAppearance {
  std::optional<std::uint32_t> colorScheme;
  std::optional<std::uint32_t> contrast;
  std::optional<std::uint32_t> reducedMotion;
  bool operator==(const PortalAppearance&) const = default;
};

// The application's own settings (user defaults).
struct AppearanceSetting {
  std::optional<std::string> appearance;  // "corvane.appearance"
  std::optional<bool> increasedContrast;  // "corvane.appearance.increasedContrast"
  std::optional<bool> reduceMotion;       // "corvane.appearance.reduceMotion"
};

// The override's words, each value it names.
struct AppearanceOverride {
  std::optional<bool> dark;
  std::optional<bool> increasedContrast;
  std::optional<bool> reduceMotion;
};

// Reads CORVANE_APPEARANCE's text; unknown words are ignored.
AppearanceOverride parseAppearanceOverride(std::string_view text);

AppearanceValues resolveAppearance(const AppearanceOverride& environment, const PortalAppearance& portal,
                                   const AppearanceSetting& setting);

// The names of the settings.
inline constexpr std::string_view appearanceKey = "corvane.appearance";
inline constexpr std::string_view increasedContrastKey = "corvane.appearance.increasedContrast";
inline constexpr std::string_view reduceMotionKey = "corvane.appearance.reduceMotion";
inline constexpr const char* appearanceEnvironment = "CORVANE_APPEARANCE";

}  // namespace corvane
