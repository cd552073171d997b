#include "corvane/shared/ruletools/RegistrableDomain.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(RegistrableDomain, KeepsTheLabelsARegistrantOwns) {
  struct Case {
    const char* address;
    std::optional<std::string> hostname;
    const char* key;
  };
  const Case cases[] = {
      {"10.0.0.1", std::nullopt, "10.0.0.1"},
      {"10.0.0.1", "", "10.0.0.1"},
      {"2001:db8::1", std::nullopt, "2001:db8::1"},
      {"1.2.3.4", "a.b.example.com", "example.com"},
      {"1.2.3.4", "Mail.Google.COM.", "google.com"},
      {"1.2.3.4", "www.bbc.co.uk", "bbc.co.uk"},
      {"1.2.3.4", "x.y.example.ac.jp", "example.ac.jp"},
      {"1.2.3.4", "a.example.io", "example.io"},  // a two-letter top label alone takes two
      {"1.2.3.4", "a.b.example.com.au", "example.com.au"},
      {"1.2.3.4", "a.b.example.xy.de", "xy.de"},     // three labels only after a listed second label
      {"1.2.3.4", "shop.example.co", "example.co"},  // "co" on top is not a second level
      {"1.2.3.4", "a.example.com.abc", "com.abc"},   // a three-letter top label takes two
      {"1.2.3.4", "localhost", "localhost"},
      {"1.2.3.4", "example.com", "example.com"},
      {"1.2.3.4", "co.uk", "co.uk"},
      {"1.2.3.4", "a..b...example.com", "example.com"},  // empty labels are dropped anywhere
      {"1.2.3.4", ".Example.ORG", "example.org"},
      {"1.2.3.4", "...", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(registrableDomain(c.address, c.hostname), c.key) << c.hostname.value_or("-");
}

}  // namespace
}  // namespace corvane
