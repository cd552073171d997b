#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>

#include <atomic>
#include <fstream>
#include <thread>

#include "AuthorityTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"

namespace corvane {
namespace {

constexpr double day = 86400;
const Date t0 = Date::fromUnix(1767225600);

using testing::FailingRecordStore;
using testing::ScriptedKeyStore;

struct Authority {
  std::shared_ptr<ScriptedKeyStore> rootKeys = std::make_shared<ScriptedKeyStore>();
  std::shared_ptr<ScriptedKeyStore> leafKeys = std::make_shared<ScriptedKeyStore>();
  std::shared_ptr<FailingRecordStore> records = std::make_shared<FailingRecordStore>();
  InspectorCA ca{rootKeys, leafKeys, records, "Test computer"};
};

TEST(InspectorCA, CreateMakesAReadyRootOnceAndLeavesItAlone) {
  Authority a;
  EXPECT_EQ(a.ca.status(t0), CAStatus{});
  auto made = a.ca.ensureAuthority(t0);
  ASSERT_TRUE(made.has_value()) << made.error().text();
  const CAStatus status = a.ca.status(t0);
  EXPECT_EQ(status.state, CAStatus::State::ready);
  EXPECT_EQ(status.commonName, "Corvane Inspector CA, Test computer");
  EXPECT_EQ(status.notAfter, t0 + 365 * day);
  EXPECT_EQ(status.certificate, made->certificate);
  EXPECT_FALSE(status.isTrusted.has_value());
  std::optional<X509Certificate> root = X509Certificate::fromDER(made->certificate);
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->publicKey(), made->publicKey);

  auto again = a.ca.ensureAuthority(t0 + 300 * day);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *made);
  EXPECT_EQ(a.rootKeys->memory.created(), 1u);
}

TEST(InspectorCA, StateFollowsTheRootsEnd) {
  Authority a;
  ASSERT_TRUE(a.ca.ensureAuthority(t0).has_value());
  const Date end = t0 + 365 * day;
  EXPECT_EQ(a.ca.status(end - 30 * day).state, CAStatus::State::ready);
  EXPECT_EQ(a.ca.status(end - 20 * day).state, CAStatus::State::renewSoon);
  EXPECT_EQ(a.ca.status(end).state, CAStatus::State::expired);

  EXPECT_EQ(a.ca.issueLeaf("shop.test", end).error(), CertificateError::authorityExpired());
  // With half a day left the leaf would be too short: no profile, so invalidHost.
  EXPECT_EQ(a.ca.issueLeaf("shop.test", end - 0.5 * day).error(), CertificateError::invalidHost());
}

TEST(InspectorCA, RenewalReplacesKeyAndCertificateAndForgetsOldLeaves) {
  Authority a;
  auto first = a.ca.ensureAuthority(t0);
  ASSERT_TRUE(first.has_value());
  const Date late = t0 + 345 * day;
  auto oldLeaf = a.ca.issueLeaf("shop.test", late);
  ASSERT_TRUE(oldLeaf.has_value());
  EXPECT_EQ(a.ca.status(late).state, CAStatus::State::renewSoon);

  auto renewed = a.ca.ensureAuthority(late);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_NE(renewed->publicKey, first->publicKey);
  EXPECT_NE(renewed->certificate, first->certificate);
  EXPECT_EQ(a.ca.status(late).state, CAStatus::State::ready);
  EXPECT_EQ(a.ca.cache().count(), 0u);
  auto newLeaf = a.ca.issueLeaf("shop.test", late);
  ASSERT_TRUE(newLeaf.has_value());
  EXPECT_NE(newLeaf->certificate, oldLeaf->certificate);
  // The leaf key survives a renewal.
  EXPECT_EQ(a.leafKeys->memory.created(), 1u);
}

TEST(InspectorCA, ARecordWithoutItsKeyIsKeyMissingUntilCreated) {
  Authority a;
  auto first = a.ca.ensureAuthority(t0);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(a.rootKeys->deleteSigner().has_value());
  const CAStatus status = a.ca.status(t0);
  EXPECT_EQ(status.state, CAStatus::State::keyMissing);
  EXPECT_EQ(status.commonName, "Corvane Inspector CA, Test computer");
  EXPECT_EQ(status.notAfter, first->notAfter);
  EXPECT_FALSE(status.certificate.has_value());
  EXPECT_EQ(a.ca.issueLeaf("shop.test", t0).error(), CertificateError::keyNotFound());

  ASSERT_TRUE(a.ca.ensureAuthority(t0).has_value());
  EXPECT_EQ(a.ca.status(t0).state, CAStatus::State::ready);
}

