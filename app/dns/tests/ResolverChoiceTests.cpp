// The resolver choice's JSON and the splitting of the typed server list.

#include "corvane/app/dns/ResolverChoice.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Texts = std::vector<std::string>;

TEST(ResolverChoice, ServerListsSplitAtCommasAndWhiteSpace) {
  struct Case {
    const char* text;
    Texts servers;
  };
  for (const Case& c :
       {Case{"1.1.1.1, 9.9.9.9", {"1.1.1.1", "9.9.9.9"}}, Case{"1.1.1.1\n9.9.9.9", {"1.1.1.1", "9.9.9.9"}},
        Case{"  1.1.1.1,,9.9.9.9  ", {"1.1.1.1", "9.9.9.9"}},
        Case{"1.1.1.1\xE2\x80\xA8"
             "9.9.9.9\xC2\xA0",
             {"1.1.1.1", "9.9.9.9"}},
        Case{"", {}}, Case{" \t\r\n", {}},
        Case{"fe80::1%eth0 bogus FE80::1 bogus", {"fe80::1%eth0", "bogus", "FE80::1", "bogus"}}}) {
    EXPECT_EQ(parseServerList(c.text), c.servers) << c.text;
  }
}

TEST(ResolverChoice, StoresBothFieldsAndRefusesUnknownPresets) {
  const ResolverChoice choice{ResolverPreset::cloudflare, {"192.0.2.1", "2001:db8::1"}};
  const json::Value stored = json::to(choice);
  EXPECT_EQ(stored, (json::Value{{"preset", "cloudflare"}, {"custom", {"192.0.2.1", "2001:db8::1"}}}));
  EXPECT_EQ(json::from<ResolverChoice>(stored), choice);
  EXPECT_FALSE(json::from<ResolverChoice>(json::Value{{"preset", "opendns"}, {"custom", json::Value::array()}}));
  EXPECT_FALSE(json::from<ResolverChoice>(json::Value{{"preset", "custom"}})) << "both keys are required";
  EXPECT_FALSE(json::from<ResolverChoice>(json::Value{{"preset", "custom"}, {"custom", {1}}}));
}

}  // namespace
}  // namespace corvane
