// The table's search index: every query and scope keeps exactly the sessions that matching each
// session's subject keeps (non-ASCII texts included), and it stays so as slots are replaced,
// dropped from the front, laid out again and its dictionaries compacted.

#include "corvane/app/inspector/data/InspectorSearchIndex.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "corvane/app/inspector/data/InspectorQuery.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {
namespace {

namespace Q = InspectorQuery;
using Strings = std::vector<std::string>;

InspectorSession http(std::string host, std::string method, std::string path, std::int64_t status, std::string type,
                      std::string program) {
  InspectorSession s;
  s.id = Uuid::random();
  s.app.path = std::move(program);
  s.remote = {"192.0.2.9", 443, "edge.cdn.test"};
  s.serverName = std::move(host);
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{std::move(method), std::move(path), "HTTP/1.1", {}, {}};
  s.response = HTTPResponseRecord{status, "", {{"Content-Type", std::move(type)}}, {}};
  return s;
}

// Named sessions of every kind, in sequence order.
std::vector<std::pair<std::string, InspectorSession>> sessions() {
  std::vector<std::pair<std::string, InspectorSession>> all;
  all.emplace_back("api-404", http("api.example.org", "GET", "/v1/orders/7", 404, "application/json", "/usr/bin/curl"));
  all.emplace_back("api-500", http("API.shop.test", "POST", "/checkout", 500, "text/html", "/usr/lib/firefox/firefox"));
  all.emplace_back("widget",
                   http("static.example.org", "GET", "/widget.js", 200, "text/javascript", "/usr/lib/firefox/firefox"));
  all.emplace_back("cafe", http("caf\u00e9.test", "GET", "/menu", 301, "text/plain", "/usr/bin/thunderbird"));
  all.emplace_back("strasse", http("\u00dcBER.example", "get", "/Stra\u00dfe/\u039f\u0394\u039f\u03a3", 204, "",
                                   "/opt/Z\u00fcrich/app"));
  all.emplace_back("decomposed",
                   http("re\u0301sume\u0301.test", "DELETE", "/na\u00efve", 410, "text/plain", "/usr/bin/curl"));
  InspectorSession sealed;
  sealed.id = Uuid::random();
  sealed.app = {"com.spotify.Client", std::nullopt, "/usr/share/spotify/spotify", std::nullopt};
  sealed.remote = {"203.0.113.4", 443, std::nullopt};
  sealed.disposition = SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::pinned));
  sealed.phase = SessionPhase::complete;
  sealed.response = HTTPResponseRecord{200, "", {}, {}};
  all.emplace_back("sealed", sealed);
  InspectorSession denied;
  denied.id = Uuid::random();
  denied.app.path = "/usr/bin/wget";
  denied.remote = {"198.51.100.1", 80, "ads.tracker.test"};
  denied.disposition = SessionDisposition::denied();
  denied.phase = SessionPhase::complete;
  all.emplace_back("denied", denied);
  InspectorSession tcp;
  tcp.id = Uuid::random();
  tcp.app.path = "/usr/bin/redis-cli";
  tcp.proto = SessionProtocol::tcp;
  tcp.remote = {"2001:db8::5", 6379, std::nullopt};
  tcp.phase = SessionPhase::complete;
  tcp.raw = RawCapture{};
  all.emplace_back("tcp", tcp);
  InspectorSession waiting = http("api.example.org", "GET", "/slow", 0, "", "/usr/bin/curl");
  waiting.response.reset();
  waiting.phase = SessionPhase::open;
  all.emplace_back("waiting", waiting);
  for (std::size_t i = 0; i < all.size(); ++i) all[i].second.sequence = static_cast<std::int64_t>(i) + 1;
  return all;
}

InspectorSearchIndex indexOf(const std::vector<std::pair<std::string, InspectorSession>>& all) {
  InspectorSearchIndex index;
  for (const auto& [name, session] : all) index.append(session);
  return index;
}

