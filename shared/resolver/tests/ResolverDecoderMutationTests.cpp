// The DNS helper's request decoders against many mangled frames (byte changes, cuts, repeats of
// valid seeds), with the promises a fuzzer would hold them to: nothing throws, a request that
// decodes writes back to an equal one, and its check runs to an answer. The fuzz targets' clang
// cannot build std::expected here, so this runs in the ordinary test run instead.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MangledInput.hpp"
#include "corvane/shared/hosts/HostsRecords.hpp"
#include "corvane/shared/resolver/ResolverRecords.hpp"

namespace corvane {
namespace {

const std::vector<std::string> seeds{
    R"({"serviceIDs":["2","0b6a3c1e-7f1d-4d2e-9a51-3c2f1e0d9b7a"],"servers":["127.0.0.1"],"watchdog":{"autoFallback":true,"fallback":"quad9","missedProbes":3,"returnToLocal":true}})",
    R"({"serviceIDs":["3"],"servers":["9.9.9.9","2620:fe::fe","149.112.112.112"],"watchdog":{"autoFallback":false,"fallback":"cloudflare","missedProbes":10,"returnToLocal":false}})",
    R"({"serviceIDs":["eth0"],"servers":[],"watchdog":{"autoFallback":true,"fallback":"google","missedProbes":1,"returnToLocal":true}})",
    R"({"baseDigest":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","managed":[{"address":"0.0.0.0","hostnames":["ads.example"],"comment":"x","enabled":true}],"userEdits":[{"index":2,"original":"10.0.0.2\tnas","action":{"setEnabled":{"_0":false}}},{"index":4,"original":"10.0.0.4\tprinter","action":{"remove":{}}}]})"};

TEST(ResolverDecoderMutationTest, MangledRequestsNeverThrowAndDecodedOnesKeepTheirPromises) {
  // Every seed decodes as it stands, so what the mangling breaks is what is tested.
  for (const std::string& seed : seeds) {
    const json::Value value = json::parse(seed).value();
    EXPECT_TRUE(json::from<DNSApplyRequest>(value).has_value() || json::from<HostsChangeRequest>(value).has_value())
        << seed;
  }
  std::mt19937 random(20261228);
  const std::string alphabet = "{}[]\":,0123456789-.eE/: abcdefnrtul\\\x7f\xff";
  int decoded = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string input = testing::mangled(seeds[random() % seeds.size()], random, {alphabet, 4, 8, 24});
    json::Result<json::Value> value = json::parse(input);
    if (!value) continue;
    if (json::Result<DNSApplyRequest> request = json::from<DNSApplyRequest>(*value)) {
      ++decoded;
      EXPECT_NO_THROW((void)request->validate()) << input;
      EXPECT_EQ(json::from<DNSApplyRequest>(json::to(*request)).value_or(DNSApplyRequest{{"unequal"}}), *request)
          << input;
    }
    if (json::Result<HostsChangeRequest> hosts = json::from<HostsChangeRequest>(*value)) {
      ++decoded;
      EXPECT_EQ(json::from<HostsChangeRequest>(json::to(*hosts)).value_or(HostsChangeRequest{"unequal"}), *hosts)
          << input;
    }
  }
  // The mangling must leave enough valid requests for the checks above to mean something.
  EXPECT_GT(decoded, 1000);
}

}  // namespace
}  // namespace corvane
