// The Inspector's short texts and classes: header lookup, program names, durations, clock times,
// the status chip, the type and path columns, content kinds, body presentation, the raw view, and
// the curl command, which is also run by a real shell against a stand-in curl to prove that
// captured bytes reach it as the arguments they were and never as shell syntax.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

namespace F = InspectorFormat;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

InspectorSession exchange() {
  InspectorSession s;
  s.app.path = "/usr/bin/curl";
  s.remote = {"192.0.2.7", 443, std::nullopt};
  s.serverName = "api.example.org";
  s.scheme = "https";
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{"GET", "/v1/items?q=1", "HTTP/1.1", {}, {}};
  s.response = HTTPResponseRecord{200, "OK", {}, {}};
  return s;
}

TEST(InspectorFormatHeaders, FirstMatchIgnoringCaseElseNothing) {
  const std::vector<HTTPHeader> headers{{"content-type", "a"}, {"Content-Type", "b"}};
  EXPECT_EQ(F::headerValue("Content-Type", headers), "a");
  EXPECT_EQ(F::headerValue("CONTENT-TYPE", headers), "a");
  EXPECT_EQ(F::headerValue("Accept", headers), std::nullopt);
  EXPECT_EQ(F::headerValue("Accept", {}), std::nullopt);
}

TEST(InspectorFormatNames, ProgramNameDurationAndClock) {
  EXPECT_EQ(F::appName({std::nullopt, std::nullopt, "/usr/bin/curl", std::nullopt}), "curl");
  EXPECT_EQ(F::appName({std::nullopt, std::nullopt, "/usr/lib/firefox/firefox", std::nullopt}), "firefox");
  EXPECT_EQ(F::appName({"org.mozilla.firefox", std::nullopt, "", std::nullopt}), "org.mozilla.firefox");
  EXPECT_EQ(F::appName({"org.mozilla.firefox", std::nullopt, "/opt/x/", std::nullopt}), "org.mozilla.firefox");
  EXPECT_EQ(F::appName({}), "unknown");

  const std::pair<std::optional<double>, const char*> durations[] = {
      {std::nullopt, ""}, {0.25, "250 ms"}, {0.9999, "1000 ms"}, {0.0005, "1 ms"}, {1.0, "1.00 s"}, {61.5, "61.50 s"}};
  for (const auto& [seconds, text] : durations) EXPECT_EQ(F::duration(seconds), text) << seconds.value_or(-1);

  testing::EnvironmentGuard zone("TZ", "UTC");
  const Date base = Date::fromUnix(1766930587.0);  // 14:03:07 UTC
  EXPECT_EQ(F::clockTime(base + 2.0425), "14:03:09.042");
  EXPECT_EQ(F::clockTime(base + 0.9996), "14:03:07.999");
  EXPECT_EQ(F::clockTime(base), "14:03:07.000");
}

TEST(InspectorFormatStatus, TextAndToneByDispositionPhaseAndStatus) {
  InspectorSession raw = exchange();
  raw.proto = SessionProtocol::tcp;
  raw.request.reset();
  raw.response.reset();
  raw.phase = SessionPhase::connecting;
  EXPECT_EQ(F::statusText(raw), "...");
  raw.phase = SessionPhase::complete;
  EXPECT_EQ(F::statusText(raw), "-");
  EXPECT_EQ(F::statusText(exchange()), "200");

  const std::pair<std::int64_t, Tone> statuses[] = {
      {101, Tone::Success}, {100, Tone::Secondary}, {199, Tone::Secondary}, {200, Tone::Success}, {304, Tone::Success},
      {399, Tone::Success}, {400, Tone::Red},       {404, Tone::Red},       {500, Tone::Red}};
  for (const auto& [status, tone] : statuses) {
    InspectorSession s = exchange();
    s.response->status = status;
    EXPECT_EQ(F::statusTone(s), tone) << status;
  }
  InspectorSession failed = exchange();
  failed.phase = SessionPhase::failed;
  EXPECT_EQ(F::statusTone(failed), Tone::Red);
  InspectorSession denied = exchange();
  denied.disposition = SessionDisposition::denied();
  EXPECT_EQ(F::statusTone(denied), Tone::Red);
  InspectorSession sealed = exchange();
  sealed.disposition = SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::pinned));
  EXPECT_EQ(F::statusTone(sealed), Tone::Accent);
  InspectorSession waiting = exchange();
  waiting.response.reset();
  EXPECT_EQ(F::statusTone(waiting), Tone::Secondary);
}

