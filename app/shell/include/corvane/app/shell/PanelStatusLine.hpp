#pragma once
// The line under the protection state in the tray panel's header: the plain line (what the
// connection log holds, why the computer is not protected), and the geek header's line, which
// leads with the Wi-Fi network and, while protected, says for how long. Pure values; the texts are
// shown verbatim.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/filtercontrol/ProtectionStatus.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/traffic/InterfaceSampler.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

struct PanelStatusInputs {
  ProtectionStatus::Case status = ProtectionStatus::Case::connecting;
  // The filter controller's short status text, shown for a problem outside demo mode.
  std::string filterErrorText;
  bool isDemo = false;
  bool demoFilterEnabled = true;
  // Newest first; null reads as empty.
  const std::vector<FlowEvent>* events = nullptr;
  // None while the update lock's coordinator has no record.
  std::optional<UpdateLockState> updateLock;
  NetworkRestrictions restrictions;
  // In display order; null reads as none.
  const std::vector<InterfaceStat>* interfaces = nullptr;
  std::optional<Date> protectedSince;
};

// The plain line ("12 connections, 3 blocked", "Protection is off", ...); `now` decides whether
// the update lock still holds.
std::string panelStatusLine(const PanelStatusInputs& inputs, Date now);
// The geek header's line: "Wi-Fi Home, protected for 1 m", "Only rule-allowed traffic", ...
std::string panelStatusLineWithNetwork(const PanelStatusInputs& inputs, Date now);
// "under a minute", "12 m", "2 h 5 m"; a negative span counts as none.
std::string protectedDurationText(Date since, Date now);

}  // namespace corvane
