// The product's helper daemons pass before the rules only as their own systemd units (vouched
// for, root in real and effective user id, in the unit's own cgroup) and only to their own
// destinations: the DNS helper to its resolvers and the local resolver it probes, the throttle
// helper nowhere. Everything else they open is judged by the rules, here a deny for every program.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"

namespace corvane {
namespace {

using namespace corvane::testing;

const AppIdentity throttleHelper{"quillot.corvane.throttle", "QJ2HV6TW3Z",
                                 "/usr/libexec/corvane/quillot.corvane.throttle", std::nullopt};
const AppIdentity guard{"quillot.corvane.guard", "QJ2HV6TW3Z", "/usr/libexec/corvane/quillot.corvane.guard",
                        std::nullopt};
constexpr const char* dnsUnit = "/system.slice/quillot.corvane.dnshelper.service";
constexpr const char* throttleUnit = "/system.slice/quillot.corvane.throttle.service";

struct HelperPassCase {
  std::string name;
  FlowEvent event;
  // What the filter read of the flow's process; none: it could not be read.
  std::optional<FlowGate::HelperProcess> process;
  Verdict expected;
  // The cgroup the tests' setting names for every unit; none: each helper's own.
  std::optional<std::string> cgroupOfTests = std::nullopt;
  std::set<std::string> resolvers = {helperResolver, "127.0.0.1"};
};

FlowGate::HelperProcess rootIn(std::string cgroup) { return {true, 0, 0, std::move(cgroup)}; }

TEST(FlowGateHelperPass, AHelperPassesOnlyAsItsUnitToItsOwnDestinations) {
  const Rule denyEverything = rule(AppMatcher::any(), std::nullopt, Verdict::deny);
  const std::vector<HelperPassCase> cases{
      {"root in its unit to its resolver", helperLookup(), rootIn(dnsUnit), Verdict::allow},
      {"root in its unit to its resolver over TCP",
       outbound(ownHelper, std::nullopt, helperResolver, 53, TransportProtocol::tcp), rootIn(dnsUnit), Verdict::allow},
      {"its resolver written as a mapped address", outbound(ownHelper, std::nullopt, "::ffff:192.0.2.53", 53),
       rootIn(dnsUnit), Verdict::allow},
      {"the local resolver its watchdog probes", outbound(ownHelper, std::nullopt, "127.0.0.1", 53), rootIn(dnsUnit),
       Verdict::allow},
      {"its unit directly under the root", helperLookup(), rootIn("/quillot.corvane.dnshelper.service"),
       Verdict::allow},
      {"its resolver on another port", outbound(ownHelper, std::nullopt, helperResolver, 443), rootIn(dnsUnit),
       Verdict::deny},
      {"another server on port 53", outbound(ownHelper, std::nullopt, "198.51.100.53", 53), rootIn(dnsUnit),
       Verdict::deny},
      {"a web server", web(ownHelper), rootIn(dnsUnit), Verdict::deny},
      {"no resolver named", helperLookup(), rootIn(dnsUnit), Verdict::deny, std::nullopt, {}},
      {"another user", helperLookup(), FlowGate::HelperProcess{true, 1000, 1000, dnsUnit}, Verdict::deny},
      {"root only in its effective id", helperLookup(), FlowGate::HelperProcess{true, 1000, 0, dnsUnit}, Verdict::deny},
      {"root only in its real id", helperLookup(), FlowGate::HelperProcess{true, 0, 1000, dnsUnit}, Verdict::deny},
      {"not vouched for", helperLookup(), FlowGate::HelperProcess{false, 0, 0, dnsUnit}, Verdict::deny},
      {"a process that could not be read", helperLookup(), std::nullopt, Verdict::deny},
      {"a folder of its unit's name in a user's cgroup", helperLookup(),
       rootIn("/user.slice/user-1000.slice/user@1000.service/app.slice/quillot.corvane.dnshelper.service"),
       Verdict::deny},
      {"a cgroup below its unit's", helperLookup(), rootIn(std::string(dnsUnit) + "/payload"), Verdict::deny},
      {"the throttle helper's unit", helperLookup(), rootIn(throttleUnit), Verdict::deny},
      {"a user's session", helperLookup(), rootIn("/user.slice/user-0.slice/session-1.scope"), Verdict::deny},
      {"the throttle helper in its unit to the DNS helper's resolver", helperLookup(throttleHelper),
       rootIn(throttleUnit), Verdict::deny},
      {"the throttle helper in its unit to a web server", web(throttleHelper), rootIn(throttleUnit), Verdict::deny},
      {"the guard, which has no unit", helperLookup(guard), rootIn("/system.slice/quillot.corvane.guard.service"),
       Verdict::deny},
      {"the tests' cgroup stands for the unit", helperLookup(), rootIn("/corvane-test-cgroup"), Verdict::allow,
       "/corvane-test-cgroup"},
      {"the tests' cgroup replaces the unit's", helperLookup(), rootIn(dnsUnit), Verdict::deny, "/corvane-test-cgroup"},
      {"the tests' cgroup to a web server", web(ownHelper), rootIn("/corvane-test-cgroup"), Verdict::deny,
       "/corvane-test-cgroup"},
  };
  for (const HelperPassCase& c : cases) {
    SCOPED_TRACE(c.name);
    GateHarness harness;
    harness.helperProcess = [process = c.process](const FlowEvent&) { return process; };
    harness.helperUnitCgroupOfTests = c.cgroupOfTests;
    harness.dnsHelperResolvers = c.resolvers;
    std::unique_ptr<FlowGate> gate = harness.open();
    ASSERT_TRUE(gate->updateOrganizationRules({denyEverything}));
    EXPECT_EQ(gate->evaluate(c.event), c.expected);
  }
}

// A helper's process is read only for a flow to one of its own destinations.
TEST(FlowGateHelperPass, OnlyAFlowToAHelpersOwnDestinationReadsItsProcess) {
  GateHarness harness;
  std::vector<std::string> read;
  harness.helperProcess = [&read](const FlowEvent& event) {
    read.push_back(event.remote.address);
    return std::optional{rootIn(dnsUnit)};
  };
  std::unique_ptr<FlowGate> gate = harness.open();
  gate->evaluate(web(ownHelper));
  gate->evaluate(helperLookup(throttleHelper));
  gate->evaluate(helperLookup(browser));
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(gate->evaluate(helperLookup()), Verdict::allow);
  EXPECT_EQ(read, std::vector<std::string>{helperResolver});
}

}  // namespace
}  // namespace corvane
