#pragma once
// The overview's status card: for each protection state its symbol, title, tint, explaining
// sentence and the one control that fits it. The state comes as the overview sees it (the shell
// computes the application's status and hands its case here). Pure values; any thread.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "corvane/app/filtercontrol/ProtectionStatus.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

// Which control the card shows beside the status.
enum class HeroControl : std::uint8_t { setUp, approve, setupGuide, protectionSwitch, tryAgain };

struct HeroFace {
  std::string_view symbol;
  std::string_view title;
  Tone tint = Tone::Secondary;
  HeroControl control = HeroControl::protectionSwitch;
  bool operator==(const HeroFace&) const = default;
};

HeroFace heroFace(ProtectionStatus::Case state);

// What a control shows: a primary button (set up, approve, try again), the guide's link beside
// approve and try again and on its own, or the switch with its label.
struct HeroButtons {
  bool setUp = false;
  bool approve = false;
  bool tryAgain = false;
  bool guide = false;
  bool protectionSwitch = false;
  bool operator==(const HeroButtons&) const = default;
};

HeroButtons heroButtons(HeroControl control);

// The card's sentence; protected and travel count the logged flows (newest first), the rest say
// their fixed words and a problem its own message. `clockTime` writes a time of day, short.
std::string protectionDetail(const ProtectionStatus& state, std::span<const FlowEvent> events,
                             const std::function<std::string(Date)>& clockTime);

namespace hero {
inline constexpr std::string_view setUpTitle = "Set Up Corvane";
inline constexpr std::string_view approveTitle = "Approve Filter";
inline constexpr std::string_view guideTitle = "Setup guide";
inline constexpr std::string_view tryAgainTitle = "Try Again";
inline constexpr std::string_view switchOn = "Protection on";
inline constexpr std::string_view switchOff = "Protection off";
inline constexpr std::string_view switchCompact = "Protection";
}  // namespace hero

}  // namespace corvane
