#pragma once
// The Inbound section and the inbound firewall's page for the screenshot command, over a desktop's
// listening sockets: every socket, those reachable from the network, the blocked ones (one for 15
// minutes, one for ever), the module off, nothing listening; the page in Geek and in simple mode
// ("inbound-section-listening-light", "inbound-firewall-simple-dark", ...).

#include <functional>

#include "corvane/app/inbound/InboundFirewallDetailModel.hpp"
#include "corvane/app/inbound/InboundSectionModel.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/modules/ModuleManager.hpp"

namespace corvane {

struct InboundScreenStage {
  ModuleManager* modules = nullptr;
  InboundSectionModel* section = nullptr;
  InboundFirewallDetailModel* detail = nullptr;
};

void registerInboundScreens(ScreenRegistry& registry, const InboundScreenStage& stage, bool dark);

}  // namespace corvane
