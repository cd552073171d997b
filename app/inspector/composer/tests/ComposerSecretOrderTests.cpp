// The store's keyring calls off the main thread, over a keyring that answers only when the test lets
// it: the window goes on meanwhile, calls reach the keyring in the order they were asked for, a late
// answer never undoes a later change, a refused write stays pending with the keyring's sentence, and
// a write asked for just before the store goes still reaches the keyring.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::processEventsUntil;

// Each call waits until the test lets one go (or opens the keyring), as calls behind an unlock
// prompt would; writes of a refused value fail with the keyring's sentence.
class HeldKeyring final : public ComposerSecretStore {
 public:
  ComposerSecretPlace place() const override { return ComposerSecretPlace::keyring; }
  std::optional<std::string> secret(std::string_view ref) const override {
    std::unique_lock lock(mutex_);
    hold(lock, "read " + std::string(ref));
    const auto found = values_.find(std::string(ref));
    return found == values_.end() ? std::nullopt : std::optional(found->second);
  }
  std::expected<void, std::string> setSecret(const std::optional<std::string>& secret, std::string_view ref) override {
    std::unique_lock lock(mutex_);
    hold(lock, (secret ? "write " + *secret + " " : "remove ") + std::string(ref));
    if (secret && refused_.contains(*secret)) return std::unexpected(std::string("The keyring is locked"));
    if (secret)
      values_[std::string(ref)] = *secret;
    else
      values_.erase(std::string(ref));
    return {};
  }

  // What the keyring holds, read without waiting.
  std::optional<std::string> held(const std::string& ref) const {
    const std::lock_guard lock(mutex_);
    const auto found = values_.find(ref);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
  }
  void preset(const std::string& ref, const std::string& value) {
    const std::lock_guard lock(mutex_);
    values_[ref] = value;
  }
  void refuse(const std::string& value) {
    const std::lock_guard lock(mutex_);
    refused_.insert(value);
  }
  void accept(const std::string& value) {
    const std::lock_guard lock(mutex_);
    refused_.erase(value);
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void close() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }
  // The calls that reached the keyring, in order.
  std::vector<std::string> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void hold(std::unique_lock<std::mutex>& lock, std::string call) const {
    calls_.push_back(std::move(call));
    changed_.wait(lock, [this] { return open_; });
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::string> calls_;
  bool open_ = false;
  std::map<std::string, std::string> values_;
  std::set<std::string> refused_;
};

struct ComposerSecretOrderTest : ::testing::Test {
  testing::TempFolder temp;
  fs::path folder = temp.path() / "composer";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::shared_ptr<HeldKeyring> keyring = std::make_shared<HeldKeyring>();
  std::unique_ptr<ComposerStore> store = make();

  ~ComposerSecretOrderTest() override {
    // A store that goes runs what it asked for: let it.
    keyring->open();
  }

