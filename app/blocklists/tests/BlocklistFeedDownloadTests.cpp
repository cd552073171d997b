// The feed's downloads through libcurl against a real HTTPS server on 127.0.0.1 whose certificate
// comes from a test authority of its own.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "FeedSigning.hpp"
#include "TempFolder.hpp"
#include "corvane/app/blocklists/BlocklistFeed.hpp"
#include "corvane/platform/helpers/Sha256.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A certificate authority and a leaf for 127.0.0.1, made by the openssl tool in the test's folder.
bool makeAuthority(const fs::path& dir) {
  const std::string d = dir.string();
  const std::string commands =
      "cd '" + d +
      "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -keyout ca.key -out ca.pem"
      " -days 2 -nodes -subj /CN=CorvaneTestCA >/dev/null 2>&1 &&"
      " openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -keyout leaf.key -out leaf.csr -nodes"
      " -subj /CN=127.0.0.1 >/dev/null 2>&1 && printf 'subjectAltName=IP:127.0.0.1\\n' > ext &&"
      " openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 2 -extfile ext"
      " >/dev/null 2>&1";
  return std::system(commands.c_str()) == 0;
}

class HTTPSServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string extraHeaders;
    std::size_t endless = 0;  // when not 0: this many bytes again and again, with no length given
  };

  HTTPSServer(const fs::path& dir, std::map<std::string, Answer> answers) : answers_(std::move(answers)) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(context_, (dir / "leaf.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, (dir / "leaf.key").c_str(), SSL_FILETYPE_PEM) != 1) {
      ADD_FAILURE() << "the test server's certificate could not be loaded";
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listener on 127.0.0.1";
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HTTPSServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(context_);
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) answer(ssl);
      SSL_shutdown(ssl);
      SSL_free(ssl);
      ::close(fd);
    }
  }
  void answer(SSL* ssl) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    const auto it = answers_.find(path);
    const Answer answer = it != answers_.end() ? it->second : Answer{404, "not here"};
    std::string head =
        "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n" + answer.extraHeaders;
    if (answer.endless == 0) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    head += "\r\n";
    if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) <= 0) return;
    if (answer.endless == 0) {
      SSL_write(ssl, answer.body.data(), static_cast<int>(answer.body.size()));
      return;
    }
    const std::string chunk(answer.endless, 'a');
    // Until the client gives up (or far past any limit the test sets).
    for (int i = 0; i < 100000 && !stopping_; ++i) {
      if (SSL_write(ssl, chunk.data(), static_cast<int>(chunk.size())) <= 0) return;
    }
  }

  std::map<std::string, Answer> answers_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

class BlocklistFeedDownload : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(makeAuthority(folder.path())) << "the openssl tool could not make a test CA"; }
  testing::TempFolder folder;
};

TEST_F(BlocklistFeedDownload, ASignedFeedOverVerifiedHTTPSServesTheList) {
  testing::FeedSigner signer;
  const std::string list = "0.0.0.0 ads.example\n";
  const std::string manifest = R"({"kind":"blocklist","format":1,"version":"1","lists":[{"id":"trackers",)"
                               R"("file":"t.txt","sha256":")" +
                               sha256Hex(Sha256::of(std::string_view(list))) + R"("}]})";
  HTTPSServer server(folder.path(), {{"/feed/manifest.json", {200, manifest}},
                                     {"/feed/manifest.json.sig", {200, signer.sign(manifest)}},
                                     {"/feed/t.txt", {200, list}}});
  const BlocklistFeed trusted({server.url("/feed/")}, signer.publicKey(),
                              BlocklistFeed::curlFetch(folder.path() / "ca.pem"));
  auto source = BlocklistSource::trackers();
  source.remoteURLs = {};
  const auto outcome = trusted.fetch(source);
  EXPECT_EQ(outcome.kind, BlocklistFeed::Outcome::Kind::text) << outcome.message;
  EXPECT_EQ(outcome.text, list);

  // Without the test authority the server is not believed: nothing is fetched from it.
  const auto untrusted =
      BlocklistFeed::curlFetch(std::nullopt)({server.url("/feed/t.txt"), true, std::chrono::seconds(30), 1024});
  EXPECT_TRUE(untrusted.failure);
  EXPECT_TRUE(untrusted.body.empty());
}

