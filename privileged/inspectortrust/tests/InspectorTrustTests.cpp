// corvane-inspector-trust against the real update-ca-certificates, on scratch certificate folders.

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "InspectorTestAuthority.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/inspector/authority/AuthorityRecordStore.hpp"
#include "corvane/inspectortrust/InspectorTrust.hpp"
#include "corvane/platform/linux/CertificateBundle.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane::inspectortrust {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

std::string pemOf(const std::vector<std::uint8_t>& der) {
  std::optional<X509Certificate> certificate = X509Certificate::fromDER(der);
  BIO* memory = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(memory, certificate->native());
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory, &data);
  std::string pem(data, static_cast<std::size_t>(length));
  BIO_free(memory);
  return pem;
}

// The Inspector's authority with its record in the scratch group folder, a second, unrelated CA
// already among the local certificates (as on any system, the bundle is never left empty), and
// scratch stores for update-ca-certificates.
class InspectorTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    places.record = folder / "authority/group/inspector-ca.json";
    places.etcDirectory = folder / "etc-corvane";
    places.localCertificates = folder / "local";
    places.etcCertificates = folder / "etc-ssl-certs";
    places.certificatesConf = folder / "ca-certificates.conf";
    places.hooksDirectory = folder / "hooks";
    fs::create_directories(places.etcCertificates);
    fs::create_directories(*places.hooksDirectory);
    write(*places.certificatesConf, "");
    write(places.localCertificates / "other-ca.crt", pemOf(other.root));
  }

  // The program as pkexec would run it, its places given in the environment.
  SubprocessResult runProgram(const std::string& command) {
    SubprocessOptions options;
    options.environment = {"CORVANE_INSPECTOR_RECORD=" + places.record.string(),
                           "CORVANE_ETC_DIR=" + places.etcDirectory.string(),
                           "CORVANE_CA_LOCAL_DIR=" + places.localCertificates.string(),
                           "CORVANE_CA_ETC_DIR=" + places.etcCertificates.string(),
                           "CORVANE_CA_CONF=" + places.certificatesConf->string(),
                           "CORVANE_CA_HOOKS_DIR=" + places.hooksDirectory->string()};
    auto result = Subprocess::run(CORVANE_INSPECTOR_TRUST_EXECUTABLE, {command}, options);
    EXPECT_TRUE(result.has_value());
    return result.value_or(SubprocessResult{});
  }

  // Whether OpenSSL, trusting only the scratch bundle, accepts a leaf the Inspector issued.
  bool bundleVouchesForLeaf() {
    auto leaf = authority.ca->issueLeaf("api.example.test", Date::now());
    EXPECT_TRUE(leaf.has_value());
    const fs::path leafFile = folder / "leaf.pem";
    write(leafFile, pemOf(leaf->certificate));
    auto verified = Subprocess::run("/usr/bin/openssl", {"verify", "-CAfile", places.bundle().string(), "-purpose",
                                                         "sslserver", leafFile.string()});
    EXPECT_TRUE(verified.has_value());
    return verified && verified->succeeded();
  }

  corvane::testing::TempFolder folder;
  corvane::testing::TestAuthority authority{folder / "keychain", folder / "authority", "Trust Test"};
  corvane::testing::TestAuthority other{folder / "other"};
  Places places;
};