Strings named(const std::vector<std::pair<std::string, InspectorSession>>& all,
              const InspectorSearchIndex::Flags& kept) {
  Strings names;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (kept.at(i) != 0) names.push_back(all[i].first);
  }
  return names;
}

// What matching each session's subject one by one keeps.
Strings reference(const std::vector<std::pair<std::string, InspectorSession>>& all, const Q::Query& query) {
  Strings names;
  for (const auto& [name, session] : all) {
    if (query.matches(Q::subject(session))) names.push_back(name);
  }
  return names;
}

TEST(InspectorSearchIndexQuery, KeepsWhatEachSubjectMatches) {
  const auto all = sessions();
  const InspectorSearchIndex index = indexOf(all);
  const Strings everyone{"api-404",    "api-500", "widget", "cafe", "strasse",
                         "decomposed", "sealed",  "denied", "tcp",  "waiting"};
  const std::pair<const char*, Strings> cases[] = {
      {"", everyone},
      {"OR OR", everyone},
      {"-", {"tcp"}},
      {"host:api status:>=400 OR app:curl", {"api-404", "api-500", "decomposed", "waiting"}},
      {"HOST:API", {"api-404", "api-500", "waiting"}},
      {"url:/orders", {"api-404"}},
      {"-host:api", {"widget", "cafe", "strasse", "decomposed", "sealed", "denied", "tcp"}},
      {"--host:api", {"api-404", "api-500", "waiting"}},
      // Case folded and diacritics dropped both ways, composed or decomposed.
      {"cafe", {"cafe"}},
      {"CAF\u00c9", {"cafe"}},
      {"cafe\u0301", {"cafe"}},
      {"resume", {"decomposed"}},
      {"r\u00e9sum\u00e9", {"decomposed"}},
      {"naive", {"decomposed"}},
      {"uber.EXAMPLE", {"strasse"}},
      {"\u00fcber", {"strasse"}},
      // Full folding: sharp s is "ss", final and capital sigma fold alike.
      {"strasse", {"strasse"}},
      {"STRASSE", {"strasse"}},
      {"\u03bf\u03b4\u03bf\u03c2", {"strasse"}},
      {"app:zurich", {"strasse"}},
      {"widget", {"widget"}},
      // Free text never reads the method: "get" is in a path and a program name.
      {"get", {"widget", "denied"}},
      {"method:get", {"api-404", "widget", "cafe", "strasse", "waiting"}},
      {"method:TLS", {"sealed"}},
      {"method:TCP", {"tcp"}},
      {"method:-", {"denied"}},
      {"method:delete status:4xx", {"decomposed"}},
      {"type:js", {"widget"}},
      {"type:JSON", {"api-404"}},
      {"status:4xx", {"api-404", "decomposed"}},
      {"status:<=299", {"widget", "strasse"}},
      {"status:>=-5", {"api-404", "api-500", "widget", "cafe", "strasse", "decomposed"}},
      {"-status:>=400", {"widget", "cafe", "strasse", "sealed", "denied", "tcp", "waiting"}},
      {"status:sealed", {"sealed"}},
      {"status:deny", {"denied"}},
      {"status:SEALED", {"sealed"}},
      {"status:45x", {}},
      {"spotify", {"sealed"}},
      {"app:com.spotify", {"sealed"}},
      {"2001:db8", {"tcp"}},
      {"nowhere", {}},
      {"host:api -status:404 OR widget", {"api-500", "widget", "waiting"}},
  };
  for (const auto& [text, expected] : cases) {
    const Q::Query query = Q::parse(text);
    EXPECT_EQ(named(all, index.matching(query)), expected) << text;
    EXPECT_EQ(named(all, index.matching(query)), reference(all, query)) << text;
  }
}

