// The texts of `corvanectl inspector`: sizes, pass-through reasons, URLs, watch lines, header
// lines, the CA line, the PEM and the rule list line, outside bytes escaped.

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "corvane/cli/InspectorText.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

InspectorSession plain() {
  InspectorSession s;
  s.sequence = 7;
  s.started = Date::fromUnix(1766016000.0 + 9 * 3600 + 15 * 60 + 2.75);  // 09:15:02.75 UTC
  s.app.path = "/usr/local/bin/fetch";
  s.remote = {"192.0.2.7", 80, std::nullopt};
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{"GET", "/a?b=c", "HTTP/1.1", {}, {}};
  s.response = HTTPResponseRecord{404, "Not Found", {}, {}};
  return s;
}

TEST(InspectorText, AWatchLineHasItsFieldsByDisposition) {
  testing::EnvironmentGuard utc("TZ", "UTC");
  struct Case {
    const char* name;
    std::function<void(InspectorSession&)> change;
    std::string line;
  };
  const std::string start = "#7  09:15:02  fetch  ";
  const std::vector<Case> cases{
      {"inspected", [](InspectorSession&) {}, start + "GET  http://192.0.2.7/a?b=c  404  up 0 B down 0 B"},
      {"signed, timed, failed",
       [](InspectorSession& s) {
         s.app.signingIdentifier = "com.example.fetch";
         s.timing.completed = 0.0025;  // 2.5 ms: halves away from zero
         s.failure = "upstream timed out";
         s.bytesSent = 2048;
       },
       "#7  09:15:02  com.example.fetch  GET  http://192.0.2.7/a?b=c  404  up 2.0 KB down 0 B  3 ms  (upstream timed "
       "out)"},
      {"no response, failed",
       [](InspectorSession& s) {
         s.response.reset();
         s.phase = SessionPhase::failed;
       },
       start + "GET  http://192.0.2.7/a?b=c  failed  up 0 B down 0 B"},
      {"no response yet", [](InspectorSession& s) { s.response.reset(); },
       start + "GET  http://192.0.2.7/a?b=c  -  up 0 B down 0 B"},
      {"raw TCP",
       [](InspectorSession& s) {
         s.request.reset();
         s.response.reset();
         s.proto = SessionProtocol::tcp;
         s.phase = SessionPhase::open;
       },
       start + "TCP  192.0.2.7:80  open  up 0 B down 0 B"},
      {"denied",
       [](InspectorSession& s) {
         s.disposition = SessionDisposition::denied();
         s.remote.hostname = "ads.test";
       },
       start + "-  ads.test  deny  up 0 B down 0 B"},
      {"sealed, banking",
       [](InspectorSession& s) {
         s.request.reset();
         s.response.reset();
         s.remote.port = 443;
         s.serverName = "bank.test";
         s.disposition = SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::banking));
       },
       start + "TLS  bank.test:443  sealed (excluded: Banks and payments)  up 0 B down 0 B"},
      {"truncated body",
       [](InspectorSession& s) {
         s.response->body = CapturedBody{10, std::nullopt, {'a', 'b'}};
       },
       start + "GET  http://192.0.2.7/a?b=c  404  up 0 B down 0 B  body truncated"},
      {"outside bytes escaped",
       [](InspectorSession& s) {
         s.request->path = "/x\x1b]0;owned\x07";
         s.failure = "bad\nline";
       },
       start + "GET  http://192.0.2.7/x\\x1b]0;owned\\x07  404  up 0 B down 0 B  (bad\\x0aline)"},
  };
  for (const Case& c : cases) {
    InspectorSession s = plain();
    c.change(s);
    EXPECT_EQ(watchLine(s), c.line) << c.name;
  }
}