TEST(InspectorCA, AKeyWithoutItsRecordIsMissingAndReplacedByCreate) {
  Authority a;
  ASSERT_TRUE(a.ca.ensureAuthority(t0).has_value());
  const CertificateSignerPtr orphan = **a.rootKeys->loadSigner();
  ASSERT_TRUE(a.records->remove().has_value());
  EXPECT_EQ(a.ca.status(t0).state, CAStatus::State::missing);
  EXPECT_EQ(a.ca.issueLeaf("shop.test", t0).error(), CertificateError::keyNotFound());
  auto made = a.ca.ensureAuthority(t0);
  ASSERT_TRUE(made.has_value());
  EXPECT_NE(made->publicKey, orphan->publicKey());
}

TEST(InspectorCA, KeyStoreFailures) {
  Authority a;
  ASSERT_TRUE(a.ca.ensureAuthority(t0).has_value());
  a.rootKeys->loadFailure = CertificateError::keychain(-25293);
  EXPECT_EQ(a.ca.status(t0).state, CAStatus::State::keyMissing);
  EXPECT_EQ(a.ca.issueLeaf("shop.test", t0).error(), CertificateError::keychain(-25293));
  EXPECT_EQ(std::get<CertificateError>(a.ca.ensureAuthority(t0).error().value), CertificateError::keychain(-25293));
  a.rootKeys->loadFailure.reset();

  a.leafKeys->createFailure = CertificateError::keyGeneration(-50);
  EXPECT_EQ(a.ca.issueLeaf("shop.test", t0).error(), CertificateError::keyGeneration(-50));
  a.leafKeys->createFailure.reset();

  a.leafKeys->deleteFailure = CertificateError::keychain(-61);
  EXPECT_EQ(std::get<CertificateError>(a.ca.reset().error().value), CertificateError::keychain(-61));
  // The root key went before the leaf key failed; the record stays.
  EXPECT_EQ(a.ca.status(t0).state, CAStatus::State::keyMissing);
}

TEST(InspectorCA, AFailedSaveKeepsTheOldRecordAndTheCache) {
  Authority a;
  auto first = a.ca.ensureAuthority(t0);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(a.ca.issueLeaf("shop.test", t0).has_value());
  a.records->failSaves = true;
  auto failed = a.ca.ensureAuthority(t0 + 340 * day);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text(), "The record could not be written.");
  EXPECT_EQ(a.records->load(), first);
  EXPECT_EQ(a.ca.cache().count(), 1u);
  // The new key does not match the old record: repaired by the next create.
  EXPECT_EQ(a.ca.status(t0 + 340 * day).state, CAStatus::State::keyMissing);
  a.records->failSaves = false;
  ASSERT_TRUE(a.ca.ensureAuthority(t0 + 340 * day).has_value());
  EXPECT_EQ(a.ca.status(t0 + 340 * day).state, CAStatus::State::ready);
}

TEST(InspectorCA, OneCacheEntryPerNormalisedHost) {
  Authority a;
  ASSERT_TRUE(a.ca.ensureAuthority(t0).has_value());
  auto first = a.ca.issueLeaf("  Shop.Test.\n", t0);
  auto second = a.ca.issueLeaf("shop.test", t0 + 60);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->host, "shop.test");
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->notAfter, t0 + 7 * day);
  EXPECT_EQ(a.ca.cache().count(), 1u);
  EXPECT_EQ(a.ca.issueLeaf("sh op.test", t0).error(), CertificateError::invalidHost());
  EXPECT_EQ(a.ca.issueLeaf(" . ", t0).error(), CertificateError::invalidHost());
}

