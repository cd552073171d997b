// What the session detail says without a screen: which view a session gets, the sealed
// explanation's title, sentence and facts, and the secrets banner's summary and button.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "corvane/app/inspector/detail/InspectorDetail.hpp"
#include "corvane/app/inspector/detail/SealedDetail.hpp"
#include "corvane/app/inspector/detail/SecretBanner.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {
namespace {

using Reason = PassThroughReason;

InspectorSession session() {
  InspectorSession s;
  s.id = Uuid::random();
  s.app.path = "/usr/bin/curl";
  s.remote = {"93.184.216.34", 443, std::string("edge.example.net")};
  return s;
}

HTTPRequestRecord request() { return {"GET", "/items?page=2", "HTTP/1.1", {}, {}}; }

struct ChoiceCase {
  const char* name;
  std::function<void(InspectorSession&)> shape;
  InspectorDetail::Choice expected;
};

TEST(InspectorDetailChoice, PicksTheViewByTheKindOfSession) {
  const std::vector<ChoiceCase> cases{
      {"raw capture with a request record too",
       [](InspectorSession& s) {
         s.raw = RawCapture{};
         s.request = request();
       },
       {InspectorDetail::Body::raw, std::nullopt}},
      {"sealed with a request record",
       [](InspectorSession& s) {
         s.disposition = SessionDisposition::sealed(Reason::of(Reason::Case::pinned));
         s.request = request();
       },
       {InspectorDetail::Body::sealed, Reason::of(Reason::Case::pinned)}},
      {"denied with a request record",
       [](InspectorSession& s) {
         s.disposition = SessionDisposition::denied();
         s.request = request();
       },
       {InspectorDetail::Body::panes, std::nullopt}},
      {"inspected with a request",
       [](InspectorSession& s) { s.request = request(); },
       {InspectorDetail::Body::panes, std::nullopt}},
      {"inspected before its request head", [](InspectorSession&) {}, {InspectorDetail::Body::sealed, std::nullopt}},
      {"denied without a request",
       [](InspectorSession& s) { s.disposition = SessionDisposition::denied(); },
       {InspectorDetail::Body::sealed, std::nullopt}},
  };
  for (const ChoiceCase& c : cases) {
    InspectorSession s = session();
    c.shape(s);
    EXPECT_EQ(InspectorDetail::choose(s), c.expected) << c.name;
  }
  EXPECT_EQ(InspectorDetail::choose(std::nullopt).body, InspectorDetail::Body::empty);
}

TEST(SealedDetailTexts, TitleSymbolAndSentenceFollowTheReason) {
  struct Case {
    std::optional<Reason> reason;
    std::string title;
    std::string explanationStart;
  };
  const std::vector<Case> cases{
      {Reason::of(Reason::Case::pinned), "Sealed: pinning detected", "The app refused the Inspector certificate"},
      {Reason::of(Reason::Case::decryptionOff), "Sealed: decryption off", "Decrypt HTTPS is off."},
      {Reason::of(Reason::Case::caNotReady), "Sealed: CA not ready", "The Corvane certificate is not ready."},
      {Reason::of(Reason::Case::noServerName), "Sealed: no server name", "The app did not name the server"},
      {Reason::of(Reason::Case::unsupportedALPN), "Sealed: HTTP/2 only", "The app speaks only HTTP/2."},
      {Reason::of(Reason::Case::rawTLS), "Sealed: TLS on a raw port", "The connection on this raw port switched"},
      {std::nullopt, "Not HTTP", "The connection did not speak HTTP/1, so only its size is known."},
  };
  for (const Case& c : cases) {
    const SealedDetail::Content content = SealedDetail::content(session(), c.reason);
    EXPECT_EQ(content.title, c.title);
    EXPECT_TRUE(content.explanation.starts_with(c.explanationStart)) << content.explanation;
    EXPECT_EQ(content.symbol, c.reason ? "lock.fill" : "network") << c.title;
  }
  // The explanations are all different sentences: no reason falls through to another's.
  std::set<std::string> sentences;
  for (const Case& c : cases) sentences.insert(SealedDetail::explanation(c.reason));
  EXPECT_EQ(sentences.size(), cases.size());
}

TEST(SealedDetailTexts, EveryExclusionCategoryGivesOneSentenceAndItsOwnTitle) {
  const std::string sentence = "This server is on the never open list, so the connection passed through encrypted.";
  std::set<std::string> titles;
  for (const ExclusionCategory category : allExclusionCategories) {
    EXPECT_EQ(SealedDetail::explanation(Reason::excluded(category)), sentence);
    const std::string title = SealedDetail::title(Reason::excluded(category));
    EXPECT_EQ(title, "Sealed: excluded: " + std::string(exclusionCategoryTitle(category)));
    titles.insert(title);
  }
  EXPECT_EQ(titles.size(), allExclusionCategories.size());
}

TEST(SealedDetailTexts, FactsNameTheProgramServerAddressBytesAndDuration) {
  InspectorSession s = session();
  s.app = {std::string("org.mozilla.firefox"), std::string("T3AM"), "/usr/lib/firefox/firefox", std::nullopt};
  s.serverName = "api.example.com";
  s.bytesSent = 1023;
  s.bytesReceived = 2048;
  s.timing.completed = 0.25;
  s.phase = SessionPhase::complete;
  const SealedDetail::Content content = SealedDetail::content(s, Reason::of(Reason::Case::pinned));
  const std::vector<SealedDetail::Fact> expected{
      {"App", "org.mozilla.firefox, team T3AM"},
      {"Server", "api.example.com:443"},
      {"Address", "93.184.216.34"},
      {"Sent", "1023 B"},
      {"Received", "2.0 KB"},
      {"Duration", "250 ms"},
  };
  EXPECT_EQ(content.facts, expected);
  EXPECT_FALSE(content.failure);

  InspectorSession unsigned_ = session();
  EXPECT_EQ(SealedDetail::appText(unsigned_.app), "/usr/bin/curl");
  unsigned_.app.signingIdentifier = "deb.curl.curl";
  EXPECT_EQ(SealedDetail::appText(unsigned_.app), "deb.curl.curl");
}

TEST(SealedDetailTexts, ServerFallsBackToTheHostNameThenTheAddress) {
  InspectorSession s = session();
  s.remote.port = 8443;
  EXPECT_EQ(SealedDetail::serverText(s), "edge.example.net:8443");
  s.serverName = "named.example.com";
  EXPECT_EQ(SealedDetail::serverText(s), "named.example.com:8443");
  s.serverName.reset();
  s.remote.hostname.reset();
  const SealedDetail::Content content = SealedDetail::content(s, std::nullopt);
  EXPECT_EQ(content.facts[1].value, "93.184.216.34:8443");
  EXPECT_EQ(content.facts[2].value, "93.184.216.34");
}

TEST(SealedDetailTexts, DurationByCompletionOrPhase) {
  struct Case {
    std::optional<double> completed;
    SessionPhase phase;
    std::string text;
  };
  const std::vector<Case> cases{
      {0.25, SessionPhase::complete, "250 ms"},       {1.5, SessionPhase::complete, "1.50 s"},
      {std::nullopt, SessionPhase::failed, "failed"}, {std::nullopt, SessionPhase::complete, ""},
      {std::nullopt, SessionPhase::open, "open"},     {std::nullopt, SessionPhase::connecting, "open"},
      {0.004, SessionPhase::failed, "4 ms"},
  };
  for (const Case& c : cases) {
    InspectorSession s = session();
    s.timing.completed = c.completed;
    s.phase = c.phase;
    EXPECT_EQ(SealedDetail::durationText(s), c.text) << static_cast<int>(c.phase);
  }
}

TEST(SealedDetailTexts, AFailureComesLast) {
  InspectorSession s = session();
  s.failure = "connection reset by peer";
  EXPECT_EQ(SealedDetail::content(s, std::nullopt).failure, "connection reset by peer");
}

SecretFinding finding(SecretKind kind, SecretLocation location) {
  SecretFinding f;
  f.kind = kind;
  f.location = std::move(location);
  f.value = "value";
  return f;
}

TEST(SecretBannerTexts, SummaryNamesTheFirstFindingAndCountsTheRest) {
  const SecretFinding bearer = finding(SecretKind::bearerToken, SecretLocation::requestHeader("Authorization"));
  const SecretFinding body = finding(SecretKind::githubToken, SecretLocation::requestBody());
  const SecretFinding response = finding(SecretKind::jwt, SecretLocation::responseBody());
  const std::vector<SecretFinding> one{bearer};
  const std::vector<SecretFinding> three{bearer, body, response};

  EXPECT_EQ(SecretBanner::message({}, false), "");
  EXPECT_EQ(SecretBanner::message(one, false),
            "Authorization carries a bearer token. Masked in the view and in exports.");
  EXPECT_EQ(SecretBanner::message(three, false),
            "Authorization carries a bearer token, and 2 more. Masked in the view and in exports.");
  EXPECT_EQ(SecretBanner::message(three, true),
            "Authorization carries a bearer token, and 2 more. Shown as captured; exports stay masked.");
  EXPECT_EQ(SecretBanner::tooltip(three), bearer.summary() + "\n" + body.summary() + "\n" + response.summary());
}

TEST(SecretBannerTexts, ButtonFollowsTheRevealedState) {
  EXPECT_EQ(SecretBanner::buttonText(false), "Reveal once");
  EXPECT_EQ(SecretBanner::buttonTooltip(false), "Show the values until another request is selected");
  EXPECT_EQ(SecretBanner::buttonText(true), "Mask again");
  EXPECT_EQ(SecretBanner::buttonTooltip(true), "Mask the values again");
}

}  // namespace
}  // namespace corvane
