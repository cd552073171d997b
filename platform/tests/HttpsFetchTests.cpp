// The one https fetch against real servers on loopback with a test authority of their own: what
// is trusted, where redirects may lead, the byte limit while the body streams, a body cut short,
// and a body streamed into a file with its digest taken on the way.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <fstream>
#include <sstream>

#include "TempFolder.hpp"
#include "TestAuthority.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/linux/HttpsFetch.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

using testing::LoopbackHttpServer;
using testing::TestAuthority;
using Failure = HttpsResponse::Failure;

class HttpsFetchTest : public ::testing::Test {
 protected:
  HttpsFetchTest() : authority(folder.path() / "ca"), other(folder.path() / "other") {
    secure = std::make_unique<LoopbackHttpServer>(authority.leaf.string(), authority.key.string());
  }
  HttpsRequest request(const std::string& path, std::uint64_t limit = 1 << 20) const {
    HttpsRequest made;
    made.url = secure->url(path);
    made.maximumBytes = limit;
    made.certificateAuthorities = authority.ca;
    made.timeout = std::chrono::seconds(10);
    return made;
  }

  corvane::testing::TempFolder folder;
  TestAuthority authority;
  TestAuthority other;
  std::unique_ptr<LoopbackHttpServer> secure;
  LoopbackHttpServer plain;
};

TEST_F(HttpsFetchTest, AnswersByWhatTheServerProvesSendsAndWhereItRedirects) {
  const std::string body = "{\"items\": []}";
  secure->set("/feed", {body});
  secure->set("/big", {std::string(4096, 'x')});
  secure->set("/short", {"half", 200, 100});
  secure->set("/missing", {"", 404});
  secure->set("/to-https", {"", 302, 0, "Location: " + secure->url("/feed") + "\r\n"});
  secure->set("/to-http", {"", 302, 0, "Location: " + plain.url("/feed") + "\r\n"});
  plain.set("/feed", {body});

  struct Case {
    const char* name;
    HttpsRequest request;
    Failure failure;
    long status;
    std::string body;
  };
  HttpsRequest untrusted = request("/feed");
  untrusted.certificateAuthorities = other.ca;
  HttpsRequest plainRequest = request("/feed");
  plainRequest.url = plain.url("/feed");
  HttpsRequest plainAllowed = plainRequest;
  plainAllowed.allowPlainHttp = true;
  HttpsRequest redirectDown = request("/to-http");
  redirectDown.allowPlainHttp = true;  // even then, a redirect goes to https alone
  const Case cases[] = {
      {"verified against the given authority", request("/feed"), Failure::none, 200, body},
      {"another authority", untrusted, Failure::untrusted, 0, ""},
      {"plain http", plainRequest, Failure::insecure, 0, ""},
      {"plain http where allowed", plainAllowed, Failure::none, 200, body},
      {"a redirect to https", request("/to-https"), Failure::none, 200, body},
      {"a redirect to http", redirectDown, Failure::insecure, 302, ""},
      {"over the byte limit", request("/big", 1000), Failure::tooLarge, 200, ""},
      {"at the byte limit", request("/big", 4096), Failure::none, 200, std::string(4096, 'x')},
      {"cut short", request("/short"), Failure::cutShort, 200, "half"},
      {"not found", request("/missing"), Failure::none, 404, ""},
  };
  for (const Case& c : cases) {
    const HttpsResponse response = httpsFetch(c.request);
    EXPECT_EQ(response.failure, c.failure) << c.name << ": " << response.reason;
    EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_EQ(response.ok(), c.failure == Failure::none && c.status == 200) << c.name;
    if (c.failure == Failure::none || c.failure == Failure::cutShort) {
      EXPECT_EQ(response.body, c.body) << c.name;
      EXPECT_EQ(response.sha256, sha256Hex(Sha256::of(std::string_view(c.body)))) << c.name;
    }
    if (c.failure != Failure::none) {
      EXPECT_FALSE(response.reason.empty()) << c.name;
    }
  }
}