TEST_F(BlocklistFeedDownload, StatusesRedirectsAndTheSizeLimit) {
  HTTPSServer server(folder.path(), {{"/gone", {403, "no"}},
                                     {"/plain", {302, "", "Location: http://127.0.0.1:9/x\r\n"}},
                                     {"/secure", {302, "", "Location: /ok\r\n"}},
                                     {"/ok", {200, "fine"}},
                                     {"/big", {200, std::string(5000, 'b')}},
                                     {"/stream", {200, "", "", 16384}}});
  const FeedFetch fetch = BlocklistFeed::curlFetch(folder.path() / "ca.pem");
  const auto request = [&](const std::string& path, std::size_t limit) {
    return fetch(FeedRequest{server.url(path), true, std::chrono::seconds(30), limit});
  };
  EXPECT_EQ(request("/gone", 100).status, 403);
  EXPECT_EQ(request("/missing", 100).status, 404);
  const auto secure = request("/secure", 100);
  EXPECT_EQ(secure.status, 200);
  EXPECT_EQ(secure.body, "fine");
  const auto plain = request("/plain", 100);
  EXPECT_TRUE(plain.failure) << "a redirect to plain HTTP was followed";
  EXPECT_TRUE(request("/big", 4999).tooLarge);
  EXPECT_EQ(request("/big", 5000).body.size(), 5000u);
  const auto stream = request("/stream", 100'000);
  EXPECT_TRUE(stream.tooLarge);
  EXPECT_TRUE(stream.body.empty());
  EXPECT_TRUE(fetch(FeedRequest{"http://127.0.0.1:9/", true, std::chrono::seconds(30), 100}).failure);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(BlocklistFeedKey, IsReadOnlyFromARootOwnedFileNobodyElseMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "the key file must be root's; run as root to make one";
  testing::TempFolder folder;
  const fs::path key = folder.path() / "feed.pub";
  {
    std::ofstream out(key);
    out << "  bXkga2V5IGlzIHRoaXJ0eS10d28gYnl0ZXMgbG9uZyE=\n";
  }
  ::chmod(key.c_str(), 0644);
  EXPECT_EQ(BlocklistFeed::feedSigningPublicKey(key), "bXkga2V5IGlzIHRoaXJ0eS10d28gYnl0ZXMgbG9uZyE=");
  ::chmod(key.c_str(), 0666);
  EXPECT_EQ(BlocklistFeed::feedSigningPublicKey(key), std::nullopt);
  ::chmod(key.c_str(), 0644);
  ASSERT_EQ(::chown(key.c_str(), 12345, 0), 0);
  EXPECT_EQ(BlocklistFeed::feedSigningPublicKey(key), std::nullopt);
  ASSERT_EQ(::chown(key.c_str(), 0, 0), 0);
  ::chmod(folder.path().c_str(), 0777);  // a folder others may write to could swap the file
  EXPECT_EQ(BlocklistFeed::feedSigningPublicKey(key), std::nullopt);
  ::chmod(folder.path().c_str(), 0700);
  fs::create_symlink(key, folder.path() / "link.pub");
  EXPECT_EQ(BlocklistFeed::feedSigningPublicKey(folder.path() / "link.pub"), std::nullopt);
  EXPECT_EQ(BlocklistFeed::feedSigningPublicKey(folder.path() / "none.pub"), std::nullopt);
  EXPECT_EQ(BlocklistFeed::feedSigningPublicKey("relative.pub"), std::nullopt);
}

}  // namespace
}  // namespace corvane