TEST(InspectorCA, ResetRemovesEverythingAndTheNextLeafGetsANewKey) {
  Authority a;
  ASSERT_TRUE(a.ca.ensureAuthority(t0).has_value());
  ASSERT_TRUE(a.ca.issueLeaf("shop.test", t0).has_value());
  ASSERT_TRUE(a.ca.reset().has_value());
  EXPECT_EQ(a.ca.status(t0), CAStatus{});
  EXPECT_EQ(a.ca.cache().count(), 0u);
  EXPECT_FALSE(a.leafKeys->loadSigner()->has_value());
  ASSERT_TRUE(a.ca.ensureAuthority(t0).has_value());
  ASSERT_TRUE(a.ca.issueLeaf("shop.test", t0).has_value());
  EXPECT_EQ(a.leafKeys->memory.created(), 2u);
}

TEST(InspectorCA, ConcurrentFirstIssuancesMakeOneLeafKey) {
  Authority a;
  ASSERT_TRUE(a.ca.ensureAuthority(t0).has_value());
  std::vector<std::thread> threads;
  std::atomic<int> issued{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      if (a.ca.issueLeaf("host" + std::to_string(i) + ".test", t0)) ++issued;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(issued.load(), 8);
  EXPECT_EQ(a.leafKeys->memory.created(), 1u);
}

TEST(InspectorCA, ActionsAnswerWithTheStatusOrTheirFailure) {
  Authority a;
  for (const char* other : {"status", "", "Create", "RESET"}) {
    auto answer = a.ca.perform(other, t0);
    ASSERT_TRUE(answer.has_value()) << other;
    EXPECT_EQ(answer->state, CAStatus::State::missing) << other;
  }
  auto created = a.ca.perform("create", t0);
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->state, CAStatus::State::ready);

  // A renewal that fails is reported as the failure, not as the root still in place.
  a.rootKeys->createFailure = CertificateError::keyGeneration(-50);
  auto failedCreate = a.ca.perform("create", t0 + 340 * day);
  ASSERT_FALSE(failedCreate.has_value());
  EXPECT_EQ(failedCreate.error().text(), "keyGeneration(-50)");
  a.rootKeys->createFailure.reset();
  ASSERT_TRUE(a.ca.perform("create", t0).has_value());

  a.leafKeys->deleteFailure = CertificateError::keychain(-25293);
  auto failedReset = a.ca.perform("reset", t0);
  ASSERT_FALSE(failedReset.has_value());
  EXPECT_EQ(failedReset.error().text(), "keychain(-25293)");
  a.leafKeys->deleteFailure.reset();
  auto reset = a.ca.perform("reset", t0);
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(reset->state, CAStatus::State::missing);
}

// The filter's own stores: the keychain folder and the record file.
class ProductionAuthority : public ::testing::Test {
 protected:
  corvane::testing::TempFolder folder;
  std::filesystem::path keys = folder / "keychain";
  std::filesystem::path group = folder / "group";
  KeychainPtr keychain = std::make_shared<FileKeychain>(keys);
};

