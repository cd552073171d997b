#pragma once
// The DNS section for the screenshot command, over a demo DNS centre of its own (the demo's
// lookups, resolvers and hosts block, nothing of this machine): the query log in Geek and in simple
// mode, the log filtered to the lookups that were not answered, the resolvers, the hosts block with
// a change pending, and the section before the helper is installed ("dns-section-log-geek-light",
// "dns-section-nohelper-dark", ...).

#include "corvane/app/kit/Screenshots.hpp"

namespace corvane {

void registerDNSScreens(ScreenRegistry& registry, bool dark);

}  // namespace corvane
