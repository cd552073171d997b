#pragma once
// The stand-in host in the filter's test and demo build (quillot.corvane.filter-stand-in); the
// installed filter has no definition of it and never calls it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/filter/ContentFilterWatch.hpp"
#include "corvane/filter/InspectorService.hpp"
#include "corvane/platform/AuthorizationCheck.hpp"
#include "corvane/platform/ProcessVouching.hpp"
#include "corvane/platform/ProxyHost.hpp"
#include "corvane/platform/linux/ManagedPreferences.hpp"

namespace corvane {

// The control socket's request that records Inspector sessions into the filter's service, as the
// relays would: args [[<InspectorSession>...]], reply {"recorded": <count>} or {"error": <sentence>}.
inline constexpr std::string_view recordInspectorSessionsMethod = "recordInspectorSessions:withReply:";

// Runs the content filter on a fresh SimulatedFilterHost each time it turns on, driven through its
// control socket, which is open only while that host runs and also records sessions into
// `inspector`.
void useStandInHost(ContentFilterWatch::Environment& watching, InspectorServicePtr inspector);

// For tests only: the managed preferences in the configuration folder owned by the filter's own
// user instead of root, when CORVANE_MANAGED_TRUST_UID names that user; none otherwise (a value
// naming anyone else is logged and ignored).
std::optional<ManagedPreferences> standInManagedPreferences();
// The stand-in authorization check, answering every action as CORVANE_TEST_AUTHORIZATION says
// (allow, deny, unavailable; unset is deny), so daemon tests can exercise both outcomes without
// the system's polkit. An error sentence for a value that names none.
std::expected<AuthorizationCheckPtr, std::string> makeStandInAuthorization();
// The vouching of the filter's service in the test build: as the installed filter's, and when
// CORVANE_TRUSTED_CODE_UID holds this process's own uid, that user's files also count as trusted
// code and that user's dumpable processes are taken (a filter running as that user is open to
// them anyway), so that tests run by a developer from the developer's own build tree can be
// vouched for.
// The installed filter trusts only root's files.
ProcessVouchingPtr makeStandInVouching();

// The Inspector's transparent proxy on the stand-in proxy host, which takes no real connection.
ProxyHostPtr makeStandInProxyHost();

}  // namespace corvane
