// The server name taken from a request's Host header.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {
namespace {

struct HostCase {
  const char* name;
  std::vector<HTTPHeader> headers;
  std::optional<std::string> host;
};

class HostFromHeaders : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostFromHeaders, TakesTheServerFromTheFirstHostHeader) {
  EXPECT_EQ(HTTPHeader::host(GetParam().headers), GetParam().host);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFromHeaders,
    ::testing::Values(
        HostCase{"PlainHost", {{"Host", "example.com"}}, "example.com"},
        HostCase{"HostWithPort", {{"Host", "example.com:8443"}}, "example.com"},
        HostCase{"LowerCaseName", {{"host", "example.com"}}, "example.com"},
        HostCase{"UpperCaseName", {{"HOST", "example.com"}}, "example.com"},
        HostCase{"NameContainingHost", {{"X-Host", "a.example"}, {"Hostname", "b.example"}}, std::nullopt},
        HostCase{"UnicodeFoldingDoesNotCount", {{"Ho\xC5\xBFt", "a.example"}}, std::nullopt},
        HostCase{"AfterOtherHeaders", {{"Accept", "*/*"}, {"Host", "example.com"}}, "example.com"},
        HostCase{"BracketedV6WithPort", {{"Host", "[::1]:8080"}}, "::1"},
        HostCase{"BracketedV6WithoutPort", {{"Host", "[2001:db8::1]"}}, "2001:db8::1"},
        HostCase{"UnclosedBracket", {{"Host", "[::1"}}, "::1"},
        HostCase{"EmptyBrackets", {{"Host", "[]"}}, ""},
        HostCase{"EmptyBracketsWithPort", {{"Host", "[]:80"}}, ""},
        HostCase{"UnbracketedV6", {{"Host", "::1"}}, "1"},
        HostCase{"LeadingColonAndPort", {{"Host", ":8080"}}, "8080"},
        HostCase{"TextKeptAsItIs", {{"Host", " Example.COM :80"}}, " Example.COM "},
        HostCase{"EmptyValue", {{"Host", ""}}, std::nullopt},
        HostCase{"ColonsOnly", {{"Host", ":::"}}, std::nullopt},
        HostCase{"OnlyTheFirstHostCounts", {{"Host", ""}, {"Host", "example.com"}}, std::nullopt},
        HostCase{"FirstOfTwoHosts", {{"Host", "a.example"}, {"host", "b.example"}}, "a.example"},
        HostCase{"NoHostHeader", {{"Accept", "*/*"}}, std::nullopt},
        HostCase{"NoHeaders", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