TEST(InspectorSearchIndexQuery, NeedlesThatCrossTextsOrFoldToNothing) {
  const auto all = sessions();
  const InspectorSearchIndex index = indexOf(all);
  const std::string nul("org\0api.shop", 12);
  const char* texts[] = {
      // A lone combining mark folds to nothing: found everywhere, as the subject's search finds it.
      "\u0301",
      // Ends of one text and starts of the next never join across the separator.
      "orgapi.shop",
      "7/checkout",
      "\xff\xfe",
  };
  for (const char* text : texts) {
    const Q::Query query = Q::parse(text);
    EXPECT_EQ(named(all, index.matching(query)), reference(all, query)) << text;
  }
  Q::Query crossing;
  crossing.groups = {{Q::Term::of(Q::Term::Case::text, nul)}};
  EXPECT_EQ(named(all, index.matching(crossing)), Strings{});
  EXPECT_EQ(named(all, index.matching(crossing)), reference(all, crossing));
}

TEST(InspectorSearchIndexScope, ExactProgramHostAndRawPort) {
  const auto all = sessions();
  const InspectorSearchIndex index = indexOf(all);
  EXPECT_EQ(named(all, index.withAppKey("/usr/bin/curl")), (Strings{"api-404", "decomposed", "waiting"}));
  EXPECT_EQ(named(all, index.withAppKey("com.spotify.Client")), Strings{"sealed"});
  // The identifier keys the program, not its path; and keys compare exactly.
  EXPECT_EQ(named(all, index.withAppKey("/usr/share/spotify/spotify")), Strings{});
  EXPECT_EQ(named(all, index.withAppKey("/USR/BIN/CURL")), Strings{});
  EXPECT_EQ(named(all, index.withHostText("api.example.org")), (Strings{"api-404", "waiting"}));
  EXPECT_EQ(named(all, index.withHostText("api.shop.test")), Strings{});
  EXPECT_EQ(named(all, index.withHostText("\u00dcBER.example")), Strings{"strasse"});
  // Without a server name the host name counts, without one the address.
  EXPECT_EQ(named(all, index.withHostText("ads.tracker.test")), Strings{"denied"});
  EXPECT_EQ(named(all, index.withHostText("203.0.113.4")), Strings{"sealed"});
  EXPECT_EQ(named(all, index.withRawPort(6379)), Strings{"tcp"});
  // An intercepted session on a port is no raw capture.
  EXPECT_EQ(named(all, index.withRawPort(443)), Strings{});
}

TEST(InspectorSearchIndexSlots, ReplacedDroppedAndLaidOutAgain) {
  auto all = sessions();
  InspectorSearchIndex index = indexOf(all);
  const Q::Query cafe = Q::parse("cafe");
  const Q::Query moved = Q::parse("host:moved.test status:503");
  ASSERT_EQ(named(all, index.matching(cafe)), Strings{"cafe"});

  // An update changes the session's texts: the old ones no longer find it, the new ones do.
  InspectorSession& updated = all[3].second;
  updated.serverName = "moved.test";
  updated.response->status = 503;
  index.replace(3, updated);
  EXPECT_EQ(named(all, index.matching(cafe)), Strings{});
  EXPECT_EQ(named(all, index.matching(moved)), Strings{"cafe"});
  EXPECT_EQ(named(all, index.withHostText("caf\u00e9.test")), Strings{});
  EXPECT_EQ(named(all, index.withHostText("moved.test")), Strings{"cafe"});
  EXPECT_EQ(index.id(3), updated.id);

  // The oldest rows leave: every later slot moves up with its texts.
  index.dropFront(4);
  all.erase(all.begin(), all.begin() + 4);
  ASSERT_EQ(index.size(), all.size());
  EXPECT_EQ(index.sequence(0), 5);
  EXPECT_EQ(named(all, index.matching(moved)), Strings{});
  EXPECT_EQ(named(all, index.matching(Q::parse("host:api"))), Strings{"waiting"});
  EXPECT_EQ(named(all, index.withAppKey("/usr/bin/curl")), (Strings{"decomposed", "waiting"}));
  for (const char* text : {"strasse", "status:>=200", "-method:get", "app:curl OR status:sealed"}) {
    EXPECT_EQ(named(all, index.matching(Q::parse(text))), reference(all, Q::parse(text))) << text;
  }

  // Laid out again from nothing, with fewer sessions.
  index.clearSlots();
  EXPECT_EQ(index.size(), 0U);
  EXPECT_TRUE(index.matching(Q::parse("api")).empty());
  all.resize(2);
  for (const auto& [name, session] : all) index.append(session);
  EXPECT_EQ(named(all, index.matching(Q::parse("strasse OR resume"))), (Strings{"strasse", "decomposed"}));
}