TEST(InspectorText, HeaderLinesShowTheHeadsHeadersAndBodySizesEscaped) {
  InspectorSession s = plain();
  s.request->method = "POST";
  s.request->headers = {{"Host", "shop.test"}, {"X-Evil", "a\r\nSet-Cookie: x\x1b[31m"}};
  s.request->body = CapturedBody{2048, "text/plain", {}};
  s.response->headers = {{"Content-Length", "0"}};
  EXPECT_EQ(headerLines(s), (std::vector<std::string>{
                                "    > POST /a?b=c HTTP/1.1",
                                "    > Host: shop.test",
                                "    > X-Evil: a\\x0d\\x0aSet-Cookie: x\\x1b[31m",
                                "    > body 2.0 KB",
                                "    < 404 Not Found",
                                "    < Content-Length: 0",
                            }));
  s.request.reset();
  s.response.reset();
  EXPECT_TRUE(headerLines(s).empty());
}

TEST(InspectorText, TheCALineReadsWhatTheFilterAnswered) {
  EXPECT_EQ(
      caLine(json::Value({{"state", "ready"}, {"commonName", "Corvane Inspector CA, box"}, {"certificate", "MIIB"}})),
      "ca: ready, Corvane Inspector CA, box, certificate present");
  EXPECT_EQ(caLine(json::Value({{"state", "missing"}})), "ca: missing, -, certificate absent");
  EXPECT_EQ(caLine(json::Value({{"state", 3}, {"commonName", "x\x1b[2J"}})), "ca: ?, x\\x1b[2J, certificate absent");
  EXPECT_EQ(caLine(json::Value()), "ca: no answer");
  EXPECT_EQ(caLine(json::Value::array()), "ca: no answer");
}

TEST(InspectorText, ThePEMHasLinesOf64AndReadsBackAsTheCertificate) {
  std::vector<std::uint8_t> der(200);
  for (std::size_t i = 0; i < der.size(); ++i) der[i] = static_cast<std::uint8_t>(i * 7);
  const std::string pem = pemCertificate(der);
  EXPECT_TRUE(pem.starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_TRUE(pem.ends_with("\n-----END CERTIFICATE-----\n"));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < pem.size();) {
    const std::size_t end = pem.find('\n', at);
    lines.push_back(pem.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 2u + 5u);  // 200 bytes are 268 Base64 characters
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(lines[i].size(), 64u);
  EXPECT_EQ(lines[5].size(), 12u);
  EXPECT_TRUE(lines[5].ends_with("=") && !lines[5].ends_with("=="));  // 200 = 3 * 66 + 2

  // The encoding is standard: OpenSSL's PEM reader gets the same bytes back.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  ASSERT_EQ(PEM_read_bio(bio, &name, &header, &data, &length), 1);
  EXPECT_STREQ(name, "CERTIFICATE");
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + length), der);
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  BIO_free(bio);
}

TEST(InspectorText, ARuleLineShowsItsNumberStateActionTargetAndTitle) {
  InspectorRule rule;
  rule.title = "Block ads";
  rule.match.host = "ads.test";
  rule.match.path = "/v1";
  rule.action = InspectorRuleAction::block(403);
  EXPECT_EQ(ruleListLine(rule, 1), "1. [on ] Block: ads.test/v1  \"Block ads\"");
  rule.enabled = false;
  rule.match.method = "POST";
  rule.match.host = "  * ";
  rule.action = InspectorRuleAction::slow(SlowProfile{100, 0});
  EXPECT_EQ(ruleListLine(rule, 12), "12. [off] Slow: POST any host/v1  \"Block ads\"");
  rule.match.method = "";
  rule.match.host = "";
  rule.title = "t\x1b[2J";
  rule.action = InspectorRuleAction::breakpoint({true, false});
  EXPECT_EQ(ruleListLine(rule, 3), "3. [off] Breakpoint: any host/v1  \"t\\x1b[2J\"");
  EXPECT_EQ(actionDisplayName(InspectorRuleAction::mapLocal({})), "Map local");
  EXPECT_EQ(actionDisplayName(InspectorRuleAction::mapRemote({})), "Map remote");
  EXPECT_EQ(actionDisplayName(InspectorRuleAction::rewrite({})), "Rewrite");
}

}  // namespace
}  // namespace corvane