TEST(InspectorTrustCommand, TakesExactlyOneKnownWord) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<Command> command;
  };
  const std::vector<Case> cases{{{"install"}, Command::install},
                                {{"remove"}, Command::remove},
                                {{}, std::nullopt},
                                {{"install", "remove"}, std::nullopt},
                                {{"Install"}, std::nullopt},
                                {{"install", "/tmp/evil.crt"}, std::nullopt},
                                {{"--help"}, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(commandFrom(c.arguments), c.command) << ::testing::PrintToString(c.arguments);
}

TEST_F(InspectorTrustTest, InstallsTheFiltersRootAndRemoveTakesItOutAgain) {
  ASSERT_FALSE(authority.root.empty());
  EXPECT_FALSE(bundleVouchesForLeaf());

  const SubprocessResult installed = runProgram("install");
  ASSERT_EQ(installed.exitStatus, succeeded) << installed.errorOutput;
  EXPECT_TRUE(fs::exists(places.certificateFile()));
  EXPECT_EQ(fs::status(places.certificateFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(certificateBundleHolds(places.bundle(), authority.root));
  EXPECT_TRUE(certificateBundleHolds(places.bundle(), other.root));
  EXPECT_TRUE(bundleVouchesForLeaf());

  // Again: nothing new, still trusted.
  EXPECT_EQ(runProgram("install").exitStatus, succeeded);
  EXPECT_TRUE(certificateBundleHolds(places.bundle(), authority.root));

  const SubprocessResult removed = runProgram("remove");
  ASSERT_EQ(removed.exitStatus, succeeded) << removed.errorOutput;
  EXPECT_FALSE(fs::exists(places.certificateFile()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(places.etcCertificates / "corvane-inspector.pem")));
  EXPECT_FALSE(certificateBundleHolds(places.bundle(), authority.root));
  EXPECT_TRUE(certificateBundleHolds(places.bundle(), other.root));
  EXPECT_FALSE(bundleVouchesForLeaf());

  // Removing what is not there is no error.
  EXPECT_EQ(runProgram("remove").exitStatus, succeeded);
}

TEST_F(InspectorTrustTest, RemoveTakesOutARootTheFilterHasSinceReplaced) {
  ASSERT_EQ(runProgram("install").exitStatus, succeeded);
  const std::vector<std::uint8_t> old = authority.root;
  ASSERT_TRUE(authority.ca->reset().has_value());
  auto renewed = authority.ca->ensureAuthority(Date::now());
  ASSERT_TRUE(renewed.has_value());
  ASSERT_NE(renewed->certificate, old);

  ASSERT_EQ(runProgram("remove").exitStatus, succeeded);
  EXPECT_FALSE(certificateBundleHolds(places.bundle(), old));
  ASSERT_EQ(runProgram("install").exitStatus, succeeded);
  EXPECT_TRUE(certificateBundleHolds(places.bundle(), renewed->certificate));
  EXPECT_FALSE(certificateBundleHolds(places.bundle(), old));
}

TEST_F(InspectorTrustTest, RefusesARecordThatHoldsNoRootAndWritesNothing) {
  auto leaf = authority.ca->issueLeaf("leaf.example.test", Date::now());
  ASSERT_TRUE(leaf.has_value());
  FileAuthorityRecordStore store(places.record);
  StoredAuthority record = store.load().value();

  struct Case {
    const char* name;
    std::vector<std::uint8_t> certificate;
    const char* sentence;
  };
  std::vector<std::uint8_t> trailing = authority.root;
  trailing.push_back(0);
  const std::vector<Case> cases{
      {"a leaf", leaf->certificate, "is not a certificate authority"},
      {"no certificate", {0x30, 0x03, 0x02, 0x01, 0x01}, "holds no certificate"},
      {"a root with bytes after it", trailing, "holds no certificate"},
  };
  for (const Case& c : cases) {
    record.certificate = c.certificate;
    ASSERT_TRUE(store.save(record).has_value());
    const SubprocessResult result = runProgram("install");
    EXPECT_EQ(result.exitStatus, refused) << c.name;
    EXPECT_NE(result.errorOutput.find(c.sentence), std::string::npos) << c.name << ": " << result.errorOutput;
    EXPECT_NE(result.errorOutput.find("Nothing was changed."), std::string::npos) << c.name;
    EXPECT_FALSE(fs::exists(places.certificateFile())) << c.name;
    EXPECT_FALSE(fs::exists(places.bundle())) << c.name;
  }

  ASSERT_TRUE(store.remove().has_value());
  const SubprocessResult none = runProgram("install");
  EXPECT_EQ(none.exitStatus, refused);
  EXPECT_NE(none.errorOutput.find("no certificate yet"), std::string::npos) << none.errorOutput;
  EXPECT_FALSE(fs::exists(places.certificateFile()));
}

TEST_F(InspectorTrustTest, RefusesACertificateAuthorityNotSignedByItself) {
  // The other authority's root, re-signed by ours: a CA, but not self-signed.
  std::optional<X509Certificate> parsed = X509Certificate::fromDER(other.root);
  ASSERT_TRUE(parsed.has_value());
  X509* copy = X509_dup(parsed->native());
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  ASSERT_GT(X509_sign(copy, key, EVP_sha256()), 0);
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(copy, &bytes);
  const std::vector<std::uint8_t> der(bytes, bytes + length);
  OPENSSL_free(bytes);
  X509_free(copy);
  EVP_PKEY_free(key);
  const std::optional<std::string> refusal = rootRefusal(der);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find("not signed by its own key"), std::string::npos);
  EXPECT_FALSE(rootRefusal(authority.root).has_value());
  EXPECT_FALSE(rootRefusal(other.root).has_value());
}

TEST_F(InspectorTrustTest, OnlyTheFiltersOwnerOrRootMayAsk) {
  write(places.etcDirectory / "filter.json", R"({"ownerUID": 4321})");
  fs::permissions(places.etcDirectory / "filter.json", fs::perms::owner_read | fs::perms::owner_write);
  const Outcome stranger = run(Command::install, 1234, places);
  EXPECT_EQ(stranger.status, refused);
  EXPECT_NE(stranger.message.find("Only the owner"), std::string::npos) << stranger.message;
  EXPECT_FALSE(fs::exists(places.certificateFile()));
  EXPECT_EQ(run(Command::install, 4321, places).status, succeeded);
  EXPECT_TRUE(certificateBundleHolds(places.bundle(), authority.root));
  EXPECT_EQ(run(Command::remove, 1234, places).status, refused);
  EXPECT_TRUE(fs::exists(places.certificateFile()));
  // Without a filter.json nobody but root may.
  fs::remove(places.etcDirectory / "filter.json");
  EXPECT_EQ(run(Command::remove, 4321, places).status, refused);
  EXPECT_EQ(run(Command::remove, 0, places).status, succeeded);
}

}  // namespace
}  // namespace corvane::inspectortrust
