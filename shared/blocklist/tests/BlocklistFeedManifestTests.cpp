// The signed feed manifest: the signature over the exact bytes first, then its content.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "FeedSigning.hpp"
#include "corvane/shared/blocklist/BlocklistFeedManifest.hpp"

namespace corvane {
namespace {

using testing::base64;
using testing::FeedSigner;

const std::string goodManifest =
    R"({"kind":"blocklist","format":1,"version":"2026.12.28","extra":true,"lists":[)"
    R"({"id":"trackers","file":"trackers-2026.txt","sha256":"ABCDEF","size":12,"count":3},)"
    R"({"id":"malware","file":"malware_v2.txt","sha256":"00"}]})";

TEST(BlocklistFeedManifestCheck, AcceptsASignedManifestAndFindsItsLists) {
  FeedSigner signer;
  const auto result =
      verifiedFeedManifest(goodManifest, "\n  " + signer.sign(goodManifest) + "\r\n", signer.publicKey());
  ASSERT_TRUE(std::holds_alternative<BlocklistFeedManifest>(result));
  const auto& manifest = std::get<BlocklistFeedManifest>(result);
  EXPECT_EQ(manifest.version, "2026.12.28");
  ASSERT_EQ(manifest.lists.size(), 2u);
  ASSERT_NE(manifest.list("trackers"), nullptr);
  EXPECT_EQ(*manifest.list("trackers"),
            (BlocklistFeedManifest::List{"trackers", "trackers-2026.txt", "ABCDEF", 12, 3}));
  EXPECT_EQ(manifest.list("malware")->size, std::nullopt);
  EXPECT_EQ(manifest.list("p2p"), nullptr);
  EXPECT_EQ(manifest.list("Trackers"), nullptr);
}

TEST(BlocklistFeedManifestCheck, RefusesWhatIsNotSignedByTheKey) {
  FeedSigner signer;
  FeedSigner other;
  const std::string signature = signer.sign(goodManifest);
  struct Case {
    const char* what;
    std::string manifest;
    std::string signature;
    std::string key;
  };
  std::string flipped = signer.signRaw(goodManifest);
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  const Case cases[] = {
      {"another key's signature", goodManifest, other.sign(goodManifest), signer.publicKey()},
      {"one byte of the manifest changed", goodManifest + " ", signature, signer.publicKey()},
      {"a flipped signature bit", goodManifest, base64(flipped), signer.publicKey()},
      {"a signature that is not base64", goodManifest, "not*base64", signer.publicKey()},
      {"a signature with a line feed inside", goodManifest, signature.substr(0, 8) + "\n" + signature.substr(8),
       signer.publicKey()},
      {"a short signature", goodManifest, base64(std::string(63, 'x')), signer.publicKey()},
      {"an empty signature", goodManifest, "", signer.publicKey()},
      {"a key that is not base64", goodManifest, signature, "!!!!"},
      {"a key of the wrong length", goodManifest, signature, base64(std::string(31, 'k'))},
      {"no key", goodManifest, signature, ""},
  };
  for (const Case& c : cases) {
    const auto result = verifiedFeedManifest(c.manifest, c.signature, c.key);
    ASSERT_TRUE(std::holds_alternative<BlocklistFeedError>(result)) << c.what;
    EXPECT_EQ(std::get<BlocklistFeedError>(result), BlocklistFeedError::badSignature) << c.what;
  }
}

TEST(BlocklistFeedManifestCheck, ChecksTheContentOfASignedManifest) {
  FeedSigner signer;
  struct Case {
    std::string manifest;
    BlocklistFeedError error;
  };
  const auto lists = [](const std::string& file) {
    return R"(,"lists":[{"id":"p2p","file":"p2p.txt","sha256":"00"},{"id":"trackers","file":")" + file +
           R"(","sha256":"00"}]})";
  };
  const Case cases[] = {
      {R"({"format":1,"version":"1","lists":[]})", BlocklistFeedError::wrongKind},
      {R"({"kind":"geoip","format":1,"version":"1","lists":[]})", BlocklistFeedError::wrongKind},
      {R"({"kind":"blocklist","format":2,"version":"1","lists":[]})", BlocklistFeedError::unsupportedFormat},
      {R"({"kind":"blocklist","version":"1","lists":[]})", BlocklistFeedError::unsupportedFormat},
      {R"({"kind":"blocklist","format":1,"lists":[]})", BlocklistFeedError::invalid},
      {R"({"kind":"blocklist","format":1,"version":"1"})", BlocklistFeedError::invalid},
      {R"({"kind":"blocklist","format":"1","version":"1","lists":[]})", BlocklistFeedError::invalid},
      {R"({"kind":"blocklist","format":1,"version":"1","lists":[{"id":"p2p","file":"a.txt"}]})",
       BlocklistFeedError::invalid},
      {R"({"kind":"blocklist","format":1,"version":"1","lists":[{"id":"p2p","file":"a","sha256":"0","size":1.5}]})",
       BlocklistFeedError::invalid},
      {R"({"kind":"blocklist","format":1,"version":"1")" + lists(".."), BlocklistFeedError::invalid},
      {R"({"kind":"blocklist","format":1,"version":"1")" + lists("."), BlocklistFeedError::invalid},
      {R"({"kind":"blocklist","format":1,"version":"1")" + lists("sub/list.txt"), BlocklistFeedError::invalid},
      {R"({"kind":"blocklist","format":1,"version":"1")" + lists("list%2e.txt"), BlocklistFeedError::invalid},
      {R"({"kind":"blocklist","format":1,"version":"1")" + lists(""), BlocklistFeedError::invalid},
      {"[" + std::string(100, '[') + std::string(101, ']'), BlocklistFeedError::invalid},
      {"not json", BlocklistFeedError::invalid},
  };
  for (const Case& c : cases) {
    const auto result = verifiedFeedManifest(c.manifest, signer.sign(c.manifest), signer.publicKey());
    ASSERT_TRUE(std::holds_alternative<BlocklistFeedError>(result)) << c.manifest;
    EXPECT_EQ(std::get<BlocklistFeedError>(result), c.error) << c.manifest;
  }
}

TEST(BlocklistFeedBase64, IsStrict) {
  EXPECT_EQ(decodeBase64("aGVsbG8="), "hello");
  EXPECT_EQ(decodeBase64("aGVsbA=="), "hell");
  EXPECT_EQ(decodeBase64(""), "");
  for (const char* bad : {"aGVsbG8", "aGVsbG9=", "aGVs bG8=", "aGVsbG8=\n", "a===", "aG=sbG8=", "aGVsbA-_"}) {
    EXPECT_EQ(decodeBase64(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace corvane
