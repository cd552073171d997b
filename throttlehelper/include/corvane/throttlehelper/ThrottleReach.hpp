#pragma once
// Whose traffic a plan slows. The shaper tells programs apart by endpoint only (ThrottleRuleset):
// a cap holds for every packet of its interfaces and a program's limit for every packet to or
// from its endpoints, whichever user's program sends it, so no plan is held to the caller's own
// programs. A plan is judged against the plan in force instead: one that slows nothing the plan in
// force left alone, and nothing more than it did, shapes no one's traffic the owner has not
// already shaped; any other would slow other users' traffic too, and needs the owner's
// authorization.

#include <optional>
#include <string>

#include "corvane/shared/throttle/ThrottleRecords.hpp"

namespace corvane {

// What the proposed plan slows that the plan in force did not, as a phrase for the log ("a cap is
// added or lowered"), or nothing. Rates below the lowest shaped rate and targets without
// endpoints shape nothing, and of endpoints named twice the first target's limit holds, as the
// shaper applies them. Endpoints are compared as written.
std::optional<std::string> shapesMoreThanInForce(const ThrottlePlan& inForce, const ThrottlePlan& proposed);

}  // namespace corvane
