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
        HostCase{"UnclosedBracket", {{"Host", "[::1"}}, "::1"}, HostCase{"EmptyBrackets", {{"Host", "[]"}}, ""},
        HostCase{"EmptyBracketsWithPort", {{"Host", "[]:80"}}, ""}, HostCase{"UnbracketedV6", {{"Host", "::1"}}, "1"},
        HostCase{"LeadingColonAndPort", {{"Host", ":8080"}}, "8080"},
        HostCase{"TextKeptAsItIs", {{"Host", " Example.COM :80"}}, " Example.COM "},
        HostCase{"EmptyValue", {{"Host", ""}}, std::nullopt}, HostCase{"ColonsOnly", {{"Host", ":::"}}, std::nullopt},
        HostCase{"OnlyTheFirstHostCounts", {{"Host", ""}, {"Host", "example.com"}}, std::nullopt},
        HostCase{"FirstOfTwoHosts", {{"Host", "a.example"}, {"host", "b.example"}}, "a.example"},
        HostCase{"NoHostHeader", {{"Accept", "*/*"}}, std::nullopt}, HostCase{"NoHeaders", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct TokensCase {
  const char* name;
  std::vector<HTTPHeader> headers;
  std::vector<std::string> tokens;
};

class HeaderTokens : public ::testing::TestWithParam<TokensCase> {};

TEST_P(HeaderTokens, SplitTrimAndLowerCaseEveryHeaderOfTheName) {
  EXPECT_EQ(HTTPHeader::tokens("transfer-encoding", GetParam().headers), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTokens,
    ::testing::Values(TokensCase{"OneValue", {{"Transfer-Encoding", "chunked"}}, {"chunked"}},
                      TokensCase{
                          "ListTrimmedAndLowered", {{"transfer-encoding", " GZip ,\tChunked "}}, {"gzip", "chunked"}},
                      TokensCase{"EmptyPiecesDropped", {{"Transfer-Encoding", ",, ,a,"}}, {"a"}},
                      TokensCase{"SeveralHeadersInOrder",
                                 {{"TRANSFER-ENCODING", "gzip"}, {"Other", "x"}, {"Transfer-Encoding", "chunked"}},
                                 {"gzip", "chunked"}},
                      TokensCase{"UnicodeSpaceTrimmed", {{"Transfer-Encoding", "\u00a0chunked\u2003"}}, {"chunked"}},
                      TokensCase{"NoSuchHeader", {{"Content-Length", "5"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderParse, TakesTheNameBeforeTheFirstColonAndTrimsTheValue) {
  EXPECT_EQ(HTTPHeader::parse("X-A:  one: two \t"), (HTTPHeader{"X-A", "one: two"}));
  EXPECT_EQ(HTTPHeader::parse("Empty:"), (HTTPHeader{"Empty", ""}));
  EXPECT_EQ(HTTPHeader::parse("no colon"), std::nullopt);
  EXPECT_EQ(HTTPHeader::parse(": value"), std::nullopt);
  EXPECT_EQ(HTTPHeader::parse("X-A : value"), std::nullopt);
  EXPECT_EQ(HTTPHeader::parse("a/b: value"), std::nullopt);
  EXPECT_EQ(HTTPHeader::parse("caf\xc3\xa9: value"), std::nullopt);
}

TEST(HeaderTokenCharacters, RefuseTheSeparatorsControlsAndSpace) {
  EXPECT_TRUE(isHTTPToken("!#$%&'*+-.^_`|~09AZaz"));
  EXPECT_TRUE(isHTTPToken(""));
  for (char c : std::string("()<>@,;:\\\"/[]?={} \t\x7f\x01")) {
    EXPECT_FALSE(isHTTPToken(std::string("A") + c)) << static_cast<int>(c);
  }
  EXPECT_FALSE(isHTTPToken("\xc3\xa9"));
}

}  // namespace
}  // namespace corvane
