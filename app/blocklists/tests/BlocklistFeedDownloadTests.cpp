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
#include <optional>
#include <string>
#include <thread>

#include "FeedSigning.hpp"
#include "TempFolder.hpp"
#include "TestAuthority.hpp"
#include "corvane/app/blocklists/BlocklistFeed.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackHttpServer;

class BlocklistFeedDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    authority.emplace(folder.path());
    ASSERT_TRUE(fs::exists(authority->leaf)) << "the openssl tool could not make a test CA";
  }
  testing::TempFolder folder;
  std::optional<testing::TestAuthority> authority;
};

TEST_F(BlocklistFeedDownload, ASignedFeedOverVerifiedHTTPSServesTheList) {
  testing::FeedSigner signer;
  const std::string list = "0.0.0.0 ads.example\n";
  const std::string manifest = R"({"kind":"blocklist","format":1,"version":"1","lists":[{"id":"trackers",)"
                               R"("file":"t.txt","sha256":")" +
                               sha256Hex(Sha256::of(std::string_view(list))) + R"("}]})";
  LoopbackHttpServer server(authority->leaf.string(), authority->key.string(),
                            {{"/feed/manifest.json", {manifest}},
                             {"/feed/manifest.json.sig", {signer.sign(manifest)}},
                             {"/feed/t.txt", {list}}});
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
  LoopbackHttpServer server(authority->leaf.string(), authority->key.string(),
                            {{"/gone", {"no", 403}},
                             {"/plain", {"", 302, 0, "Location: http://127.0.0.1:9/x\r\n"}},
                             {"/secure", {"", 302, 0, "Location: /ok\r\n"}},
                             {"/ok", {"fine"}},
                             {"/big", {std::string(5000, 'b')}},
                             {"/stream", {.endless = 16384}}});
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
