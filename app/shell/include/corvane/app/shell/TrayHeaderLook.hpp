#pragma once
// The tray panel's header as values: the badge's symbol and tints by protection state, and the
// waiting button's texts while connection prompts wait. Pure.

#include <cstdint>
#include <string>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/shell/PanelStatusLine.hpp"

namespace corvane {

struct TrayHeaderLook {
  std::string symbol;
  Tone badgeTone = Tone::Secondary;
  Tone titleTone = Tone::Secondary;
  bool operator==(const TrayHeaderLook&) const = default;
};

TrayHeaderLook trayHeaderLook(ProtectionStatus::Case status);

// The button's text: "3 waiting" in the geek header, "3" in the simple one; empty for none.
std::string trayWaitingText(std::int64_t waiting, bool geek);
// "3 waiting for a decision. Show the prompt."; empty for none.
std::string trayWaitingAccessibility(std::int64_t waiting);

}  // namespace corvane
