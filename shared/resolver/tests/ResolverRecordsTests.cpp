// The resolver request's checks in their order, the presets, and the JSON both sides read.

#include <gtest/gtest.h>

#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {
namespace {

using K = DNSServerValidationError::Kind;

DNSApplyRequest request(std::vector<std::string> services, std::vector<std::string> servers,
                        WatchdogSettings watchdog = {}) {
  return {std::move(services), std::move(servers), watchdog};
}

std::vector<std::string> repeated(std::string text, std::size_t count) { return std::vector<std::string>(count, text); }

struct CheckCase {
  const char* name;
  DNSApplyRequest request;
  // nullopt: accepted.
  std::optional<std::string> message;
};

class ResolverRequestCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ResolverRequestCheckTest, RefusesWithTheFirstFailingChecksSentence) {
  const CheckCase& c = GetParam();
  const std::optional<DNSServerValidationError> refused = c.request.validate();
  if (!c.message) {
    EXPECT_EQ(refused, std::nullopt) << refused->message();
  } else {
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->message(), *c.message);
  }
}

const WatchdogSettings noAutoCustom{false, ResolverPreset::custom, 3, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolverRequestCheckTest,
    ::testing::Values(
        CheckCase{"no_servers_means_learned_ones", request({"2"}, {}), std::nullopt},
        CheckCase{"eight_servers_pass", request({"2"}, repeated("192.0.2.1", 8)), std::nullopt},
        CheckCase{"nine_valid_servers_are_too_many", request({"2"}, repeated("192.0.2.1", 9)), "At most 8 servers."},
        CheckCase{"nine_bad_servers_are_too_many_first", request({"2"}, repeated("bad", 9)), "At most 8 servers."},
        CheckCase{"scoped_address_is_refused", request({"2"}, {"1.1.1.1", "fe80::1%en0"}),
                  "\"fe80::1%en0\" is not an IPv4 or IPv6 address."},
        CheckCase{"short_ipv4_is_refused", request({"2"}, {"1.1.1"}), "\"1.1.1\" is not an IPv4 or IPv6 address."},
        CheckCase{"sixty_five_characters_are_refused", request({"2"}, {std::string(65, '1')}),
                  "\"" + std::string(65, '1') + "\" is not an IPv4 or IPv6 address."},
        CheckCase{"ipv6_passes", request({"2"}, {"2620:fe::fe", "::1"}), std::nullopt},
        CheckCase{"thirty_two_services_pass", request(repeated("2", 32), {"1.1.1.1"}), std::nullopt},
        CheckCase{"thirty_three_services_are_too_many", request(repeated("2", 33), {"1.1.1.1"}),
                  "Too many network services in one request."},
        CheckCase{"no_services_come_before_a_bad_server", request({}, {"bad"}),
                  "Too many network services in one request."},
        CheckCase{"underscore_is_not_a_service", request({"2", "a_b"}, {}), "Unknown network service \"a_b\"."},
        CheckCase{"sixty_five_character_service", request({std::string(65, 'a')}, {}),
                  "Unknown network service \"" + std::string(65, 'a') + "\"."},
        CheckCase{"non_ascii_service", request({"\xc3\xa9"}, {}), "Unknown network service \"\xc3\xa9\"."},
        CheckCase{"upper_case_uuid_passes", request({"5F2B7C1E-0A9D-4E3B-8C6F-1D2E3F405162"}, {}), std::nullopt},
        CheckCase{"zero_probes", request({"2"}, {}, {true, ResolverPreset::quad9, 0, true}),
                  "Missed probes must be between 1 and 10."},
        CheckCase{"eleven_probes", request({"2"}, {}, {true, ResolverPreset::quad9, 11, true}),
                  "Missed probes must be between 1 and 10."},
        CheckCase{"one_probe_passes", request({"2"}, {}, {true, ResolverPreset::quad9, 1, true}), std::nullopt},
        CheckCase{"ten_probes_pass", request({"2"}, {}, {true, ResolverPreset::google, 10, true}), std::nullopt},
        CheckCase{"custom_fallback_even_without_auto_fallback", request({"2"}, {}, noAutoCustom),
                  "The fallback must be a server off this computer."},
        CheckCase{"local_fallback", request({"2"}, {}, {true, ResolverPreset::local, 3, true}),
                  "The fallback must be a server off this computer."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolverServersCheckTest, AnEmptyListFailsOnlyWhenServersAreRequired) {
  EXPECT_EQ(validateServers({}, true), std::nullopt);
  const auto refused = validateServers({}, false);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->kind, K::empty);
  EXPECT_EQ(refused->message(), "Enter at least one server address.");
}

TEST(ResolverPresetTest, RawValuesRoundTripAndTheLocalResolverIsTheOneWatched) {
  for (ResolverPreset preset : allResolverPresets) EXPECT_EQ(resolverPresetFromRaw(rawValue(preset)), preset);
  EXPECT_EQ(resolverPresetFromRaw("Quad9"), std::nullopt);
  EXPECT_EQ(presetServers(ResolverPreset::quad9),
            (std::vector<std::string>{"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"}));
  EXPECT_TRUE(presetServers(ResolverPreset::automatic).empty());
  EXPECT_TRUE(presetServers(ResolverPreset::custom).empty());
  EXPECT_TRUE(request({"2"}, presetServers(ResolverPreset::local)).pointsAtLocalResolver());
  EXPECT_FALSE(request({"2"}, {"127.0.0.1", "::1"}).pointsAtLocalResolver());
  for (ResolverPreset preset : allResolverPresets) {
    EXPECT_EQ(validateServers(presetServers(preset), true), std::nullopt) << rawValue(preset);
  }
}

TEST(ResolverRecordsJsonTest, RequestRoundTripsAndAnUnknownPresetFailsTheWholeRequest) {
  const DNSApplyRequest full = request({"2", "ab-cd"}, {"127.0.0.1"}, {true, ResolverPreset::cloudflare, 4, false});
  const json::Value written = json::to(full);
  EXPECT_EQ(written["watchdog"]["fallback"], "cloudflare");
  EXPECT_EQ(json::from<DNSApplyRequest>(written).value(), full);

  json::Value unknown = written;
  unknown["watchdog"]["fallback"] = "opendns";
  EXPECT_FALSE(json::from<DNSApplyRequest>(unknown).has_value());
  json::Value missing = written;
  missing.erase("servers");
  EXPECT_FALSE(json::from<DNSApplyRequest>(missing).has_value());
  json::Value wrongType = written;
  wrongType["servers"] = json::Value::array({1});
  EXPECT_FALSE(json::from<DNSApplyRequest>(wrongType).has_value());
}

TEST(ResolverRecordsJsonTest, StatusWritesMissesAsNullAndLeavesOutAnAbsentChange) {
  WatchdogStatus status{true, WatchdogState::fallback, {12.5, std::nullopt}, std::nullopt};
  EXPECT_EQ(json::toText(status).value(), R"({"probes":[12.5,null],"state":"fallback","watching":true})");
  EXPECT_EQ(json::fromText<WatchdogStatus>(json::toText(status).value()).value(), status);

  status.changedAt = Date{1000.5};
  const json::Value written = json::to(status);
  EXPECT_EQ(written["changedAt"], 1000.5);
  EXPECT_EQ(json::from<WatchdogStatus>(written).value(), status);
  EXPECT_FALSE(json::fromText<WatchdogStatus>(R"({"probes":["x"],"state":"local","watching":true})").has_value());
  EXPECT_FALSE(json::fromText<WatchdogStatus>(R"({"probes":[],"state":"other","watching":true})").has_value());
}

TEST(ResolverRecordsJsonTest, StatusKeepsTheNewestProbesOldestFirst) {
  WatchdogStatus status;
  for (int i = 0; i < 30; ++i) status.record(i % 3 == 0 ? std::nullopt : std::optional<double>(i));
  ASSERT_EQ(status.probes.size(), WatchdogStatus::probesKept);
  // Results 6 to 29 remain; every third one was a miss.
  EXPECT_EQ(status.probes.front(), std::nullopt);
  EXPECT_EQ(status.probes[1], std::optional<double>(7));
  EXPECT_EQ(status.probes.back(), std::optional<double>(29));
}

TEST(ResolverRecordsJsonTest, StateFileFormRoundTripsWithAndWithoutAnAppliedRequest) {
  const DNSHelperState empty;
  EXPECT_EQ(json::toText(empty).value(), R"({"original":{"services":{}},"watchdogState":"local"})");
  EXPECT_EQ(json::fromText<DNSHelperState>(json::toText(empty).value()).value(), empty);

  const DNSHelperState full{{{{"2", {}}, {"ab", {"192.0.2.1", "2001:db8::1"}}}},
                            request({"2", "ab"}, {"127.0.0.1"}),
                            WatchdogState::fallback};
  const json::Value written = json::to(full);
  EXPECT_EQ(written["original"]["services"]["ab"], json::Value::array({"192.0.2.1", "2001:db8::1"}));
  EXPECT_EQ(written["applied"]["servers"], json::Value::array({"127.0.0.1"}));
  EXPECT_EQ(json::from<DNSHelperState>(written).value(), full);

  json::Value badServers = written;
  badServers["original"]["services"]["ab"] = "192.0.2.1";
  EXPECT_FALSE(json::from<DNSHelperState>(badServers).has_value());
}

}  // namespace
}  // namespace corvane