TEST_F(HttpsFetchTest, StreamsIntoAFileWithItsDigestAndStopsWhenTheProgressSaysSo) {
  std::string body;
  for (int i = 0; i < 300'000; ++i) body.push_back(static_cast<char>('a' + i % 26));
  secure->set("/package.deb", {body});
  const std::filesystem::path file = folder.path() / "package.deb";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  HttpsRequest streamed = request("/package.deb", body.size());
  streamed.outputFile = fd;
  streamed.timeout = std::chrono::seconds(0);  // a download: the stall limit alone
  std::uint64_t lastSeen = 0;
  int calls = 0;
  streamed.progress = [&](std::uint64_t received) {
    EXPECT_GT(received, lastSeen);
    lastSeen = received;
    ++calls;
    return true;
  };
  const HttpsResponse response = httpsFetch(streamed);
  ::close(fd);
  ASSERT_TRUE(response.ok()) << response.reason;
  EXPECT_TRUE(response.body.empty()) << "the body went to the file, not to memory";
  EXPECT_EQ(response.received, body.size());
  EXPECT_EQ(lastSeen, body.size());
  EXPECT_GE(calls, 2);
  EXPECT_EQ(response.sha256, sha256Hex(Sha256::of(std::string_view(body))));
  std::ostringstream written;
  written << std::ifstream(file, std::ios::binary).rdbuf();
  EXPECT_EQ(written.str(), body);

  HttpsRequest stopped = request("/package.deb", body.size());
  stopped.progress = [](std::uint64_t) { return false; };
  const HttpsResponse cancelled = httpsFetch(stopped);
  EXPECT_EQ(cancelled.failure, Failure::cancelled);
  EXPECT_LT(cancelled.received, body.size());
}

TEST_F(HttpsFetchTest, TheStopFlagEndsARequestThatWaitsOnASilentServer) {
  // A server that takes the connection but never says a word: the handshake waits.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  HttpsRequest waiting = request("/feed");
  waiting.url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/feed";
  waiting.timeout = std::chrono::seconds(60);
  std::atomic<bool> stop{false};
  waiting.stop = &stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto started = std::chrono::steady_clock::now();
  const HttpsResponse response = httpsFetch(waiting);
  stopper.join();
  ::close(silent);
  EXPECT_EQ(response.failure, Failure::cancelled) << response.reason;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "not its time limit";
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST_F(HttpsFetchTest, SendsItsHeadersKeepsTheAnswersAndGetsARealNotModified) {
  const std::string body = "{\"updated\": \"2026-12-01\"}";
  secure->set("/list", {body, 200, 0, "Last-Modified: Tue, 01 Dec 2026 08:00:00 GMT\r\n", "\"v1\""});
  secure->set("/moved", {"", 302, 0, "Location: " + secure->url("/list") + "\r\nX-Hop: first\r\n"});

  const HttpsResponse first = httpsFetch(request("/list"));
  ASSERT_TRUE(first.ok()) << first.reason;
  EXPECT_EQ(first.header("etag"), "\"v1\"");
  EXPECT_EQ(first.header("LAST-MODIFIED"), "Tue, 01 Dec 2026 08:00:00 GMT");
  EXPECT_EQ(first.header("X-Absent"), std::nullopt);

  HttpsRequest conditional = request("/list");
  conditional.headers = {{"If-None-Match", "\"v1\""}, {"If-Modified-Since", "Tue, 01 Dec 2026 08:00:00 GMT"}};
  const HttpsResponse again = httpsFetch(conditional);
  EXPECT_EQ(again.failure, Failure::none) << again.reason;
  EXPECT_EQ(again.status, 304);
  EXPECT_FALSE(again.ok());
  EXPECT_TRUE(again.body.empty());
  const std::string sent = secure->lastRequest("/list");
  EXPECT_NE(sent.find("\r\nIf-None-Match: \"v1\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("\r\nIf-Modified-Since: Tue, 01 Dec 2026 08:00:00 GMT"), std::string::npos) << sent;

  // Another tag is answered in full.
  conditional.headers = {{"If-None-Match", "\"v0\""}};
  EXPECT_EQ(httpsFetch(conditional).body, body);

  // After a redirect, the headers are the final answer's alone.
  const HttpsResponse moved = httpsFetch(request("/moved"));
  ASSERT_TRUE(moved.ok()) << moved.reason;
  EXPECT_EQ(moved.header("X-Hop"), std::nullopt);
  EXPECT_EQ(moved.header("ETag"), "\"v1\"");
}

TEST_F(HttpsFetchTest, AHeaderThatWouldAddLinesOfItsOwnIsRefusedBeforeAnythingIsSent) {
  secure->set("/list", {"x"});
  struct Case {
    const char* what;
    std::pair<std::string, std::string> header;
  };
  const Case cases[] = {
      {"a line break in the value", {"If-None-Match", "\"v1\"\r\nX-Injected: 1"}},
      {"a bare line feed", {"If-None-Match", "a\nb"}},
      {"a NUL", {"If-None-Match", std::string("a\0b", 3)}},
      {"a blank in the name", {"If None Match", "v"}},
      {"a colon in the name", {"X-A: b", "v"}},
      {"an empty name", {"", "v"}},
  };
  for (const Case& c : cases) {
    HttpsRequest bad = request("/list");
    bad.headers = {c.header};
    const HttpsResponse response = httpsFetch(bad);
    EXPECT_EQ(response.failure, Failure::start) << c.what;
    EXPECT_EQ(response.status, 0) << c.what;
  }
  EXPECT_EQ(secure->requests("/list"), 0);
}

}  // namespace
}  // namespace corvane
