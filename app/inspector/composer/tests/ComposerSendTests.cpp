// The store's own send against a loopback server: variables and the keyring's secret on the
// wire, events shown while the stream runs, the outcome and its redacted history entry, saved
// values carried into the next send, cancels and replaced sends that leave nothing behind.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "QtTestSupport.hpp"
#include "RecordingHttpServer.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::processEventsUntil;
using testing::RecordingHttpServer;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A keyring whose reads wait until the test lets them go, as an unlock prompt would.
class SlowKeyring final : public ComposerSecretStore {
 public:
  std::optional<std::string> secret(std::string_view ref) const override {
    std::unique_lock lock(mutex_);
    ++reads_;
    opened_.wait(lock, [this] { return open_; });
    if (const auto found = values_.find(std::string(ref)); found != values_.end()) return found->second;
    return std::nullopt;
  }
  std::expected<void, std::string> setSecret(const std::optional<std::string>& secret, std::string_view ref) override {
    const std::lock_guard lock(mutex_);
    if (secret)
      values_[std::string(ref)] = *secret;
    else
      values_.erase(std::string(ref));
    return {};
  }
  void close() {
    const std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int reads() const {
    const std::lock_guard lock(mutex_);
    return reads_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable opened_;
  mutable int reads_ = 0;
  bool open_ = true;
  std::map<std::string, std::string> values_;
};

struct ComposerSendTest : ::testing::Test {
  testing::TempFolder temp;
  fs::path folder = temp.path() / "composer";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::shared_ptr<SlowKeyring> keyring = std::make_shared<SlowKeyring>();
  std::unique_ptr<ComposerStore> store = make();

  std::unique_ptr<ComposerStore> make() {
    auto made = std::make_unique<ComposerStore>(ComposerStorage(folder, clock), keyring);
    made->setTransport(std::make_shared<CurlComposerTransport>(
        CurlComposerTransport::Settings{temp.path() / "cookies.txt", std::nullopt}));
    made->loadIfNeeded();
    return made;
  }

  // The active environment's baseUrl points at `server`.
  void pointAt(const RecordingHttpServer& server) {
    ComposerEnvironment environment = store->environments().front();
    environment.variables = {{Uuid::random(), "baseUrl", server.base(), true}};
    store->updateEnvironment(environment);
    store->setEnvironmentID(environment.id);
  }

  bool finished() {
    return processEventsUntil([&] { return !store->isSending(); });
  }
};

bool answerJSON(int client, const std::string& body) {
  RecordingHttpServer::write(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  return false;
}

TEST_F(ComposerSendTest, ALoginsTokenIsSavedAndSentByTheNextRequestWithTheOutcomeInTheHistoryRedacted) {
  int logins = 0;
  RecordingHttpServer server([&](int client, const RecordingHttpServer::Request& request) {
    if (request.target == "/login") return answerJSON(client, R"({"token":"tok-)" + std::to_string(++logins) + R"("})");
    return answerJSON(client, R"({"ok":true})");
  });
  pointAt(server);

  ComposerRequest login;
  login.method = "POST";
  login.url = "{{baseUrl}}/login";
  login.auth.kind = ComposerAuthKind::basic;
  login.auth.username = "ada";
  keyring->setSecret("hunter2-password", login.auth.secretRef);
  login.checks = {*parseCheck("status == 200"), *parseCheck("body.token exists")};
  login.extractions = {*parseExtraction("token = body.token")};
  store->setDraft(login, std::nullopt);
  QSignalSpy sending(store.get(), &ComposerStore::sendingChanged);
  store->send();
  EXPECT_TRUE(store->isSending());
  EXPECT_EQ(store->outcome(), std::nullopt);
  ASSERT_TRUE(finished());
  EXPECT_EQ(sending.count(), 2);
  ASSERT_TRUE(store->outcome() && store->outcome()->response) << store->outcome()->error.value_or("");
  EXPECT_EQ(store->outcome()->response->status, 200);
  ASSERT_EQ(store->outcome()->checks.size(), 2u);
  EXPECT_TRUE(store->outcome()->checks[0].passed && store->outcome()->checks[1].passed);
  ASSERT_EQ(store->saved().size(), 1u);
  EXPECT_EQ(store->saved()[0].value, "tok-1");
  // "ada:hunter2-password" went out; the store remembers the keyring's answer.
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Basic YWRhOmh1bnRlcjItcGFzc3dvcmQ=");
  EXPECT_EQ(store->secret(login.auth.secretRef), "hunter2-password");

  // A second login saves the same name again: one pair, the new value, the first pair's id.
  const Uuid firstID = store->saved()[0].id;
  store->send();
  ASSERT_TRUE(finished());
  ASSERT_EQ(store->saved().size(), 1u);
  EXPECT_EQ(store->saved()[0].value, "tok-2");
  EXPECT_EQ(store->saved()[0].id, firstID);

  ComposerRequest items;
  items.url = "{{baseUrl}}/items";
  items.headers = {{Uuid::random(), "X-Token", "{{token}}", true}};
  store->setDraft(items, std::nullopt);
  store->send();
  ASSERT_TRUE(finished());
  EXPECT_EQ(server.requests().at(2).header("X-Token"), "tok-2");

  ASSERT_EQ(store->history().size(), 3u);
  const ComposerHistoryEntry& newest = store->history().front();
  EXPECT_EQ(newest.request, items);
  EXPECT_EQ(newest.resolvedURL, server.base() + "/items");
  EXPECT_EQ(newest.status, 200);
  EXPECT_EQ(store->history()[1].request.url, "{{baseUrl}}/login");
  store->finishHistoryWrites();
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(contents(entry.path()).find("hunter2-password"), std::string::npos);
    EXPECT_EQ(contents(entry.path()).find("YWRhOmh1bnRlcjItcGFzc3dvcmQ"), std::string::npos);
  }
  const auto stored = store->historyOutcome(store->history()[1].id);
  ASSERT_TRUE(stored && stored->response);
  EXPECT_EQ(stored->saved.at(0).value, "tok-2");

  // The saved value lives on through a restart.
  store.reset();
  store = make();
  ASSERT_EQ(store->saved().size(), 1u);
  EXPECT_EQ(store->saved()[0].value, "tok-2");
  EXPECT_EQ(store->history().size(), 3u);
}

TEST_F(ComposerSendTest, EventsAreShownOneByOneWhileTheStreamRuns) {
  std::promise<void> firstShown;
  std::shared_future<void> shown = firstShown.get_future().share();
  RecordingHttpServer server([&](int client, const RecordingHttpServer::Request&) {
    RecordingHttpServer::write(client,
                               "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n"
                               "id: 1\ndata: one\n\n");
    // Event two goes only once the store shows event one.
    const bool told = shown.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    RecordingHttpServer::write(client, told ? "data: two\n\n" : "data: late\n\n");
    return false;
  });
  pointAt(server);
  ComposerRequest request;
  request.url = "{{baseUrl}}/events";
  store->setDraft(request, std::nullopt);
  store->send();
  ASSERT_TRUE(processEventsUntil([&] { return !store->liveEvents().empty(); }));
  EXPECT_TRUE(store->isSending());
  EXPECT_EQ(store->liveEvents()[0].data, "one");
  firstShown.set_value();
  ASSERT_TRUE(finished());
  ASSERT_EQ(store->liveEvents().size(), 2u);
  EXPECT_EQ(store->liveEvents()[1].data, "two");
  EXPECT_EQ(store->liveEvents()[1].eventID, "1");
  ASSERT_TRUE(store->outcome() && store->outcome()->response);
  EXPECT_EQ(store->outcome()->response->events.size(), 2u);

  // A new draft clears them.
  store->setDraft(ComposerRequest{}, std::nullopt);
  EXPECT_TRUE(store->liveEvents().empty());
  EXPECT_EQ(store->outcome(), std::nullopt);
}

// Answers "/slow" only after the test lets it, so a send can be cancelled or replaced mid-way.
struct HeldServer {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  RecordingHttpServer server{[this](int client, const RecordingHttpServer::Request& request) {
    if (request.target == "/slow") {
      std::unique_lock lock(mutex);
      released.wait_for(lock, std::chrono::seconds(20), [this] { return release; });
    }
    return answerJSON(client, "{\"target\":\"" + request.target + "\"}");
  }};
  ~HeldServer() { let(); }
  void let() {
    const std::lock_guard lock(mutex);
    release = true;
    released.notify_all();
  }
};

TEST_F(ComposerSendTest, ACancelledSendSaysCancelledAndLeavesNoHistoryEntry) {
  HeldServer held;
  pointAt(held.server);
  ComposerRequest request;
  request.url = "{{baseUrl}}/slow";
  store->setDraft(request, std::nullopt);
  store->send();
  ASSERT_TRUE(processEventsUntil([&] { return !held.server.requests().empty(); }));
  store->cancelSend();
  EXPECT_FALSE(store->isSending());
  ASSERT_TRUE(store->outcome().has_value());
  EXPECT_EQ(store->outcome()->error, "Cancelled");
  EXPECT_EQ(store->outcome()->response, std::nullopt);
  held.let();
  // The worker's own end arrives later and changes nothing.
  testing::drainMainThread();
  processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(store->outcome()->error, "Cancelled");
  EXPECT_TRUE(store->history().empty());

  // With nothing running, a cancel leaves the outcome on show alone.
  store->send();
  ASSERT_TRUE(finished());
  const auto shown = store->outcome();
  ASSERT_TRUE(shown && shown->response);
  store->cancelSend();
  EXPECT_EQ(store->outcome(), shown);
  EXPECT_EQ(store->history().size(), 1u);
}

TEST_F(ComposerSendTest, ASendWhileOneRunsReplacesItAndOnlyTheSecondIsShownAndKept) {
  HeldServer held;
  pointAt(held.server);
  ComposerRequest slow;
  slow.url = "{{baseUrl}}/slow";
  store->setDraft(slow, std::nullopt);
  store->send();
  ASSERT_TRUE(processEventsUntil([&] { return !held.server.requests().empty(); }));
  ComposerRequest fast;
  fast.url = "{{baseUrl}}/fast";
  store->setDraft(fast, std::nullopt);
  EXPECT_FALSE(store->isSending());
  store->send();
  ASSERT_TRUE(finished());
  held.let();
  processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
  ASSERT_TRUE(store->outcome() && store->outcome()->response);
  EXPECT_EQ(store->outcome()->response->finalURL, held.server.base() + "/fast");
  ASSERT_EQ(store->history().size(), 1u);
  EXPECT_EQ(store->history().front().request.url, "{{baseUrl}}/fast");
}

TEST_F(ComposerSendTest, AFailedPreparationIsTheOutcomeAndIsKeptWithTheUnresolvedURL) {
  struct Case {
    std::string url;
    ComposerRequestKind kind;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"https://example.invalid/{{token}}", ComposerRequestKind::http, "Not defined: {{token}}"},
      {"", ComposerRequestKind::http, "Not a valid URL: empty"},
      {"https://example.invalid/", ComposerRequestKind::grpc, "gRPC is not supported yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    ComposerRequest request;
    request.url = c.url;
    request.kind = c.kind;
    store->setDraft(request, std::nullopt);
    store->send();
    ASSERT_TRUE(finished());
    ASSERT_TRUE(store->outcome().has_value());
    EXPECT_EQ(store->outcome()->error, c.error);
    EXPECT_EQ(store->outcome()->prepared, std::nullopt);
    const ComposerHistoryEntry& entry = store->history().front();
    EXPECT_EQ(entry.resolvedURL, c.url);
    EXPECT_EQ(entry.error, c.error);
    EXPECT_EQ(entry.status, std::nullopt);
    EXPECT_EQ(entry.duration, std::nullopt);
  }
}

TEST_F(ComposerSendTest, TheKeyringIsReadOffTheMainThreadAndTheSendWaitsForIt) {
  RecordingHttpServer server;
  pointAt(server);
  ComposerRequest request;
  request.url = "{{baseUrl}}/me";
  request.auth.kind = ComposerAuthKind::bearer;
  keyring->setSecret("tok-locked", request.auth.secretRef);
  store->setDraft(request, std::nullopt);
  store->saveDraft();
  keyring->close();
  store->send();
  // The main thread goes on while the read waits; nothing has gone out.
  ASSERT_TRUE(processEventsUntil([&] { return keyring->reads() == 1; }));
  processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(store->isSending());
  EXPECT_TRUE(server.requests().empty());
  keyring->open();
  ASSERT_TRUE(finished());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok-locked");
  // Remembered: the next send asks the keyring nothing.
  store->send();
  ASSERT_TRUE(finished());
  EXPECT_EQ(keyring->reads(), 1);
}

TEST_F(ComposerSendTest, AWebSocketDraftNeverGoesThroughTheHTTPSend) {
  store->newRequest(ComposerRequestKind::websocket);
  store->send();
  EXPECT_FALSE(store->isSending());
  EXPECT_TRUE(store->history().empty());
}

}  // namespace
}  // namespace corvane
