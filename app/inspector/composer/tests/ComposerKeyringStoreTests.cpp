// The store over the user's real keyring: gnome-keyring on a private session bus in a scratch home.
// Secrets written through the store are found after a restart, replaced and removed; a refused write
// is said and kept pending; and a send after a restart reads its bearer token from the keyring and
// puts it on the wire, while no file under the scratch folder holds the token.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PrivateKeyring.hpp"
#include "QtTestSupport.hpp"
#include "RecordingHttpServer.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::PrivateKeyring;
using testing::processEventsUntil;
using testing::RecordingHttpServer;

struct ComposerKeyringStoreTest : ::testing::Test {
  testing::TempFolder temp;
  fs::path folder = temp.path() / "composer";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::optional<PrivateKeyring> keyring;
  std::unique_ptr<ComposerStore> store;

  void SetUp() override {
    if (const auto missing = PrivateKeyring::missing()) GTEST_SKIP() << *missing;
    keyring.emplace(temp.path() / "home");
    ASSERT_TRUE(SecretServiceItems::available()) << "the private keyring did not start";
    store = make();
  }

  // The store as the application makes it: no secret store of its own, so the session's keyring.
  std::unique_ptr<ComposerStore> make() {
    auto made = std::make_unique<ComposerStore>(ComposerStorage(folder, clock));
    made->setTransport(
        std::make_shared<CurlComposerTransport>(CurlComposerTransport::Settings{folder / "cookies.txt", std::nullopt}));
    made->loadIfNeeded();
    return made;
  }
  ComposerRequest saveNew(const std::string& name, const std::string& url = "http://[::1]:9/") {
    ComposerRequest request;
    request.name = name;
    request.url = url;
    request.auth.kind = ComposerAuthKind::bearer;
    store->setDraft(request, std::nullopt);
    store->saveDraft();
    return request;
  }
  bool settled() {
    return processEventsUntil([&] { return !store->isKeyringBusy(); }, std::chrono::seconds(20));
  }
  static std::optional<std::string> inKeyring(const std::string& ref) {
    SecretServiceItems items("quillot.corvane.composer", "account", "Corvane Composer secret");
    auto found = items.read(ref);
    EXPECT_TRUE(found.has_value()) << found.error();
    return found ? *found : std::nullopt;
  }
};

TEST_F(ComposerKeyringStoreTest, SecretsWrittenThroughTheStoreAreFoundAfterARestartReplacedAndRemoved) {
  EXPECT_EQ(store->secretPlace(), ComposerSecretPlace::keyring);
  const ComposerRequest request = saveNew("Me");
  const std::string& ref = request.auth.secretRef;
  store->setSecret("tok-first", ref);
  ASSERT_TRUE(settled());
  EXPECT_EQ(store->lastError(), std::nullopt);
  EXPECT_EQ(inKeyring(ref), "tok-first");

  store = make();
  EXPECT_EQ(store->secret(ref), std::nullopt);
  ASSERT_TRUE(settled());
  EXPECT_EQ(store->secret(ref), "tok-first");
  store->setSecret("tok-second ✓", ref);
  ASSERT_TRUE(settled());
  EXPECT_EQ(inKeyring(ref), "tok-second ✓");

  // Nothing names it any more: the item goes.
  store->setDraft(ComposerRequest{}, std::nullopt);
  store->deleteRequest(request.id);
  ASSERT_TRUE(settled());
  EXPECT_EQ(inKeyring(ref), std::nullopt);
  EXPECT_EQ(store->lastError(), std::nullopt);

  // With the keyring gone a write is refused: the value stays pending and the keyring's sentence
  // is shown.
  const ComposerRequest other = saveNew("Other");
  keyring->stopKeyring();
  store->setSecret("tok-refused", other.auth.secretRef);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(store->isSecretPending(other.auth.secretRef));
  EXPECT_EQ(store->secret(other.auth.secretRef), "tok-refused");
  ASSERT_TRUE(store->lastError().has_value());
  const std::string prefix = "Corvane could not keep the secret in your keyring: ";
  EXPECT_TRUE(store->lastError()->starts_with(prefix)) << *store->lastError();
  EXPECT_GT(store->lastError()->size(), prefix.size());
}

TEST_F(ComposerKeyringStoreTest, ASendAfterARestartReadsItsTokenFromTheKeyringAndNoFileHoldsIt) {
  RecordingHttpServer server;
  const std::string token = "tok-" + Uuid::random().text();
  const ComposerRequest request = saveNew("Me", server.base() + "/me");
  store->setSecret(token, request.auth.secretRef);
  ASSERT_TRUE(settled());
  ASSERT_EQ(store->lastError(), std::nullopt);

  store = make();
  store->openRequest(request.id);
  store->send();
  ASSERT_TRUE(processEventsUntil([&] { return !store->isSending(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(store->outcome().has_value());
  EXPECT_EQ(store->outcome()->error, std::nullopt);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer " + token);
  ASSERT_EQ(store->history().size(), 1u);

  // The Composer's files, the history's outcome and the keyring's own files keep no clear token.
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().find(token), std::string::npos) << entry.path();
  }
  EXPECT_TRUE(fs::exists(folder / "collections.json"));
  EXPECT_GT(files, 3);
}

}  // namespace
}  // namespace corvane