TEST(InspectorFormatColumns, KindAndPathOfEachSessionShape) {
  struct Case {
    const char* name;
    std::function<void(InspectorSession&)> change;
    std::string kind;
    std::string path;
  };
  const auto rawOn = [](std::uint16_t port, std::optional<RawProtocol> detected) {
    return [=](InspectorSession& s) {
      s.proto = SessionProtocol::tcp;
      s.request.reset();
      s.response.reset();
      s.remote.port = port;
      s.raw = RawCapture{};
      s.raw->detected = detected;
    };
  };
  const auto typed = [](std::optional<std::string> header, std::optional<std::string> recorded, std::int64_t size) {
    return [=](InspectorSession& s) {
      if (header) s.response->headers.push_back({"content-type", *header});
      s.response->body.contentType = recorded;
      s.response->body.size = size;
    };
  };
  const std::vector<Case> cases{
      {"raw 6379 undetected", rawOn(6379, std::nullopt), "redis", ":6379"},
      {"raw 8080 undetected", rawOn(8080, std::nullopt), "unknown", ":8080"},
      {"raw detected wins over port", rawOn(6379, RawProtocol::postgres), "postgres", ":6379"},
      {"sealed with a response",
       [](InspectorSession& s) {
         s.disposition = SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::banking));
       },
       "tls", "sealed (excluded: Banks and payments)"},
      {"denied", [](InspectorSession& s) { s.disposition = SessionDisposition::denied(); }, "",
       "denied by a Corvane rule"},
      {"websocket", [](InspectorSession& s) { s.proto = SessionProtocol::webSocket; }, "ws", "/v1/items?q=1"},
      {"event stream", [](InspectorSession& s) { s.proto = SessionProtocol::serverSentEvents; }, "stream",
       "/v1/items?q=1"},
      {"no response", [](InspectorSession& s) { s.response.reset(); }, "", "/v1/items?q=1"},
      {"header type first", typed("application/javascript", "text/css", 5), "js", "/v1/items?q=1"},
      {"recorded type", typed(std::nullopt, "application/json", 5), "json", "/v1/items?q=1"},
      {"no type, a body", typed(std::nullopt, std::nullopt, 10), "other", "/v1/items?q=1"},
      {"no type, no body", typed(std::nullopt, std::nullopt, 0), "", "/v1/items?q=1"},
      {"inspected without a request",
       [](InspectorSession& s) {
         s.request.reset();
         s.response.reset();
         s.proto = SessionProtocol::tcp;
       },
       "", ":443"},
  };
  for (const Case& c : cases) {
    InspectorSession s = exchange();
    c.change(s);
    EXPECT_EQ(F::kind(s), c.kind) << c.name;
    EXPECT_EQ(F::pathText(s), c.path) << c.name;
  }
}

