#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvane/shared/records/HostnameNormalization.hpp"

namespace corvane {
namespace {

TEST(HostnameNormalization, Table) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;  // nothing: refused
  } cases[] = {
      {"WWW.Example.COM.", "www.example.com"},
      {"www.example.com", "www.example.com"},
      {"Mail.Example.com", "mail.example.com"},
      {"localhost", "localhost"},
      {"example.com..", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"..", std::nullopt},
      {".example.com", std::nullopt},
      {"a..example.com", std::nullopt},
      {" example.com", " example.com"},
      {"ex ample.com\t", "ex ample.com\t"},
      {"*.example.com", "*.example.com"},
      {"B\xC3\x9C"
       "CHER.DE.",
       "b\xC3\xBC"
       "cher.de"},                                                           // BÜCHER.DE.
      {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0.\xD0\xA0\xD0\xA4",  // ПРИМЕР.РФ
       "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84"},
      {"\xC4\xB0STANBUL.tr", "i\xCC\x87stanbul.tr"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizedHostname(c.input), c.expected) << c.input;
}

// Unlike the rule form, the Inspector's key never refuses: it trims, lowers and drops every dot.
TEST(HostnameNormalization, CanonicalHost) {
  EXPECT_EQ(canonicalHost(" \n Shop.TEST...\t"), "shop.test");
  EXPECT_EQ(canonicalHost("..."), "");
  EXPECT_EQ(canonicalHost("a..b"), "a..b");
}

}  // namespace
}  // namespace corvane