  std::unique_ptr<ComposerStore> make() {
    auto made = std::make_unique<ComposerStore>(ComposerStorage(folder, clock), keyring);
    made->loadIfNeeded();
    return made;
  }
  ComposerRequest saveNew(const std::string& name) {
    ComposerRequest request;
    request.name = name;
    request.auth.kind = ComposerAuthKind::bearer;
    store->setDraft(request, std::nullopt);
    store->saveDraft();
    return request;
  }
  bool settled() {
    return processEventsUntil([&] { return !store->isKeyringBusy(); });
  }
};

TEST_F(ComposerSecretOrderTest, CallsAnsweredLateReachTheKeyringInOrderAndTheLatestChangeOfAReferenceWins) {
  struct Expected {
    std::optional<std::string> keyring;  // what the keyring holds at the end
    std::optional<std::string> secret;   // what the store then knows (after a read if need be)
    bool pending;
    bool error;
  };
  struct Case {
    const char* name;
    // Acts on the store with the saved request "R" (secret reference `ref`) open in the editor.
    std::function<void(ComposerSecretOrderTest&, const ComposerRequest&)> act;
    Expected expected;
  };
  const std::vector<Case> cases = {
      {"two writes: the second's value is known at once and kept",
       [](ComposerSecretOrderTest& t, const ComposerRequest& r) {
         t.store->setSecret("v1", r.auth.secretRef);
         t.store->setSecret("v2", r.auth.secretRef);
         EXPECT_EQ(t.store->secret(r.auth.secretRef), "v2");
       },
       {"v2", "v2", false, false}},
      {"the first write refused after the second was asked for: nothing pending, no error",
       [](ComposerSecretOrderTest& t, const ComposerRequest& r) {
         t.keyring->refuse("v1");
         t.store->setSecret("v1", r.auth.secretRef);
         t.store->setSecret("v2", r.auth.secretRef);
       },
       {"v2", "v2", false, false}},
      {"the second write refused: its value stays pending over the first in the keyring",
       [](ComposerSecretOrderTest& t, const ComposerRequest& r) {
         t.keyring->refuse("v2");
         t.store->setSecret("v1", r.auth.secretRef);
         t.store->setSecret("v2", r.auth.secretRef);
       },
       {"v1", "v2", true, true}},
      {"a write, then the request deleted: the removal wins",
       [](ComposerSecretOrderTest& t, const ComposerRequest& r) {
         t.store->setSecret("v1", r.auth.secretRef);
         t.store->setDraft(ComposerRequest{}, std::nullopt);
         t.store->deleteRequest(r.id);
       },
       {std::nullopt, "", false, false}},
      {"a refused write, then the request deleted: nothing pending, no error left to keep",
       [](ComposerSecretOrderTest& t, const ComposerRequest& r) {
         t.keyring->refuse("v1");
         t.store->setSecret("v1", r.auth.secretRef);
         t.store->setDraft(ComposerRequest{}, std::nullopt);
         t.store->deleteRequest(r.id);
       },
       {std::nullopt, "", false, false}},
      {"a read under way, then a write: the read's late answer does not undo the write",
       [](ComposerSecretOrderTest& t, const ComposerRequest& r) {
         t.keyring->preset(r.auth.secretRef, "old");
         EXPECT_EQ(t.store->secret(r.auth.secretRef), std::nullopt);
         t.store->setSecret("new", r.auth.secretRef);
         EXPECT_EQ(t.store->secret(r.auth.secretRef), "new");
       },
       {"new", "new", false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keyring = std::make_shared<HeldKeyring>();
    keyring->open();
    store = make();
    const ComposerRequest request = saveNew("R");
    ASSERT_TRUE(settled());
    keyring->close();
    c.act(*this, request);
    // The window went on while the keyring held every call.
    EXPECT_TRUE(store->isKeyringBusy());
    keyring->open();
    ASSERT_TRUE(settled());
    const std::string& ref = request.auth.secretRef;
    EXPECT_EQ(keyring->held(ref), c.expected.keyring);
    EXPECT_EQ(store->isSecretPending(ref), c.expected.pending);
    if (c.expected.error) {
      ASSERT_TRUE(store->lastError().has_value());
      EXPECT_EQ(*store->lastError(), "Corvane could not keep the secret in your keyring: The keyring is locked");
    } else {
      EXPECT_EQ(store->lastError(), std::nullopt);
    }
    if (!store->secret(ref)) {
      ASSERT_TRUE(settled());
    }
    EXPECT_EQ(store->secret(ref), c.expected.secret);
  }
}

TEST_F(ComposerSecretOrderTest, ACopysSecretReadBackWhileItsWriteWaitsIsTheCopiedValue) {
  keyring->open();
  const ComposerRequest login = saveNew("Login");
  store->setSecret("tok-login", login.auth.secretRef);
  ASSERT_TRUE(settled());
  // A restart: the source's secret is not in memory, so the copy reads it first.
  store = make();
  keyring->close();
  store->duplicateRequest(login.id);
  const ComposerRequest copy = store->collections().front().requests.back();
  ASSERT_NE(copy.auth.secretRef, login.auth.secretRef);
  EXPECT_EQ(store->secret(copy.auth.secretRef), std::nullopt);
  keyring->open();
  ASSERT_TRUE(settled());
  EXPECT_EQ(store->secret(copy.auth.secretRef), "tok-login");
  EXPECT_EQ(keyring->held(copy.auth.secretRef), "tok-login");
  const std::vector<std::string> expected = {"read " + login.auth.secretRef, "write tok-login " + copy.auth.secretRef,
                                             "read " + copy.auth.secretRef};
  const auto calls = keyring->calls();
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector(calls.end() - 3, calls.end()), expected);
}

TEST_F(ComposerSecretOrderTest, ARefusedWriteStaysPendingUntilASaveOffersItToTheKeyringAgain) {
  keyring->open();
  const ComposerRequest request = saveNew("R");
  keyring->refuse("tok");
  store->setSecret("tok", request.auth.secretRef);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(store->isSecretPending(request.auth.secretRef));
  EXPECT_EQ(store->lastError(), "Corvane could not keep the secret in your keyring: The keyring is locked");
  EXPECT_EQ(keyring->held(request.auth.secretRef), std::nullopt);
  // Still what a send uses, and what the next start finds once a save got it through.
  EXPECT_EQ(store->secret(request.auth.secretRef), "tok");
  keyring->accept("tok");
  store->setLastError(std::nullopt);
  store->saveDraft();
  EXPECT_FALSE(store->isSecretPending(request.auth.secretRef));
  ASSERT_TRUE(settled());
  EXPECT_FALSE(store->isSecretPending(request.auth.secretRef));
  EXPECT_EQ(store->lastError(), std::nullopt);
  store = make();
  EXPECT_EQ(store->secret(request.auth.secretRef), std::nullopt);
  ASSERT_TRUE(settled());
  EXPECT_EQ(store->secret(request.auth.secretRef), "tok");
}

TEST_F(ComposerSecretOrderTest, AWriteAskedForJustBeforeTheStoreGoesStillReachesTheKeyring) {
  keyring->open();
  const ComposerRequest request = saveNew("R");
  ASSERT_TRUE(settled());
  keyring->close();
  store->setSecret("kept-on-quit", request.auth.secretRef);
  std::thread prompt([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    keyring->open();
  });
  store.reset();
  prompt.join();
  EXPECT_EQ(keyring->held(request.auth.secretRef), "kept-on-quit");
  store = make();
  EXPECT_EQ(store->secret(request.auth.secretRef), std::nullopt);
  ASSERT_TRUE(settled());
  EXPECT_EQ(store->secret(request.auth.secretRef), "kept-on-quit");
}

}  // namespace
}  // namespace corvane
