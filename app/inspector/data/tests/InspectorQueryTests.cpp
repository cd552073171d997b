// The session table's search language: tokens and quotes, OR groups, keys and their values,
// negation, status comparisons, classes and words, and which sessions each query keeps.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "corvane/app/inspector/data/InspectorQuery.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {
namespace {

namespace Q = InspectorQuery;
using C = Q::Term::Case;
using Strings = std::vector<std::string>;

Q::Term t(C kind, std::string value) { return Q::Term::of(kind, std::move(value)); }

TEST(InspectorQueryTokens, QuotesAndWhiteSpace) {
  const std::pair<const char*, Strings> cases[] = {
      {"", {}},
      {"  \t\n ", {}},
      {"a  b\tc\nd", {"a", "b", "c", "d"}},
      {"a\u2003b", {"a", "b"}},
      {"path:\"/my files\"", {"path:/my files"}},
      {"\"path:/my files\"", {"path:/my files"}},
      {"x \"open to the end", {"x", "open to the end"}},
      {"\"\" a \"\"", {"a"}},
      {"caf\u00e9 \"OR\"", {"caf\u00e9", "OR"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Q::tokens(text), expected) << text;
}

TEST(InspectorQueryParse, GroupsAndTerms) {
  using Groups = std::vector<std::vector<Q::Term>>;
  const auto text = [](const char* v) { return t(C::text, v); };
  const std::pair<const char*, Groups> cases[] = {
      {"", {}},
      {"   ", {}},
      {"OR", {}},
      {"OR OR", {}},
      {"-", {{text("-")}}},
      {"a OR b", {{text("a")}, {text("b")}}},
      {"a or b", {{text("a"), text("or"), text("b")}}},
      {"OR a", {{text("a")}}},
      {"a OR", {{text("a")}}},
      {"a OR OR b", {{text("a")}, {text("b")}}},
      {"a \"OR\" b", {{text("a")}, {text("b")}}},
      {"-OR", {{Q::Term::negation(text("OR"))}}},
      {"host:api status:>=400 OR app:curl",
       {{t(C::host, "api"), Q::Term::status(Q::Comparison::greaterOrEqual, 400)}, {t(C::app, "curl")}}},
      {"HOST:API", {{t(C::host, "API")}}},
      {"url:/orders path:/orders", {{t(C::path, "/orders"), t(C::path, "/orders")}}},
      {"foo:bar", {{text("foo:bar")}}},
      {"host:a:b", {{t(C::host, "a:b")}}},
      {":abc", {{text(":abc")}}},
      {"host: status: foo: : -status:", {}},
      {"method:get type:JSON", {{t(C::method, "get"), t(C::type, "JSON")}}},
      {"-host:api", {{Q::Term::negation(t(C::host, "api"))}}},
      {"--x", {{Q::Term::negation(Q::Term::negation(text("x")))}}},
  };
  for (const auto& [input, groups] : cases) EXPECT_EQ(Q::parse(input).groups, groups) << input;
}

// A pasted run of hyphens must neither overflow the stack nor change what the term keeps.
TEST(InspectorQueryParse, LongRunsOfHyphensKeepTheirParity) {
  const Q::Subject api{"api.test", "/", "curl", "/usr/bin/curl", "GET", 200, "200", "json"};
  for (const std::size_t run : {std::size_t{200000}, std::size_t{200001}}) {
    const Q::Query query = Q::parse(std::string(run, '-') + "host:api");
    ASSERT_EQ(query.groups.size(), 1u);
    EXPECT_EQ(query.matches(api), run % 2 == 0) << run;
  }
  // 99 999 negations of the free text "-": false where a hyphen is, true elsewhere.
  const Q::Query hyphens = Q::parse(std::string(100000, '-'));
  Q::Subject dashed = api;
  dashed.host = "my-api.test";
  EXPECT_TRUE(hyphens.matches(api));
  EXPECT_FALSE(hyphens.matches(dashed));
}

TEST(InspectorQueryParse, StatusValues) {
  using Cmp = Q::Comparison;
  const std::pair<const char*, Q::Term> cases[] = {
      {"404", Q::Term::status(Cmp::equal, 404)},
      {"=404", Q::Term::status(Cmp::equal, 404)},
      {"+404", Q::Term::status(Cmp::equal, 404)},
      {">=400", Q::Term::status(Cmp::greaterOrEqual, 400)},
      {"<=299", Q::Term::status(Cmp::lessOrEqual, 299)},
      {">500", Q::Term::status(Cmp::greater, 500)},
      {"<200", Q::Term::status(Cmp::less, 200)},
      {">=-5", Q::Term::status(Cmp::greaterOrEqual, -5)},
      {"-9223372036854775808", Q::Term::status(Cmp::equal, INT64_MIN)},
      {"4xx", Q::Term::statusClass(4)},
      {"4XX", Q::Term::statusClass(4)},
      {"1xx", Q::Term::statusClass(1)},
      {"45x", t(C::statusWord, "45x")},
      {"xx", t(C::statusWord, "xx")},
      {"4xxx", t(C::statusWord, "4xxx")},
      {">", t(C::statusWord, ">")},
      {">abc", t(C::statusWord, ">abc")},
      {"> 5", t(C::statusWord, "> 5")},
      {"+-4", t(C::statusWord, "+-4")},
      {"9223372036854775808", t(C::statusWord, "9223372036854775808")},
      {"Sealed", t(C::statusWord, "Sealed")},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(Q::statusTerm(value), expected) << value;
  EXPECT_EQ(Q::comparison("<="), Cmp::lessOrEqual);
  EXPECT_EQ(Q::comparison("=>"), std::nullopt);
  EXPECT_EQ(Q::comparison(""), std::nullopt);
}

// A small table of sessions, each named, to see which ones a query keeps.
std::map<std::string, InspectorSession> sessions() {
  std::map<std::string, InspectorSession> all;
  const auto http = [](std::string host, std::string method, std::string path, std::int64_t status, std::string type,
                       std::string program) {
    InspectorSession s;
    s.app.path = program;
    s.remote = {"192.0.2.9", 443, "edge.cdn.test"};
    s.serverName = std::move(host);
    s.phase = SessionPhase::complete;
    s.request = HTTPRequestRecord{std::move(method), std::move(path), "HTTP/1.1", {}, {}};
    s.response = HTTPResponseRecord{status, "", {{"Content-Type", std::move(type)}}, {}};
    return s;
  };
  all["api-404"] = http("api.example.org", "GET", "/v1/orders/7", 404, "application/json", "/usr/bin/curl");
  all["api-500"] = http("API.shop.test", "POST", "/checkout", 500, "text/html", "/usr/lib/firefox/firefox");
  all["widget"] = http("static.example.org", "GET", "/widget.js", 200, "text/javascript", "/usr/lib/firefox/firefox");
  all["cafe"] = http("caf\u00e9.test", "GET", "/menu", 301, "text/plain", "/usr/bin/thunderbird");
  InspectorSession sealed;
  sealed.app = {"com.spotify.Client", std::nullopt, "/usr/share/spotify/spotify", std::nullopt};
  sealed.remote = {"203.0.113.4", 443, std::nullopt};
  sealed.disposition = SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::pinned));
  sealed.phase = SessionPhase::complete;
  sealed.response = HTTPResponseRecord{200, "", {}, {}};
  all["sealed"] = sealed;
  InspectorSession denied;
  denied.app.path = "/usr/bin/wget";
  denied.remote = {"198.51.100.1", 80, "ads.tracker.test"};
  denied.disposition = SessionDisposition::denied();
  denied.phase = SessionPhase::complete;
  all["denied"] = denied;
  InspectorSession tcp;
  tcp.app.path = "/usr/bin/redis-cli";
  tcp.proto = SessionProtocol::tcp;
  tcp.remote = {"2001:db8::5", 6379, std::nullopt};
  tcp.phase = SessionPhase::complete;
  tcp.raw = RawCapture{};
  all["tcp"] = tcp;
  InspectorSession waiting = http("api.example.org", "GET", "/slow", 0, "", "/usr/bin/curl");
  waiting.response.reset();
  waiting.phase = SessionPhase::open;
  all["waiting"] = waiting;
  return all;
}

TEST(InspectorQueryMatch, WhichSessionsEachQueryKeeps) {
  const auto all = sessions();
  const Strings everyone{"api-404", "api-500", "cafe", "denied", "sealed", "tcp", "waiting", "widget"};
  const std::pair<const char*, Strings> cases[] = {
      {"", everyone},
      {"OR OR", everyone},
      {"-", {"tcp"}},
      {"host:api status:>=400 OR app:curl", {"api-404", "api-500", "waiting"}},
      {"host:API", {"api-404", "api-500", "waiting"}},
      {"HOST:api", {"api-404", "api-500", "waiting"}},
      {"url:/orders", {"api-404"}},
      {"-host:api", {"cafe", "denied", "sealed", "tcp", "widget"}},
      {"--host:api", {"api-404", "api-500", "waiting"}},
      {"cafe", {"cafe"}},
      {"CAF\u00c9", {"cafe"}},
      {"get", {"denied", "widget"}},
      {"edge.cdn", {}},
      {"2001:db8", {"tcp"}},
      {"status:404", {"api-404"}},
      {"status:4xx", {"api-404"}},
      {"status:3XX", {"cafe"}},
      {"status:>=-5", {"api-404", "api-500", "cafe", "widget"}},
      {"-status:>=400", {"cafe", "denied", "sealed", "tcp", "waiting", "widget"}},
      {"-status:4xx", {"api-500", "cafe", "denied", "sealed", "tcp", "waiting", "widget"}},
      {"status:sealed", {"sealed"}},
      {"status:DENY", {"denied"}},
      {"status:45x", {}},
      {"method:get", {"api-404", "cafe", "waiting", "widget"}},
      {"method:TLS", {"sealed"}},
      {"method:tcp", {"tcp"}},
      {"method:-", {"denied"}},
      {"type:js", {"widget"}},
      {"type:JSON", {"api-404"}},
      {"type:redis", {"tcp"}},
      {"app:spotify", {"sealed"}},
      {"app:com.spotify", {"sealed"}},
      {"firefox -path:/widget", {"api-500"}},
      {"\"path:/v1/orders\" OR \"status:5xx\"", {"api-404", "api-500"}},
  };
  for (const auto& [text, expected] : cases) {
    const Q::Query query = Q::parse(text);
    Strings kept;
    for (const auto& [name, session] : all) {
      if (query.matches(Q::subject(session))) kept.push_back(name);
    }
    EXPECT_EQ(kept, expected) << text;
  }
}

TEST(InspectorQuerySubject, AQueryAsksOnlyForTheCostlyPartsItReads) {
  const std::vector<std::pair<const char*, Q::Needs>> cases{
      {"", {false, false}},
      {"host:api status:>=400 OR app:curl", {false, false}},
      {"type:json", {false, true}},
      {"status:\"Not Found\"", {true, false}},
      {"-type:json OR -status:sealed", {true, true}},
      {"--type:json", {false, true}},
  };
  for (const auto& [text, needs] : cases) EXPECT_EQ(Q::parse(text).needs(), needs) << text;

  // What a query does not read is left empty; everything it reads is the same as in a whole subject.
  const auto all = sessions();
  for (const auto& [name, session] : all) {
    const Q::Subject whole = Q::subject(session);
    Q::Subject lean = Q::subject(session, {false, false});
    EXPECT_TRUE(lean.statusWord.empty() && lean.type.empty()) << name;
    lean.statusWord = whole.statusWord;
    lean.type = whole.type;
    EXPECT_EQ(lean, whole) << name;
    for (const auto& [text, needs] : cases) {
      const Q::Query query = Q::parse(text);
      EXPECT_EQ(query.matches(Q::subject(session, query.needs())), query.matches(whole)) << text << " " << name;
    }
  }
}

TEST(InspectorQueryTerms, TheFastSearchAgreesWithTheUnicodeAwareOne) {
  // Needles at every offset and across the eight-byte steps, in both cases, with letters whose
  // case bit also matches other bytes ("@" and "`"), and texts beyond ASCII.
  std::vector<std::string> fields{"",
                                  "a",
                                  "api.example.org",
                                  "API.EXAMPLE.ORG",
                                  "xxxxxxxapi",
                                  "xxxxxxxxapi",
                                  "/v1/items/7?page=2",
                                  "@`[{",
                                  "caf\u00e9.example",
                                  "CAFE.example",
                                  "stra\u00dfe-ss",
                                  "0123456789abcdefghijKLMNOPqrstu",
                                  "ab",
                                  "abababababababababac"};
  std::vector<std::string> needles{"a",         "API", "org",     "xapi",        "`",
                                   "@",         "[",   "{",       "/v1/items/7", "cafe",
                                   "STRASSE",   "ss",  "jklmnop", "abac",        "ababababababababababac",
                                   "caf\u00c9", "q",   "7?P"};
  for (const std::string& field : fields) {
    Q::Subject subject;
    subject.host = field;
    for (const std::string& needle : needles) {
      EXPECT_EQ(Q::Term::of(Q::Term::Case::host, needle).matches(subject),
                containsIgnoringCaseAndDiacritics(field, needle))
          << field << " / " << needle;
    }
  }
}

TEST(InspectorQuerySubject, FactsByDisposition) {
  const auto all = sessions();
  const Q::Subject api = Q::subject(all.at("api-404"));
  EXPECT_EQ(api, (Q::Subject{"api.example.org", "/v1/orders/7", "curl", "/usr/bin/curl", "GET", 404, "404", "json"}));
  const Q::Subject sealed = Q::subject(all.at("sealed"));
  EXPECT_EQ(sealed,
            (Q::Subject{"203.0.113.4", "", "spotify", "com.spotify.Client", "TLS", std::nullopt, "sealed", "tls"}));
  EXPECT_EQ(Q::subject(all.at("denied")).host, "ads.tracker.test");
  EXPECT_EQ(Q::subject(all.at("denied")).method, "-");
  EXPECT_EQ(Q::subject(all.at("tcp")).method, "TCP");
}

}  // namespace
}  // namespace corvane