TEST(InspectorFormatContent, KindsByTheFirstPieceOfTheType) {
  using K = F::ContentKind;
  const std::pair<std::optional<std::string_view>, std::optional<K>> cases[] = {
      {"Application/JSON; charset=utf-8", K::json},
      {"application/problem+json", K::json},
      {"application/x-ndjson", K::json},
      {" text/json ", K::json},
      {"text/html", K::html},
      {"application/xhtml+xml", K::html},
      {"text/javascript", K::javascript},
      {"application/ecmascript", K::javascript},
      {"text/css", K::css},
      {"image/svg+xml", K::image},
      {"application/atom+xml", K::text},
      {"text/plain", K::text},
      {"application/x-www-form-urlencoded", K::text},
      {";text/plain", K::text},
      {"application/octet-stream", K::other},
      {"", std::nullopt},
      {";", std::nullopt},
      {" \t; charset=utf-8", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [type, kind] : cases) EXPECT_EQ(F::contentKind(type), kind) << type.value_or("(none)");
}

TEST(InspectorFormatBodies, PresentationByBytesAndLabel) {
  using C = F::BodyPresentation::Case;
  const CapturedBody json{9, std::nullopt, bytes(R"({"a":[1]})")};
  const F::BodyPresentation asJson = F::bodyPresentation(json, "text/plain");
  EXPECT_EQ(asJson.kind, C::json);
  EXPECT_EQ(asJson.text, F::prettyBody(json.data));
  EXPECT_EQ(F::bodyPresentation(json, std::nullopt).kind, C::json);
  const F::BodyPresentation asHtml = F::bodyPresentation(json, "text/html");
  EXPECT_EQ(asHtml.kind, C::text);
  EXPECT_EQ(asHtml.text, R"({"a":[1]})");
  const CapturedBody png{8, std::nullopt, {0x89, 'P', 'N', 'G', 0, 0, 0, 0}};
  const F::BodyPresentation picture = F::bodyPresentation(png, "image/png");
  EXPECT_EQ(picture.kind, C::image);
  EXPECT_EQ(picture.bytes, png.data);
  const F::BodyPresentation zero =
      F::bodyPresentation({500, std::nullopt, bytes(std::string("ab\0c", 4))}, "text/plain");
  EXPECT_EQ(zero.kind, C::binary);
  EXPECT_EQ(zero.size, 500);
  EXPECT_EQ(F::bodyPresentation({3, std::nullopt, {0xFF, 0xFE, 0x41}}, std::nullopt).kind, C::binary);
  const F::BodyPresentation missing = F::bodyPresentation({120, std::nullopt, {}}, "application/json");
  EXPECT_EQ(missing.kind, C::notCaptured);
  EXPECT_EQ(missing.size, 120);
  EXPECT_EQ(F::bodyPresentation({}, "application/json").kind, C::empty);
}

TEST(InspectorFormatRaw, BodyTextsAndMessages) {
  EXPECT_EQ(F::rawBodyText({}), "");
  EXPECT_EQ(F::rawBodyText({2048, std::nullopt, {}}), "(2048 bytes, not loaded)");
  EXPECT_EQ(F::rawBodyText({4, std::nullopt, {'a', 0, 'b', 'c'}}), "(binary, 4 bytes)");
  EXPECT_EQ(F::rawBodyText({10, std::nullopt, bytes("abcd")}), "abcd\n(truncated, 10 bytes in total)");
  EXPECT_EQ(F::rawBodyText({4, std::nullopt, bytes("abcd")}), "abcd");
  EXPECT_EQ(F::rawBodyText({2, std::nullopt, bytes("abcd")}), "abcd");

  EXPECT_EQ(F::rawRequestText({"GET", "/", "HTTP/1.1", {}, {}}), "GET / HTTP/1.1\n\n");
  EXPECT_EQ(F::rawRequestText({"POST", "/f", "HTTP/1.1", {{"Host", "a.test"}, {"X", "1"}}, {2, {}, bytes("hi")}}),
            "POST /f HTTP/1.1\nHost: a.test\nX: 1\n\nhi");
  EXPECT_EQ(F::rawResponseText({204, "", {{"Server", "s"}}, {}}, "HTTP/1.0"), "HTTP/1.0 204 \nServer: s\n\n");
}

TEST(InspectorFormatCurl, ArgumentsInTheirOrder) {
  struct Case {
    const char* name;
    std::function<void(InspectorSession&)> change;
    std::optional<std::string> command;
  };
  const std::vector<Case> cases{
      {"plain GET", [](InspectorSession&) {}, "curl 'https://api.example.org/v1/items?q=1'"},
      {"no request", [](InspectorSession& s) { s.request.reset(); }, std::nullopt},
      {"POST with JSON and Accept-Encoding",
       [](InspectorSession& s) {
         s.request->method = "POST";
         s.request->headers = {{"Content-Type", "application/json"}, {"Content-Length", "7"},
                               {"accept-encoding", "gzip, br"},      {"Connection", "keep-alive"},
                               {"Transfer-Encoding", "chunked"},     {"Authorization", "Bearer t0k"}};
         s.request->body = {7, std::nullopt, bytes(R"({"a":1})")};
       },
       "curl -X 'POST' 'https://api.example.org/v1/items?q=1' -H 'Content-Type: application/json' -H "
       "'Authorization: Bearer t0k' --data-binary '{\"a\":1}' --compressed"},
      {"HEAD", [](InspectorSession& s) { s.request->method = "head"; },
       "curl --head 'https://api.example.org/v1/items?q=1'"},
      {"method case kept", [](InspectorSession& s) { s.request->method = "Patch"; },
       "curl -X 'Patch' 'https://api.example.org/v1/items?q=1'"},
      {"quote in a value",
       [](InspectorSession& s) {
         s.request->headers = {{"X-Note", "it's"}};
       },
       "curl 'https://api.example.org/v1/items?q=1' -H 'X-Note: it'\\''s'"},
      {"Host equal to the URL's host",
       [](InspectorSession& s) {
         s.request->headers = {{"host", "api.example.org"}};
       },
       "curl 'https://api.example.org/v1/items?q=1'"},
      {"Host of a request sent to an address",
       [](InspectorSession& s) {
         s.serverName.reset();
         s.scheme = "http";
         s.remote.port = 8080;
         s.request->headers = {{"HOST", "shop.test"}, {"Host", "other.test"}};
       },
       "curl 'http://192.0.2.7:8080/v1/items?q=1' -H 'Host: shop.test'"},
      {"binary body left out",
       [](InspectorSession& s) {
         s.request->method = "PUT";
         s.request->body = {3, std::nullopt, {0xFF, 0x00, 0x01}};
       },
       "curl -X 'PUT' 'https://api.example.org/v1/items?q=1'"},
      {"cut body sends what is at hand",
       [](InspectorSession& s) {
         s.request->method = "POST";
         s.request->body = {100, std::nullopt, bytes("abc")};
       },
       "curl -X 'POST' 'https://api.example.org/v1/items?q=1' --data-binary 'abc'"},
      {"absolute target", [](InspectorSession& s) { s.request->path = "http://proxy.test/x"; },
       "curl 'http://proxy.test/x'"},
      {"ranges in the URL switched off", [](InspectorSession& s) { s.request->path = "/a/{b,c}/[1-9]"; },
       "curl --globoff 'https://api.example.org/a/{b,c}/[1-9]'"},
      {"body naming a file sent literally",
       [](InspectorSession& s) {
         s.request->method = "POST";
         s.request->body = {11, std::nullopt, bytes("@/etc/shadow")};
       },
       "curl -X 'POST' 'https://api.example.org/v1/items?q=1' --data-raw '@/etc/shadow'"},
      {"headers curl would misread left out",
       [](InspectorSession& s) {
         s.request->headers = {
             {"@/etc/passwd", "x"}, {"X-A", "a\r\nX-Injected: 1"}, {"X-B", "\x1b]0;t\x07"}, {"X-Ok", "fine\tvalue"}};
       },
       "curl 'https://api.example.org/v1/items?q=1' -H 'X-Ok: fine\tvalue'"},
  };
  for (const Case& c : cases) {
    InspectorSession s = exchange();
    c.change(s);
    EXPECT_EQ(F::curlCommand(s), c.command) << c.name;
  }
  const auto skipped = F::curlSkippedHeaders();
  EXPECT_EQ(
      std::vector<std::string_view>(skipped.begin(), skipped.end()),
      (std::vector<std::string_view>{"content-length", "host", "connection", "accept-encoding", "transfer-encoding"}));
}

// The words /bin/sh hands to curl when it runs `command`, read back from a stand-in curl that
// writes each argument followed by a zero byte.
std::vector<std::string> wordsTheShellPasses(const std::string& command) {
  corvane::testing::TempFolder folder;
  const std::filesystem::path stand = folder / "curl";
  const std::filesystem::path out = folder / "argv";
  {
    std::ofstream script(stand);
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << out.string() << "'\n";
  }
  std::filesystem::permissions(stand, std::filesystem::perms::owner_all);
  const std::string line = "PATH='" + folder.path().string() + "' && cd '" + folder.path().string() + "' && " + command;
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::ifstream in(out, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> words;
  std::string word;
  for (const char c : all.str()) {
    if (c == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // Nothing the captured texts held may have run or made a file beside the stand-in.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << command;
  return words;
}

TEST(InspectorFormatCurl, HostileCapturedTextsReachCurlAsTheArgumentsTheyWere) {
  const std::string hostile = "x'; touch pwned; echo '$(touch pwned2) `touch pwned3` \\ \"q\" ${HOME} * ; | & > out";
  InspectorSession s = exchange();
  s.request->method = "PO'ST";
  s.request->path = "/p?q=" + hostile;
  s.request->headers = {{"X-Evil", hostile}, {"Host", "h'$(touch pwned4)"}};
  s.request->body = {0, std::nullopt, bytes(hostile + "\nsecond line'")};
  const std::optional<std::string> command = F::curlCommand(s);
  ASSERT_TRUE(command);
  const std::vector<std::string> expected{"-X",
                                          "PO'ST",
                                          "--globoff",
                                          "https://api.example.org/p?q=" + hostile,
                                          "-H",
                                          "X-Evil: " + hostile,
                                          "-H",
                                          "Host: h'$(touch pwned4)",
                                          "--data-binary",
                                          hostile + "\nsecond line'"};
  EXPECT_EQ(wordsTheShellPasses(*command), expected);
}

}  // namespace
}  // namespace corvane