TEST(InspectorSearchIndexSlots, UnusedTextsAreCompactedAwayWithoutChangingAnswers) {
  // A busy capture: every update brings a new path. The dictionary keeps only what rows use.
  std::vector<std::pair<std::string, InspectorSession>> all;
  for (int i = 0; i < 50; ++i) {
    all.emplace_back("s" + std::to_string(i), http("h" + std::to_string(i % 5) + ".test", "GET", "/p/0", 200,
                                                   "application/json", "/usr/bin/curl"));
    all.back().second.sequence = i + 1;
  }
  InspectorSearchIndex index = indexOf(all);
  for (int round = 1; round <= 400; ++round) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i].second.request->path = "/p/" + std::to_string(round) + "/" + std::to_string(i);
      index.replace(i, all[i].second);
    }
  }
  // 20 000 paths went through; a handful of times the rows' own texts remain.
  EXPECT_LT(index.dictionaryEntries(), 10'000U);
  for (const char* text : {"path:/p/400/", "/p/399/", "/p/400/7", "h3.test /p/400/4", "-path:/p/400/1"}) {
    EXPECT_EQ(named(all, index.matching(Q::parse(text))), reference(all, Q::parse(text))) << text;
  }
  EXPECT_EQ(named(all, index.matching(Q::parse("/p/400/49"))), Strings{"s49"});
  EXPECT_EQ(named(all, index.withHostText("h2.test")).size(), 10U);

  // Laid out from scratch with other sessions: the texts of the old ones go at the compaction.
  std::vector<std::pair<std::string, InspectorSession>> many;
  for (int i = 0; i < 6000; ++i) {
    many.emplace_back("m" + std::to_string(i),
                      http("m.test", "GET", "/m/" + std::to_string(i), 200, "", "/usr/bin/curl"));
  }
  index.clearSlots();
  for (const auto& [name, session] : many) index.append(session);
  index.clearSlots();
  for (const auto& [name, session] : all) index.append(session);
  index.compact();
  EXPECT_LT(index.dictionaryEntries(), 200U);
  EXPECT_EQ(named(all, index.matching(Q::parse("path:/m/"))), Strings{});
  EXPECT_EQ(named(all, index.matching(Q::parse("/p/400/49"))), Strings{"s49"});
  EXPECT_EQ(named(all, index.withHostText("h2.test")).size(), 10U);
  EXPECT_EQ(named(all, index.withHostText("m.test")), Strings{});

  // The oldest five sixths leave at once: the texts left are renumbered, and still found.
  index.clearSlots();
  for (const auto& [name, session] : many) index.append(session);
  index.dropFront(5000);
  many.erase(many.begin(), many.begin() + 5000);
  EXPECT_LT(index.dictionaryEntries(), 1200U);
  EXPECT_EQ(named(many, index.matching(Q::parse("path:/m/5000"))), Strings{"m5000"});
  EXPECT_EQ(named(many, index.matching(Q::parse("/m/5999"))), Strings{"m5999"});
  EXPECT_EQ(named(many, index.matching(Q::parse("/m/4999"))), Strings{});
  EXPECT_EQ(named(many, index.matching(Q::parse("/m/59"))).size(), 100U);
}

}  // namespace
}  // namespace corvane
