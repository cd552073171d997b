// The transport against nginx on loopback over TLS, with HTTP/2 offered: what a real server
// negotiates, every timing phase of a fresh connection, and trust only in the authority given.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TempFolder.hpp"
#include "TestAuthority.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"

namespace corvane {
namespace {

constexpr const char* nginxProgram = "/usr/sbin/nginx";

std::uint16_t freePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return connected;
}

// nginx in the foreground, one process, everything it writes in the test's folder. It echoes the
// request headers the tests look at as response headers ("-" for one that did not come).
class Nginx {
 public:
  Nginx(const std::filesystem::path& folder, const testing::TestAuthority& authority) : port_(freePort()) {
    const std::filesystem::path config = folder / "nginx.conf";
    std::ofstream(config) << "daemon off; master_process off; worker_processes 1;\n"
                          << "pid " << (folder / "nginx.pid").string() << ";\n"
                          << "error_log " << (folder / "error.log").string() << ";\n"
                          << "events { worker_connections 64; }\n"
                          << "http {\n access_log off;\n"
                          << " client_body_temp_path " << (folder / "body").string() << ";\n"
                          << " proxy_temp_path " << (folder / "proxy").string() << ";\n"
                          << " fastcgi_temp_path " << (folder / "fastcgi").string() << ";\n"
                          << " uwsgi_temp_path " << (folder / "uwsgi").string() << ";\n"
                          << " scgi_temp_path " << (folder / "scgi").string() << ";\n"
                          << " map $http_accept $seen_accept { default $http_accept; '' '-'; }\n"
                          << " map $http_accept_encoding $seen_encoding { default $http_accept_encoding; '' '-'; }\n"
                          << " map $http_user_agent $seen_agent { default $http_user_agent; '' '-'; }\n"
                          << " server {\n  listen 127.0.0.1:" << port_ << " ssl http2;\n"
                          << "  ssl_certificate " << authority.leaf.string() << ";\n"
                          << "  ssl_certificate_key " << authority.key.string() << ";\n"
                          << "  location / {\n"
                          << "   add_header X-Seen-Accept $seen_accept always;\n"
                          << "   add_header X-Seen-Encoding $seen_encoding always;\n"
                          << "   add_header X-Seen-Agent $seen_agent always;\n"
                          << "   add_header X-Seen-Token $http_x_token always;\n"
                          << "   return 200 secure;\n  }\n }\n}\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(nginxProgram, nginxProgram, "-c", config.c_str(), "-p", folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int attempt = 0; attempt < 200 && !accepts(port_); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  ~Nginx() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

TEST(CurlComposerTransportTls, SpeaksHttp2ToNginxWithEveryPhaseTimedAndOnlyThePreparedHeaders) {
  if (!std::filesystem::exists(nginxProgram)) GTEST_SKIP() << "nginx is not installed (scripts/bootstrap installs it)";
  testing::TempFolder folder;
  testing::TestAuthority authority(folder.path() / "ca");
  Nginx nginx(folder.path(), authority);
  CurlComposerTransport transport({folder.path() / "cookies.txt", authority.ca});
  PreparedRequest request;
  request.method = "GET";
  request.url = nginx.url("/hello");
  request.headers = {{"X-Token", "t"}};
  const auto response = transport.send(
      request, {}, [](const StreamEvent&) {}, nullptr);
  ASSERT_TRUE(response.has_value()) << response.error().description;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->reason, "OK");
  EXPECT_EQ(std::string(response->body.begin(), response->body.end()), "secure");
  EXPECT_EQ(response->header("X-Seen-Token"), "t");
  EXPECT_EQ(response->header("X-Seen-Accept"), "-");
  EXPECT_EQ(response->header("X-Seen-Encoding"), "-");
  EXPECT_EQ(response->header("X-Seen-Agent"), "-");
  const ComposerTiming& timing = response->timing;
  EXPECT_EQ(timing.protocolName, "h2");
  EXPECT_FALSE(timing.reusedConnection);
  for (const auto& phase : {timing.dns, timing.connect, timing.tls, timing.wait, timing.download}) {
    EXPECT_TRUE(phase.has_value());
  }
  ASSERT_TRUE(timing.starts.has_value());
  EXPECT_LE(*timing.starts->connect, *timing.starts->tls);
  EXPECT_LE(*timing.starts->tls, *timing.starts->wait);
  EXPECT_GT(*timing.tls, 0);

  // The system's authorities do not know the test's own.
  CurlComposerTransport system({folder.path() / "cookies.txt", std::nullopt});
  const auto untrusted = system.send(
      request, {}, [](const StreamEvent&) {}, nullptr);
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error().kind, ComposerTransportError::Kind::untrusted);
}

}  // namespace
}  // namespace corvane
