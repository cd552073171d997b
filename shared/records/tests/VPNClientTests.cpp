// VPN client entries: their JSON form, which entries are well formed, and which programs match.

#include <gtest/gtest.h>

#include <string>

#include "corvane/shared/records/VPNClient.hpp"

namespace corvane {
namespace {

TEST(VPNClientJson, WritesBothKeysAndReadsThemBack) {
  const VPNClient client{"com.example.vpn", "ABCDE12345"};
  EXPECT_EQ(*json::toText(client), R"({"bundleIdentifier":"com.example.vpn","teamIdentifier":"ABCDE12345"})");
  auto back =
      json::fromText<VPNClient>(R"({"teamIdentifier":"ABCDE12345","extra":1,"bundleIdentifier":"com.example.vpn"})");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, client);
}

TEST(VPNClientJson, RefusesMissingNullAndMistypedKeys) {
  for (const char* text : {
           R"({"bundleIdentifier":"com.example.vpn"})",
           R"({"teamIdentifier":"ABCDE12345"})",
           R"({"bundleIdentifier":null,"teamIdentifier":"ABCDE12345"})",
           R"({"bundleIdentifier":"com.example.vpn","teamIdentifier":12345})",
           R"(["com.example.vpn","ABCDE12345"])",
       }) {
    auto read = json::fromText<VPNClient>(text);
    ASSERT_FALSE(read) << text;
    EXPECT_FALSE(read.error().message.empty());
  }
}

TEST(VPNClient, EqualityAndHashCoverBothFields) {
  const VPNClient a{"com.example.vpn", "ABCDE12345"};
  EXPECT_EQ(a, (VPNClient{"com.example.vpn", "ABCDE12345"}));
  EXPECT_NE(a, (VPNClient{"com.example.vpn", "ABCDE12346"}));
  EXPECT_NE(a, (VPNClient{"com.example.vpm", "ABCDE12345"}));
  EXPECT_EQ(std::hash<VPNClient>{}(a), std::hash<VPNClient>{}(VPNClient{"com.example.vpn", "ABCDE12345"}));
  // The fields are hashed in order, so swapping them gives another value.
  EXPECT_NE(std::hash<VPNClient>{}(VPNClient{"x", "y"}), std::hash<VPNClient>{}(VPNClient{"y", "x"}));
}

struct FormCase {
  const char* name;
  std::string bundle;
  std::string team;
  bool wellFormed;
};

class VPNClientForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(VPNClientForm, DecidesWhetherTheEntryCanMatch) {
  const FormCase& c = GetParam();
  const VPNClient client{c.bundle, c.team};
  EXPECT_EQ(client.isWellFormed(), c.wellFormed);
  // An entry that is not well formed matches not even the program it names.
  const AppIdentity app{c.bundle, c.team, "/opt/vpn/vpn", std::nullopt};
  EXPECT_EQ(isVPNClient(app, {client}), c.wellFormed && !c.team.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VPNClientForm,
    ::testing::Values(FormCase{"TwoLabels", "com.vpn", "ABCDE12345", true},
                      FormCase{"AllowedCharacters", "Com.My_VPN-2.app", "abcXYZ09", true},
                      FormCase{"SingleLabel", "vpn", "ABCDE12345", false},
                      FormCase{"EmptyLabelInside", "com..vpn", "ABCDE12345", false},
                      FormCase{"LeadingDot", ".com.vpn", "ABCDE12345", false},
                      FormCase{"TrailingDot", "com.vpn.", "ABCDE12345", false},
                      FormCase{"Space", "com.my vpn", "ABCDE12345", false},
                      FormCase{"NonAsciiLetter", "com.vp\xC3\xB1", "ABCDE12345", false},
                      FormCase{"Empty", "", "ABCDE12345", false},
                      FormCase{"Longest255Bytes", "a." + std::string(253, 'b'), "ABCDE12345", true},
                      FormCase{"TooLong256Bytes", "a." + std::string(254, 'b'), "ABCDE12345", false},
                      FormCase{"EmptyTeam", "com.vpn", "", false},
                      FormCase{"Team32Characters", "com.vpn", std::string(32, 'A'), true},
                      FormCase{"Team33Characters", "com.vpn", std::string(33, 'A'), false},
                      FormCase{"TeamWithPunctuation", "com.vpn", "ABCDE-1234", false},
                      FormCase{"TeamWithSpace", "com.vpn", "ABCDE 1234", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MatchCase {
  const char* name;
  std::optional<std::string> signing;
  std::optional<std::string> team;
  bool matches;
};

class VPNClientMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(VPNClientMatch, MatchesTheProgramAndItsSubIdentifiersOfTheSameTeam) {
  const MatchCase& c = GetParam();
  const std::set<VPNClient> clients{{"com.vpn.app", "ABCDE12345"}, {"org.bad..entry", "ZZZZZ99999"}};
  EXPECT_EQ(isVPNClient(AppIdentity{c.signing, c.team, "/opt/vpn/bin/vpn", std::nullopt}, clients), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, VPNClientMatch,
                         ::testing::Values(MatchCase{"SameIdentifierAndTeam", "com.vpn.app", "ABCDE12345", true},
                                           MatchCase{"SubIdentifierSameTeam", "com.vpn.app.tunnel", "ABCDE12345", true},
                                           MatchCase{"SameIdentifierOtherTeam", "com.vpn.app", "ZZZZZ99999", false},
                                           MatchCase{"TeamDiffersInCase", "com.vpn.app", "abcde12345", false},
                                           MatchCase{"MoreLettersWithoutDot", "com.vpn.appx", "ABCDE12345", false},
                                           MatchCase{"ParentIdentifier", "com.vpn", "ABCDE12345", false},
                                           MatchCase{"IdentifierDiffersInCase", "com.VPN.app", "ABCDE12345", false},
                                           MatchCase{"NoTeam", "com.vpn.app", std::nullopt, false},
                                           MatchCase{"EmptyTeam", "com.vpn.app", "", false},
                                           MatchCase{"NoSigningIdentifier", std::nullopt, "ABCDE12345", false},
                                           // The malformed entry of the set matches nothing, even its own identity.
                                           MatchCase{"MalformedEntryIgnored", "org.bad..entry", "ZZZZZ99999", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VPNClientMatch, EmptySetMatchesNothing) {
  EXPECT_FALSE(isVPNClient(AppIdentity{"com.vpn.app", "ABCDE12345", "/opt/vpn", std::nullopt}, {}));
}

}  // namespace
}  // namespace corvane
