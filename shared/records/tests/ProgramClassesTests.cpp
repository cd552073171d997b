// What passes the kill switch, the product's own components, and the system's own programs.

#include <gtest/gtest.h>

#include <string>

#include "corvane/shared/records/ProgramClasses.hpp"

namespace corvane {
namespace {

struct ExemptionCase {
  const char* name;
  std::uint16_t port;
  std::string address;
  bool dnsResponder;
  bool vpnClient;
  bool exempt;
};

class KillSwitchExemption : public ::testing::TestWithParam<ExemptionCase> {};

TEST_P(KillSwitchExemption, LetsThroughOnlyWhatKeepsTheVPNAlive) {
  const ExemptionCase& c = GetParam();
  const std::set<std::string> servers{"198.51.100.7", "::ffff:203.0.113.9", "2001:db8::5", "vpn.example.com",
                                      "not an address"};
  const std::set<std::string> resolvers{"192.0.2.53", "2001:db8::53"};
  EXPECT_EQ(isKillSwitchExempt(c.port, c.address, servers, resolvers, c.dnsResponder, c.vpnClient), c.exempt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KillSwitchExemption,
    ::testing::Values(ExemptionCase{"VPNClientAnywhere", 443, "93.184.216.34", false, true, true},
                      ExemptionCase{"VPNClientToAHostName", 443, "example.org", false, true, true},
                      ExemptionCase{"LoopbackV4", 8080, "127.0.0.1", false, false, true},
                      ExemptionCase{"LoopbackV4Network", 8080, "127.45.6.7", false, false, true},
                      ExemptionCase{"LoopbackV6", 8080, "::1", false, false, true},
                      // Taken as parsed: the mapped form of a loopback address is not unmapped for this step.
                      ExemptionCase{"MappedLoopbackIsNotLoopback", 8080, "::ffff:127.0.0.1", false, false, false},
                      ExemptionCase{"ResolverOnPort53", 53, "192.0.2.53", false, false, true},
                      ExemptionCase{"ResolverInMappedFormOnPort53", 53, "::ffff:192.0.2.53", false, false, true},
                      ExemptionCase{"ResolverV6InOtherSpellingOnPort53", 53, "2001:DB8:0::53", false, false, true},
                      ExemptionCase{"ResolverOn443", 443, "192.0.2.53", false, false, false},
                      ExemptionCase{"OtherAddressOnPort53", 53, "192.0.2.54", false, false, false},
                      ExemptionCase{"DNSResponderOnPort53", 53, "8.8.8.8", true, false, true},
                      ExemptionCase{"DNSResponderOn443", 443, "8.8.8.8", true, false, false},
                      ExemptionCase{"ServerAddress", 443, "198.51.100.7", false, false, true},
                      ExemptionCase{"ServerAddressMappedInFlow", 443, "::ffff:198.51.100.7", false, false, true},
                      ExemptionCase{"ServerEnteredMappedFlowPlain", 443, "203.0.113.9", false, false, true},
                      ExemptionCase{"ServerV6OtherSpelling", 443, "2001:0db8:0:0::5", false, false, true},
                      ExemptionCase{"ServerHostNameSameText", 443, "vpn.example.com", false, false, true},
                      ExemptionCase{"ServerHostNameOtherCase", 443, "VPN.example.com", false, false, false},
                      ExemptionCase{"UnparsableServerEntrySameText", 443, "not an address", false, false, true},
                      ExemptionCase{"OtherAddress", 443, "93.184.216.34", false, false, false},
                      ExemptionCase{"UnparsableFlowAddress", 443, "example.org", false, false, false},
                      ExemptionCase{"EmptyFlowAddress", 53, "", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KillSwitchExemption, NothingConfiguredLeavesOnlyLoopbackAndVPNClients) {
  EXPECT_FALSE(isKillSwitchExempt(53, "192.0.2.53", {}, {}, false, false));
  EXPECT_TRUE(isKillSwitchExempt(53, "::1", {}, {}, false, false));
  EXPECT_TRUE(isKillSwitchExempt(0, "", {}, {}, false, true));
}

struct IdentityCase {
  const char* name;
  std::optional<std::string> signing;
  std::optional<std::string> team;
  std::string path;
  bool passes;
};

std::string caseName(const ::testing::TestParamInfo<IdentityCase>& info) { return info.param.name; }

class OwnProduct : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(OwnProduct, RecognisesTheProductsSignedComponents) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(isOwnProduct(AppIdentity{c.signing, c.team, c.path, std::nullopt}), c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnProduct,
    ::testing::Values(IdentityCase{"Application", "quillot.corvane", "QJ2HV6TW3Z", "/usr/bin/corvane", true},
                      IdentityCase{"Filter", "quillot.corvane.filter", "QJ2HV6TW3Z", "/usr/libexec/x", true},
                      IdentityCase{"PathPlaysNoPart", "quillot.corvane.guard", "QJ2HV6TW3Z", "/tmp/anything", true},
                      IdentityCase{"NoTeam", "quillot.corvane", std::nullopt, "/usr/bin/corvane", false},
                      IdentityCase{"OtherTeam", "quillot.corvane", "ABCDE12345", "/usr/bin/corvane", false},
                      IdentityCase{"TeamInLowerCase", "quillot.corvane", "qj2hv6tw3z", "/usr/bin/corvane", false},
                      IdentityCase{"MoreLettersWithoutDot", "quillot.corvanex", "QJ2HV6TW3Z", "/usr/bin/x", false},
                      IdentityCase{"IdentifierInOtherCase", "Quillot.Corvane", "QJ2HV6TW3Z", "/usr/bin/x", false},
                      IdentityCase{"ParentIdentifier", "quillot", "QJ2HV6TW3Z", "/usr/bin/x", false},
                      IdentityCase{"NoSigningIdentifier", std::nullopt, "QJ2HV6TW3Z", "/usr/bin/corvane", false}),
    caseName);

class ProductHelperDaemon : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(ProductHelperDaemon, NamesOnlyTheSignedHelperDaemons) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(isProductHelperDaemon(AppIdentity{c.signing, c.team, c.path, std::nullopt}), c.passes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductHelperDaemon,
    ::testing::Values(IdentityCase{"DNSHelper", "quillot.corvane.dnshelper", "QJ2HV6TW3Z", "/usr/lib/x", true},
                      IdentityCase{"ThrottleHelper", "quillot.corvane.throttle", "QJ2HV6TW3Z", "/usr/lib/x", true},
                      IdentityCase{"Guard", "quillot.corvane.guard", "QJ2HV6TW3Z", "/usr/lib/x", true},
                      IdentityCase{"Application", "quillot.corvane", "QJ2HV6TW3Z", "/usr/bin/corvane", false},
                      IdentityCase{"CommandLineTool", "corvanectl", "QJ2HV6TW3Z", "/usr/bin/corvanectl", false},
                      IdentityCase{"Filter", "quillot.corvane.filter", "QJ2HV6TW3Z", "/usr/libexec/x", false},
                      IdentityCase{"OtherComponent", "quillot.corvane.widget", "QJ2HV6TW3Z", "/usr/bin/x", false},
                      IdentityCase{"HelperUnderAHelper", "quillot.corvane.guard.x", "QJ2HV6TW3Z", "/usr/bin/x", false},
                      IdentityCase{"OtherTeam", "quillot.corvane.guard", "ABCDE12345", "/usr/lib/x", false},
                      IdentityCase{"NoTeam", "quillot.corvane.dnshelper", std::nullopt, "/usr/lib/x", false},
                      IdentityCase{"NoSigningIdentifier", std::nullopt, "QJ2HV6TW3Z", "/usr/lib/x", false}),
    caseName);

TEST(ProductHelperUnit, NamesEachHelpersOwnUnitAndNoneForAnyOtherProgram) {
  const auto unitOf = [](const char* signing, const char* team) {
    return productHelperUnit(AppIdentity{signing, team, "/usr/libexec/corvane/x", std::nullopt});
  };
  EXPECT_EQ(unitOf("quillot.corvane.dnshelper", "QJ2HV6TW3Z"), "quillot.corvane.dnshelper.service");
  EXPECT_EQ(unitOf("quillot.corvane.throttle", "QJ2HV6TW3Z"), "quillot.corvane.throttle.service");
  EXPECT_EQ(unitOf("quillot.corvane.guard", "QJ2HV6TW3Z"), std::nullopt);
  EXPECT_EQ(unitOf("quillot.corvane.dnshelper", "ABCDE12345"), std::nullopt);
  EXPECT_EQ(unitOf("quillot.corvane", "QJ2HV6TW3Z"), std::nullopt);
}

struct CgroupCase {
  const char* name;
  std::string cgroup;
  bool unit;
};

class UnitCgroup : public ::testing::TestWithParam<CgroupCase> {};

TEST_P(UnitCgroup, IsOnlyTheUnitsOwnCgroupWhereOnlyRootMakesOne) {
  EXPECT_EQ(isUnitCgroup(GetParam().cgroup, "quillot.corvane.dnshelper.service"), GetParam().unit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitCgroup,
    ::testing::Values(
        CgroupCase{"InTheSystemSlice", "/system.slice/quillot.corvane.dnshelper.service", true},
        CgroupCase{"DirectlyUnderTheRoot", "/quillot.corvane.dnshelper.service", true},
        CgroupCase{"AFolderOfThatNameInAUsersCgroup",
                   "/user.slice/user-1000.slice/user@1000.service/app.slice/quillot.corvane.dnshelper.service", false},
        CgroupCase{"AUserSliceOfThatName", "/user.slice/quillot.corvane.dnshelper.service", false},
        CgroupCase{"BelowTheUnit", "/system.slice/quillot.corvane.dnshelper.service/child", false},
        CgroupCase{"TwiceTheSystemSlice", "/system.slice/system.slice/quillot.corvane.dnshelper.service", false},
        CgroupCase{"AnotherUnit", "/system.slice/quillot.corvane.throttle.service", false},
        CgroupCase{"ALongerName", "/system.slice/quillot.corvane.dnshelper.service2", false},
        CgroupCase{"AShorterName", "/system.slice/quillot.corvane.dnshelper", false},
        CgroupCase{"OutsideTheReadersNamespace", "/../system.slice/quillot.corvane.dnshelper.service", false},
        CgroupCase{"NotAPath", "quillot.corvane.dnshelper.service", false}, CgroupCase{"TheRoot", "/", false},
        CgroupCase{"TheSystemSlice", "/system.slice", false}, CgroupCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

class PlatformSystemProgram : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(PlatformSystemProgram, CountsFlaggedSystemServicesOutsideTheToolFolders) {
  const IdentityCase& c = GetParam();
  const AppIdentity app{c.signing, c.team, c.path, std::nullopt};
  EXPECT_EQ(isPlatformSystemProgram(app, true), c.passes);
  // Without the manifest's flag nothing counts, wherever it lies.
  EXPECT_FALSE(isPlatformSystemProgram(app, false));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformSystemProgram,
    ::testing::Values(
        IdentityCase{"Resolver", "deb.systemd-resolved.systemd-resolved", std::nullopt,
                     "/usr/lib/systemd/systemd-resolved", true},
        IdentityCase{"TimeService", "deb.systemd-timesyncd.systemd-timesyncd", std::nullopt,
                     "/lib/systemd/systemd-timesyncd", true},
        IdentityCase{"NetworkManager", "deb.network-manager.NetworkManager", std::nullopt, "/usr/sbin/NetworkManager",
                     true},
        IdentityCase{"OldLayoutSbin", "deb.isc-dhcp-client.dhclient", std::nullopt, "/sbin/dhclient", true},
        IdentityCase{"Libexec", "system.helper", std::nullopt, "/usr/libexec/helper", true},
        IdentityCase{"DuplicateSlashesAndDots", "system.helper", std::nullopt, "/usr//sbin/./chronyd", true},
        IdentityCase{"WithATeam", "deb.systemd-resolved.systemd-resolved", "ABCDE12345",
                     "/usr/lib/systemd/systemd-resolved", false},
        IdentityCase{"NoSigningIdentifier", std::nullopt, std::nullopt, "/usr/sbin/NetworkManager", false},
        IdentityCase{"UsrBin", "deb.curl.curl", std::nullopt, "/usr/bin/curl", false},
        IdentityCase{"Bin", "deb.iputils-ping.ping", std::nullopt, "/bin/ping", false},
        IdentityCase{"BinBelowASystemFolder", "system.tool", std::nullopt, "/usr/lib/systemd/bin/tool", false},
        IdentityCase{"DotDotIntoBin", "system.tool", std::nullopt, "/usr/sbin/../bin/curl", false},
        IdentityCase{"DotDotOutOfTheSystem", "system.tool", std::nullopt, "/usr/sbin/../../home/u/tool", false},
        IdentityCase{"LocalSbin", "local.tool", std::nullopt, "/usr/local/sbin/tool", false},
        IdentityCase{"OtherLibFolder", "deb.firefox-esr.firefox-esr", std::nullopt, "/usr/lib/firefox-esr/firefox-esr",
                     false},
        IdentityCase{"Opt", "vendor.app", std::nullopt, "/opt/app/app", false},
        IdentityCase{"FolderNameWithoutSlash", "system.tool", std::nullopt, "/usr/sbinx/tool", false},
        IdentityCase{"RelativePath", "system.tool", std::nullopt, "usr/sbin/tool", false},
        IdentityCase{"EmptyPath", "system.tool", std::nullopt, "", false}),
    caseName);

}  // namespace
}  // namespace corvane
