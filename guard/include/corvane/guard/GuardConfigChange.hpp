#pragma once
// Whether a new mode and rules let through what those in force refused: a lower mode, an allow
// rule that was not in force, a block rule no longer in force. Such a change from anyone but root
// also passes the system's authorization check, as the filter's weakening changes do.

#include <optional>
#include <string>

#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

// None when `next` refuses at least everything `inForce` refused; else what it lets through, for
// the log ("mode lowered from protect to monitor").
std::optional<std::string> weakeningIn(const GuardConfig& inForce, const GuardConfig& next);

}  // namespace corvane