TEST_F(ProductionAuthority, RecordAndKeysLiveInTheirOwnPlaces) {
  auto ca = InspectorCA::production(keychain, group, "Test computer");
  auto made = ca->ensureAuthority(t0);
  ASSERT_TRUE(made.has_value()) << made.error().text();
  ASSERT_TRUE(ca->issueLeaf("shop.test", t0).has_value());

  struct stat info {};
  ASSERT_EQ(::stat((group / "inspector-ca.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(keys.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  int keyFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(keys)) {
    ++keyFiles;
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(keyFiles, 2);  // the root key and the one leaf key
  for (const auto& entry : std::filesystem::directory_iterator(group)) {
    std::ifstream in(entry.path());
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content.find("PRIVATE"), std::string::npos) << entry.path();
  }

  // A second authority over the same stores (the filter restarted) sees the same root and reuses
  // the leaf key.
  auto restarted = InspectorCA::production(keychain, group, "Other Name");
  const CAStatus status = restarted->status(t0);
  EXPECT_EQ(status.state, CAStatus::State::ready);
  EXPECT_EQ(status.commonName, "Corvane Inspector CA, Test computer");
  EXPECT_EQ(status.certificate, made->certificate);
  auto leaf = restarted->issueLeaf("other.test", t0);
  ASSERT_TRUE(leaf.has_value());
  std::optional<X509Certificate> certificate = X509Certificate::fromDER(leaf->certificate);
  ASSERT_TRUE(certificate.has_value());
  EXPECT_TRUE(keychain->identity(*certificate).has_value());
}

TEST_F(ProductionAuthority, AResetFailsWhenTheRecordFileCannotBeRemoved) {
  FileAuthorityRecordStore store(group / "inspector-ca.json");
  // Nothing there: removed already.
  EXPECT_TRUE(store.remove().has_value());

  auto ca = InspectorCA::production(keychain, group, "Test computer");
  ASSERT_TRUE(ca->ensureAuthority(t0).has_value());
  // A folder in the record's place cannot be unlinked, whoever runs the test.
  ASSERT_TRUE(std::filesystem::remove(group / "inspector-ca.json"));
  ASSERT_TRUE(std::filesystem::create_directory(group / "inspector-ca.json"));
  auto reset = ca->perform("reset", t0);
  ASSERT_FALSE(reset.has_value());
  const FileError* error = std::get_if<FileError>(&reset.error().value);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->kind, FileError::Kind::unwritable);
  EXPECT_EQ(error->systemError, EISDIR);
  EXPECT_NE(reset.error().text().find("inspector-ca.json"), std::string::npos) << reset.error().text();
  EXPECT_NE(reset.error().text().find("could not be removed"), std::string::npos) << reset.error().text();
  EXPECT_EQ(reset.error().text().back(), '.');
}

TEST_F(ProductionAuthority, ACorruptRecordReadsAsMissingAndIsKeptAsideByCreate) {
  ASSERT_TRUE(createDirectories(group).has_value());
  {
    std::ofstream out(group / "inspector-ca.json");
    out << "{not json";
  }
  auto ca = InspectorCA::production(keychain, group, "Test computer");
  EXPECT_EQ(ca->status(t0).state, CAStatus::State::missing);
  ASSERT_TRUE(ca->ensureAuthority(t0).has_value());
  EXPECT_EQ(ca->status(t0).state, CAStatus::State::ready);
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(group)) {
    if (entry.path().filename().string().starts_with("inspector-ca.json.unreadable-")) ++aside;
  }
  EXPECT_EQ(aside, 1);
}

TEST_F(ProductionAuthority, TwoAuthoritiesRacingForTheFirstLeafShareOneKey) {
  auto first = InspectorCA::production(keychain, group, "Test computer");
  ASSERT_TRUE(first->ensureAuthority(t0).has_value());
  // Two filters (no shared lock between them) making the leaf key at the same moment.
  auto second = InspectorCA::production(std::make_shared<FileKeychain>(keys), group, "Test computer");
  std::expected<IssuedLeaf, CertificateError> a = std::unexpected(CertificateError::keyNotFound());
  std::expected<IssuedLeaf, CertificateError> b = a;
  std::thread one([&] { a = first->issueLeaf("shop.test", t0); });
  std::thread two([&] { b = second->issueLeaf("shop.test", t0); });
  one.join();
  two.join();
  ASSERT_TRUE(a.has_value() && b.has_value());
  auto publicKey = [](const IssuedLeaf& leaf) { return X509Certificate::fromDER(leaf.certificate)->publicKey(); };
  EXPECT_EQ(publicKey(*a), publicKey(*b));
}

TEST(StoredAuthority, JSONFormAndStrictReading) {
  const StoredAuthority record{
      {0x30, 0x03}, DistinguishedName{"CA", "Org", std::nullopt}, Date{820108800.5}, {0x04, 0x01}};
  json::Value v = json::to(record);
  EXPECT_EQ(v, json::Value::parse(R"({"certificate":"MAM=","subject":{"commonName":"CA","organization":"Org"},)"
                                  R"("notAfter":820108800.5,"publicKey":"BAE="})"));
  EXPECT_EQ(json::from<StoredAuthority>(v), record);
  for (const char* key : {"certificate", "subject", "notAfter", "publicKey"}) {
    json::Value missing = v;
    missing.erase(key);
    EXPECT_FALSE(json::from<StoredAuthority>(missing).has_value()) << key;
  }
  v["publicKey"] = "not base64!";
  EXPECT_FALSE(json::from<StoredAuthority>(v).has_value());
}

}  // namespace
}  // namespace corvane
