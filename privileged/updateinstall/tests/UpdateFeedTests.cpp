// The signed feed: nothing is read before its signature checks, each item carries its own signed
// statement, and the newest later version is the offer, in dpkg's order.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.hpp"
#include "UpdateKeys.hpp"
#include "corvane/updateinstall/UpdateFeed.hpp"

namespace corvane {
namespace {

using testing::TestSigningKey;

const std::string digest(64, 'a');

UpdateItem item(std::string version) {
  return {std::move(version), "https://updates.example.org/corvane_" + std::string("x") + ".deb", 4096, digest, ""};
}

TEST(UpdateFeed, ReadsAFeedWhoseSignaturesCheck) {
  const TestSigningKey key;
  const std::vector<UpdateItem> items = {key.signedItem(item("1.2.0")), key.signedItem(item("1.3.0~rc1"))};
  const std::string feed = testing::feedText(items);
  const auto read = readSignedFeed(feed, key.sign(feed) + "\n", key.verifier());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, items);
}

TEST(UpdateFeed, RefusesWhatIsNotSignedByOurKey) {
  const TestSigningKey key;
  const TestSigningKey stranger;
  const UpdateItem good = key.signedItem(item("1.2.0"));
  const std::string feed = testing::feedText({good});
  struct Case {
    const char* name;
    std::string feed;
    std::string signature;
    const char* says;
  };
  const Case cases[] = {
      {"feed signed by another key", feed, stranger.sign(feed), "signature does not match"},
      {"feed changed after signing", feed + " ", key.sign(feed), "signature does not match"},
      {"signature not Base64", feed, "not base64!", "signature does not match"},
      {"no signature", feed, "", "signature does not match"},
      {"plain http", testing::feedText({key.signedItem({"1.2.0", "http://u.example.org/c.deb", 1, digest, ""})}), "",
       "secure address"},
      {"digest not hex", testing::feedText({key.signedItem({"1.2.0", good.url, 1, std::string(64, 'G'), ""})}), "",
       "digest"},
      {"no size", testing::feedText({key.signedItem({"1.2.0", good.url, 0, digest, ""})}), "", "size"},
      {"version not dpkg's", testing::feedText({key.signedItem({"v1.2", good.url, 1, digest, ""})}), "", "version"},
      {"not JSON", "{\"items\": [", "", "could not be read"},
  };
  for (const Case& c : cases) {
    // A signature left empty in the table: the feed itself is properly signed.
    const std::string signature =
        c.signature.empty() && std::string_view(c.says) != "signature does not match" ? key.sign(c.feed) : c.signature;
    const auto read = readSignedFeed(c.feed, signature, key.verifier());
    ASSERT_FALSE(read) << c.name;
    EXPECT_NE(read.error().find(c.says), std::string::npos) << c.name << ": " << read.error();
  }
}

TEST(UpdateFeed, OffersOnlyAnItemWhoseOwnSignatureChecks) {
  const TestSigningKey key;
  const TestSigningKey stranger;
  const UpdateItem good = key.signedItem(item("1.2.0"));
  UpdateItem retargeted = good;
  retargeted.url = "https://elsewhere.example.net/corvane.deb";
  UpdateItem resized = good;
  resized.length = 4095;
  const UpdateItem older = key.signedItem(item("1.1.0"));
  struct Case {
    const char* name;
    UpdateItem newest;
  };
  const Case cases[] = {{"signed by another key", stranger.signedItem(item("1.2.0"))},
                        {"sent elsewhere after signing", retargeted},
                        {"resized after signing", resized}};
  for (const Case& c : cases) {
    const std::string feed = testing::feedText({older, c.newest});
    const auto read = readSignedFeed(feed, key.sign(feed), key.verifier());
    ASSERT_TRUE(read) << c.name << ": " << read.error();
    const auto offer = offeredUpdate(*read, "1.0", key.verifier());
    ASSERT_FALSE(offer) << c.name << ": an older signed item is not offered in its place";
    EXPECT_NE(offer.error().find("not signed"), std::string::npos) << c.name;
  }
  const auto offer = offeredUpdate({older, good}, "1.0", key.verifier());
  ASSERT_TRUE(offer);
  EXPECT_EQ(*offer, good);
  const auto none = offeredUpdate({older, good}, "1.2.0", key.verifier());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(UpdateFeed, PlainHttpOnlyWhenAllowed) {
  const TestSigningKey key;
  const std::string feed = testing::feedText({key.signedItem({"1.2.0", "http://127.0.0.1:9/c.deb", 1, digest, ""})});
  EXPECT_TRUE(readSignedFeed(feed, key.sign(feed), key.verifier(), {.allowPlainHttp = true}));
}

TEST(UpdateFeed, OrdersVersionsAsDpkgDoes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {{"1.10", "1.9", 1},      {"1.0~rc1", "1.0", -1}, {"1:0.1", "2.0", 1},
                        {"1.0-2", "1.0-10", -1}, {"1.0", "1.0", 0},      {"1.0+b1", "1.0", 1}};
  for (const Case& c : cases) {
    const int got = compareDebianVersions(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(UpdateFeed, OffersTheNewestLaterVersion) {
  const std::vector<UpdateItem> items = {item("1.9"), item("1.10"), item("1.10~rc2"), item("1.2")};
  ASSERT_EQ(newestUpdate(items, "1.9")->version, "1.10");
  EXPECT_FALSE(newestUpdate(items, "1.10"));
  EXPECT_FALSE(newestUpdate(items, "2.0"));
  EXPECT_FALSE(newestUpdate({}, "1.0"));
}

TEST(UpdateSigningKey, ReadsOnlyAGuardedEd25519KeyFile) {
  const corvane::testing::TempFolder folder;
  const TestSigningKey key;
  const std::filesystem::path file = folder / "key.pem";
  key.writePublicKey(file);
  const uid_t me = ::geteuid();
  ASSERT_TRUE(UpdateSigningKey::load(file, me));

  EXPECT_FALSE(UpdateSigningKey::load(file, me + 1)) << "another owner";
  ::chmod(file.c_str(), 0664);
  const auto writable = UpdateSigningKey::load(file, me);
  ASSERT_FALSE(writable);
  EXPECT_NE(writable.error().find("not protected"), std::string::npos);
  ::chmod(file.c_str(), 0644);

  const std::filesystem::path link = folder / "link.pem";
  std::filesystem::create_symlink(file, link);
  EXPECT_FALSE(UpdateSigningKey::load(link, me)) << "a symbolic link is not followed";
  EXPECT_FALSE(UpdateSigningKey::load(folder / "missing.pem", me));

  EVP_PKEY* ec = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, ec);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  const auto notEd = UpdateSigningKey::fromPem(std::string(data, static_cast<std::size_t>(size)));
  BIO_free(bio);
  EVP_PKEY_free(ec);
  ASSERT_FALSE(notEd);
  EXPECT_NE(notEd.error().find("Ed25519"), std::string::npos);
}

}  // namespace
}  // namespace corvane
