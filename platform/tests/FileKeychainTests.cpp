#include <gtest/gtest.h>
#include <sys/stat.h>

#include <openssl/x509.h>
#include <fstream>

#include "TempFolder.hpp"
#include "corvane/platform/Keychain.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"

namespace corvane {
namespace {

std::vector<std::uint8_t> tag(std::string_view text) { return {text.begin(), text.end()}; }

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class FileKeychainTest : public ::testing::Test {
 protected:
  corvane::testing::TempFolder temp;
  std::filesystem::path folder = temp / "keys";
  FileKeychain keychain{folder};
};

TEST_F(FileKeychainTest, KeysAreStoredPrivatelyFoundAgainAndDeleted) {
  EXPECT_EQ(keychain.findKey(tag("quillot.test.a")).error(), keychainStatus::itemNotFound);
  auto made = keychain.generateKey(tag("quillot.test.a"), "Test key");
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(modeOf(folder), 0700u);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(modeOf(entry.path()), 0600u);
    // Named after a digest of the tag, not the tag.
    EXPECT_EQ(entry.path().filename().string().find("quillot"), std::string::npos);
  }
  EXPECT_EQ(files, 1);

  // Another keychain object over the same folder (another process) finds the same key.
  FileKeychain again(folder);
  auto found = again.findKey(tag("quillot.test.a"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ((*found)->publicKey(), (*made)->publicKey());
  const std::vector<std::uint8_t> message{1, 2, 3};
  auto signature = (*found)->sign(message);
  ASSERT_TRUE(signature.has_value());
  EXPECT_EQ(signature->front(), 0x30);

  EXPECT_EQ(keychain.findKey(tag("quillot.test.b")).error(), keychainStatus::itemNotFound);
  ASSERT_TRUE(keychain.deleteKeys(tag("quillot.test.a")).has_value());
  EXPECT_EQ(keychain.deleteKeys(tag("quillot.test.a")).error(), keychainStatus::itemNotFound);
  EXPECT_EQ(keychain.findKey(tag("quillot.test.a")).error(), keychainStatus::itemNotFound);
}

TEST_F(FileKeychainTest, AStoredKeyIsNeverReplaced) {
  auto first = keychain.generateKey(tag("quillot.test.a"), "Test key");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(keychain.generateKey(tag("quillot.test.a"), "Test key").error(), keychainStatus::duplicateItem);
  EXPECT_EQ((*keychain.findKey(tag("quillot.test.a")))->publicKey(), (*first)->publicKey());
  // No staging file is left behind.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(FileKeychainTest, AKeyReplacedByAnotherProcessIsSeenAtOnce) {
  auto first = keychain.generateKey(tag("quillot.test.a"), "Test key");
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ((*keychain.findKey(tag("quillot.test.a")))->publicKey(), (*first)->publicKey());
  FileKeychain other(folder);
  ASSERT_TRUE(other.deleteKeys(tag("quillot.test.a")).has_value());
  auto second = other.generateKey(tag("quillot.test.a"), "Test key");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*keychain.findKey(tag("quillot.test.a")))->publicKey(), (*second)->publicKey());
  ASSERT_TRUE(other.deleteKeys(tag("quillot.test.a")).has_value());
  EXPECT_EQ(keychain.findKey(tag("quillot.test.a")).error(), keychainStatus::itemNotFound);
}

TEST_F(FileKeychainTest, AnOpenFolderOrKeyFileIsRefused) {
  ASSERT_TRUE(keychain.generateKey(tag("quillot.test.a"), "Test key").has_value());
  std::filesystem::path keyFile = std::filesystem::directory_iterator(folder)->path();
  ::chmod(keyFile.c_str(), 0644);
  EXPECT_EQ(keychain.findKey(tag("quillot.test.a")).error(), keychainStatus::io);
  ::chmod(keyFile.c_str(), 0600);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(keychain.findKey(tag("quillot.test.a")).error(), keychainStatus::io);
  EXPECT_EQ(keychain.generateKey(tag("quillot.test.b"), "Test key").error(), keychainStatus::io);
  ::chmod(folder.c_str(), 0700);

  // A link in place of the folder is not followed.
  std::filesystem::create_directory_symlink(folder, temp / "link");
  EXPECT_EQ(FileKeychain(temp / "link").findKey(tag("quillot.test.a")).error(), keychainStatus::io);
}

TEST_F(FileKeychainTest, AnUnreadableKeyFileIsADecodeFailure) {
  ASSERT_TRUE(keychain.generateKey(tag("quillot.test.a"), "Test key").has_value());
  const std::filesystem::path keyFile = std::filesystem::directory_iterator(folder)->path();
  { std::ofstream(keyFile, std::ios::trunc) << "{\"privateKey\": \"-----BEGIN PRIVATE KEY-----\\nAAAA\\n\"}"; }
  EXPECT_EQ(keychain.findKey(tag("quillot.test.a")).error(), keychainStatus::decode);
}

TEST_F(FileKeychainTest, IdentityPairsACertificateWithItsStoredKey) {
  auto key = keychain.generateKey(tag("quillot.test.leaf"), "Test key");
  ASSERT_TRUE(key.has_value());
  ASSERT_TRUE(keychain.generateKey(tag("quillot.test.other"), "Other key").has_value());
  // A self-signed certificate over the stored key, made by OpenSSL itself.
  X509* made = X509_new();
  X509_set_version(made, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(made), 1);
  X509_gmtime_adj(X509_getm_notBefore(made), 0);
  X509_gmtime_adj(X509_getm_notAfter(made), 3600);
  X509_set_pubkey(made, (*key)->native());
  X509_sign(made, (*key)->native(), EVP_sha256());
  unsigned char* der = nullptr;
  const int length = i2d_X509(made, &der);
  std::vector<std::uint8_t> bytes(der, der + length);
  OPENSSL_free(der);
  X509_free(made);

  std::optional<X509Certificate> certificate = X509Certificate::fromDER(bytes);
  ASSERT_TRUE(certificate.has_value());
  auto identity = keychain.identity(*certificate);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(identity->privateKey->publicKey(), (*key)->publicKey());

  ASSERT_TRUE(keychain.deleteKeys(tag("quillot.test.leaf")).has_value());
  EXPECT_EQ(keychain.identity(*certificate).error(), keychainStatus::itemNotFound);

  bytes.push_back(0);
  EXPECT_FALSE(X509Certificate::fromDER(bytes).has_value());  // trailing bytes are refused
}

}  // namespace
}  // namespace corvane
