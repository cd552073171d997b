#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <future>

#include "RecordingHttpServer.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"

namespace corvane {
namespace {

using testing::RecordingHttpServer;
using Kind = ComposerTransportError::Kind;

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

PreparedRequest get(std::string url) {
  PreparedRequest r;
  r.method = "GET";
  r.url = std::move(url);
  return r;
}

struct Fixture {
  testing::TempFolder home;
  CurlComposerTransport transport{{home.path() / "composer" / "cookies.txt", std::nullopt}};
  const ComposerTransport::EventCallback ignore = [](const StreamEvent&) {};

  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest& request,
                                                               ComposerOptions options = {},
                                                               ComposerCancel* cancel = nullptr) {
    return transport.send(request, options, ignore, cancel);
  }
};

TEST(CurlComposerTransport, SendsExactlyThePreparedHeadersWithOnlyHostAndLengthAdded) {
  RecordingHttpServer server;
  Fixture f;
  struct Case {
    const char* method;
    std::optional<std::string> body;
    std::vector<HTTPHeader> headers;
    std::vector<HTTPHeader> arrived;  // after Host
  };
  const std::string large(2 * 1024 * 1024, 'x');  // past the size at which libcurl would ask to continue
  const Case cases[] = {
      {"GET",
       std::nullopt,
       {{"X-One", "1"}, {"x-one", "2"}, {"Empty", ""}},
       {{"X-One", "1"}, {"x-one", "2"}, {"Empty", ""}}},
      {"POST", large, {{"Authorization", "Bearer t"}}, {{"Authorization", "Bearer t"}, {"Content-Length", "2097152"}}},
      {"PUT",
       std::string("{}"),
       {{"Content-Type", "application/json"}, {"Accept", "text/plain"}},
       {{"Content-Type", "application/json"}, {"Accept", "text/plain"}, {"Content-Length", "2"}}},
      {"DELETE", std::nullopt, {}, {}},
      {"PATCH", std::string(""), {}, {{"Content-Length", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    PreparedRequest request = get(server.base() + "/exact");
    request.method = c.method;
    request.headers = c.headers;
    if (c.body) request.body = std::vector<std::uint8_t>(c.body->begin(), c.body->end());
    const auto response = f.send(request);
    ASSERT_TRUE(response.has_value()) << response.error().description;
    EXPECT_EQ(response->status, 200);
    const RecordingHttpServer::Request arrived = server.requests().back();
    EXPECT_EQ(arrived.method, c.method);
    ASSERT_FALSE(arrived.headers.empty());
    EXPECT_TRUE(arrived.headers.front().isNamed("Host"));
    EXPECT_EQ(std::vector<HTTPHeader>(arrived.headers.begin() + 1, arrived.headers.end()), c.arrived);
    EXPECT_EQ(arrived.body, c.body.value_or(""));
  }
}

TEST(CurlComposerTransport, FollowsARedirectOnlyWhenAsked) {
  RecordingHttpServer server([](int client, const RecordingHttpServer::Request& request) {
    if (request.target == "/redirect") {
      RecordingHttpServer::write(client, "HTTP/1.1 302 Found\r\nLocation: /landed\r\nContent-Length: 5\r\n\r\nmoved");
    } else if (request.target == "/elsewhere") {
      RecordingHttpServer::write(
          client, "HTTP/1.1 307 Temporary Redirect\r\nLocation: ftp://[::1]/file\r\nContent-Length: 0\r\n\r\n");
    } else {
      RecordingHttpServer::write(client, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nlanded");
    }
    return true;
  });
  Fixture f;
  PreparedRequest post = get(server.base() + "/redirect");
  post.method = "POST";
  post.body = std::vector<std::uint8_t>{'a', '=', '1'};
  post.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};

  const auto kept = f.send(post, {.followRedirects = false});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->status, 302);
  EXPECT_EQ(kept->reason, "Found");
  EXPECT_EQ(kept->header("location"), "/landed");
  EXPECT_EQ(text(kept->body), "moved");
  EXPECT_EQ(kept->finalURL, server.base() + "/redirect");
  EXPECT_EQ(server.requests().size(), 1u);

  const auto followed = f.send(post, {.followRedirects = true});
  ASSERT_TRUE(followed.has_value());
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(text(followed->body), "landed");
  EXPECT_EQ(followed->size, 6u);
  EXPECT_EQ(followed->finalURL, server.base() + "/landed");
  // The second hop went over the first one's connection, so only its own phases are timed.
  EXPECT_TRUE(followed->timing.reusedConnection);
  EXPECT_FALSE(followed->timing.dns.has_value());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].body, "");
  EXPECT_EQ(requests[2].header("Content-Type"), "<none>");

  const auto refused = f.send(get(server.base() + "/elsewhere"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, Kind::badResponse);
}

TEST(CurlComposerTransport, StopsFollowingAfterTwentyRedirects) {
  RecordingHttpServer server([](int client, const RecordingHttpServer::Request& request) {
    const int hop = std::atoi(request.target.c_str() + 1);
    RecordingHttpServer::write(
        client, "HTTP/1.1 302 Found\r\nLocation: /" + std::to_string(hop + 1) + "\r\nContent-Length: 0\r\n\r\n");
    return true;
  });
  Fixture f;
  const auto response = f.send(get(server.base() + "/0"));
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(server.requests().size(), 21u);
  EXPECT_EQ(server.requests().back().target, "/20");
}

TEST(CurlComposerTransport, KeepsTwentyMebibytesOfALargerBodyAndCountsItAll) {
  const std::size_t total = 25 * 1024 * 1024;
  RecordingHttpServer server([&](int client, const RecordingHttpServer::Request&) {
    RecordingHttpServer::write(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n");
    const std::string chunk(1024 * 1024, 'b');
    for (std::size_t i = 0; i < 25; ++i) RecordingHttpServer::write(client, chunk);
    return true;
  });
  Fixture f;
  const auto response = f.send(get(server.base() + "/large"));
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->body.size(), 20'971'520u);
  EXPECT_EQ(response->size, 26'214'400u);
  EXPECT_FALSE(response->isStream);
  EXPECT_TRUE(response->events.empty());
}

TEST(CurlComposerTransport, ReportsEachEventBeforeTheStreamEnds) {
  std::promise<void> firstSeen;
  std::shared_future<void> seen = firstSeen.get_future().share();
  RecordingHttpServer server([&](int client, const RecordingHttpServer::Request&) {
    RecordingHttpServer::write(client,
                               "HTTP/1.1 200 OK\r\nContent-Type: Text/Event-Stream; charset=utf-8\r\n"
                               "Connection: close\r\n\r\nid: 7\r\nevent: greet\r\ndata: one\r\n\r\n");
    // The second event only goes once the client has told of the first, or never.
    const bool told = seen.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    RecordingHttpServer::write(client, told ? "data: two\r\n\r\ndata: tail" : "data: late\n\n");
    return false;
  });
  Fixture f;
  std::vector<std::string> heard;
  const ComposerTransport::EventCallback onEvent = [&](const StreamEvent& event) {
    heard.push_back(event.data);
    if (heard.size() == 1) firstSeen.set_value();
  };
  const auto response = f.transport.send(get(server.base() + "/events"), {}, onEvent, nullptr);
  ASSERT_TRUE(response.has_value());
  EXPECT_TRUE(response->isStream);
  EXPECT_EQ(heard, (std::vector<std::string>{"one", "two", "tail"}));
  ASSERT_EQ(response->events.size(), 3u);
  EXPECT_EQ(response->events[0].event, "greet");
  EXPECT_EQ(response->events[1].event, std::nullopt);
  EXPECT_EQ(response->events[2].eventID, "7");
  EXPECT_EQ(text(response->body), "id: 7\r\nevent: greet\r\ndata: one\r\n\r\ndata: two\r\n\r\ndata: tail");
}

TEST(CurlComposerTransport, ACancelEndsAStreamThatWouldNeverEnd) {
  RecordingHttpServer server([](int client, const RecordingHttpServer::Request&) {
    RecordingHttpServer::write(client, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\ndata: first\n\n");
    pollfd gone{client, POLLRDHUP, 0};
    ::poll(&gone, 1, 20000);
    return false;
  });
  Fixture f;
  ComposerCancel cancel;
  std::thread canceller;
  const ComposerTransport::EventCallback onEvent = [&](const StreamEvent&) {
    canceller = std::thread([&] { cancel.cancel(); });
  };
  const auto response = f.transport.send(get(server.base() + "/forever"), {}, onEvent, &cancel);
  canceller.join();
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().kind, Kind::cancelled);

  ComposerCancel early;
  early.cancel();
  const auto never = f.send(get(server.base() + "/forever"), {}, &early);
  ASSERT_FALSE(never.has_value());
  EXPECT_EQ(never.error().kind, Kind::cancelled);
}

TEST(CurlComposerTransport, GivesUpOnASilentServerAfterTheTimeOutOfAtLeastOneSecond) {
  RecordingHttpServer server([](int client, const RecordingHttpServer::Request&) {
    pollfd gone{client, POLLRDHUP, 0};
    ::poll(&gone, 1, 20000);
    return false;
  });
  Fixture f;
  const auto response = f.send(get(server.base() + "/silent"), {.timeout = 0.2});
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().kind, Kind::timedOut);
  EXPECT_EQ(response.error().description, "The server sent nothing for 1 s");
  for (const double timeout : {0.0, 0.5, -3.0, std::nan("")})
    EXPECT_EQ(CurlComposerTransport::effectiveTimeout(timeout), 1.0);
  EXPECT_EQ(CurlComposerTransport::effectiveTimeout(2.5), 2.5);
}

TEST(CurlComposerTransport, SharesCookiesThroughItsOwnJarOnlyWhenAsked) {
  RecordingHttpServer server([](int client, const RecordingHttpServer::Request& request) {
    const std::string set = request.target == "/set" ? "Set-Cookie: session=abc; Path=/\r\n" : "";
    RecordingHttpServer::write(client, "HTTP/1.1 200 OK\r\n" + set + "Content-Length: 0\r\n\r\n");
    return true;
  });
  Fixture f;
  ASSERT_TRUE(f.send(get(server.base() + "/set"), {.shareCookies = false}).has_value());
  ASSERT_TRUE(f.send(get(server.base() + "/next"), {.shareCookies = true}).has_value());
  EXPECT_EQ(server.requests().back().header("Cookie"), "<none>");

  ASSERT_TRUE(f.send(get(server.base() + "/set"), {.shareCookies = true}).has_value());
  ASSERT_TRUE(f.send(get(server.base() + "/next"), {.shareCookies = true}).has_value());
  EXPECT_EQ(server.requests().back().header("Cookie"), "session=abc");
  ASSERT_TRUE(f.send(get(server.base() + "/next"), {.shareCookies = false}).has_value());
  EXPECT_EQ(server.requests().back().header("Cookie"), "<none>");

  struct stat jar {};
  ASSERT_EQ(::stat((f.home.path() / "composer" / "cookies.txt").c_str(), &jar), 0);
  EXPECT_EQ(jar.st_mode & 0777, 0600u);
}

TEST(CurlComposerTransport, SortsHeadersByNameAndTimesAPlainExchange) {
  RecordingHttpServer server([](int client, const RecordingHttpServer::Request&) {
    RecordingHttpServer::write(client,
                               "HTTP/1.1 299 Whatever\r\nDate: Mon\r\ncontent-type: text/plain\r\nAge: 3\r\n"
                               "X-Twice: 1\r\nx-twice: 2\r\nContent-Length: 2\r\n\r\nok");
    return true;
  });
  Fixture f;
  const auto response = f.send(get(server.base() + "/"));
  ASSERT_TRUE(response.has_value());
  std::vector<std::string> names;
  for (const HTTPHeader& h : response->headers) names.push_back(h.name + "=" + h.value);
  EXPECT_EQ(names, (std::vector<std::string>{"Age=3", "Content-Length=2", "content-type=text/plain", "Date=Mon",
                                             "X-Twice=1", "x-twice=2"}));
  EXPECT_EQ(response->reason, "Success");
  EXPECT_EQ(response->timing.protocolName, "http/1.1");
  EXPECT_FALSE(response->timing.reusedConnection);
  EXPECT_TRUE(response->timing.dns.has_value());
  EXPECT_TRUE(response->timing.connect.has_value());
  EXPECT_FALSE(response->timing.tls.has_value());
  EXPECT_TRUE(response->timing.wait.has_value());
  EXPECT_TRUE(response->timing.download.has_value());
  ASSERT_TRUE(response->timing.starts.has_value());
  EXPECT_GE(*response->timing.starts->download, *response->timing.starts->wait);
  EXPECT_GT(response->timing.total, 0);
}

TEST(CurlComposerTransport, RefusesAnInvalidURLBeforeAnythingGoesOut) {
  Fixture f;
  for (const char* url : {"not a url", "", "http://"}) {
    SCOPED_TRACE(url);
    const auto response = f.send(get(url));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, Kind::invalidURL);
  }
}

}  // namespace
}  // namespace corvane
