// The whole Composer tab offscreen over the real store, its libcurl transport and a loopback
// server, driven by keys sent to the QML window as a user presses them: Ctrl+Return sends and the
// response pane shows the answer, an event stream grows live in the pane, Escape cancels a slow
// send, and Ctrl+S saves the draft into the sidebar's collection. The texts name Ctrl. Last, the
// tab over the store as the application makes it, its secrets in gnome-keyring on a private
// session bus: a bearer token typed into the editor is sent from there and shown masked.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "EditorFixture.hpp"
#include "PrivateKeyring.hpp"
#include "QtTestSupport.hpp"
#include "RecordingHttpServer.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"
#include "corvane/app/inspector/composer/SecretServiceItems.hpp"
#include "corvane/app/inspector/window/InspectorComposerTabModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Answers "/events" with three server-sent events a while apart, "/slow" only once the test lets
// it (or never, when the client goes), and anything else with a small JSON body.
struct LoopbackServer {
  std::atomic<bool> releaseSlow{false};
  std::atomic<int> eventsWritten{0};
  // Each event waits for the test to ask for it, so the pane is seen between two of them.
  std::atomic<int> eventsWanted{0};
  testing::RecordingHttpServer server{[this](int client, const testing::RecordingHttpServer::Request& request) {
    if (request.target == "/events") {
      testing::RecordingHttpServer::write(
          client, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n");
      for (int i = 0; i < 3; ++i) {
        while (eventsWanted.load() <= i && !server.stopping()) std::this_thread::sleep_for(5ms);
        testing::RecordingHttpServer::write(client, "data: {\"tick\": " + std::to_string(i) + "}\n\n");
        ++eventsWritten;
      }
      return false;
    }
    if (request.target == "/slow") {
      while (!releaseSlow.load() && !server.stopping()) std::this_thread::sleep_for(5ms);
    }
    testing::RecordingHttpServer::write(client,
                                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                        "24\r\n\r\n{\"id\":7,\"sku\":\"TEA-042\"}");
    return true;
  }};
};

struct ComposerTabLive : ::testing::Test {
  testing::TempFolder temp;
  LoopbackServer loopback;
  ComposerStore store{
      ComposerStorage(temp.path() / "composer", std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000))),
      std::make_shared<MemorySecretStore>()};
  InspectorComposerTabModel tab{&store};
  testing::ViewHarness view;

  void SetUp() override {
    tab.appeared();
    store.addEnvironment("Loopback");
    ComposerEnvironment environment = store.environments().back();
    environment.variables = {ComposerPair{.name = "baseUrl", .value = loopback.server.base()}};
    store.updateEnvironment(environment);
    store.setEnvironmentID(environment.id);
    ASSERT_TRUE(view.load("Corvane.Inspector.Window", "InspectorComposerTab",
                          {{"model", QVariant::fromValue<QObject*>(&tab)}, {"width", 1280}, {"height", 860}}));
    view.window()->resize(1280, 860);
    settle();
  }
  void TearDown() override {
    loopback.releaseSlow = true;
    loopback.eventsWanted = 3;
    store.cancelSend();
  }

  void settle() { view.settleFrame(); }
  // Types `url` into the URL field as keys.
  void typeURL(const QString& url) {
    QQuickItem* field = view.find("editorUrl");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(view.click(field));
    view.key(Qt::Key_A, Qt::ControlModifier);
    view.type(url);
    settle();
  }
  QString text(const char* name) { return view.property(name, "text").toString(); }
  bool shown(const char* name) { return view.shown(name); }
  bool waitFor(const std::function<bool()>& done) {
    return testing::processEventsUntil(
        [&] {
          settle();
          return done();
        },
        10s);
  }
};

TEST_F(ComposerTabLive, CtrlReturnSendsWhatIsTypedAndThePaneShowsTheAnswer) {
  EXPECT_TRUE(text("responseEmptyText").contains("Ctrl+Return")) << text("responseEmptyText").toStdString();
  EXPECT_EQ(text("editorSendKeys"), "Ctrl Return");
  typeURL("{{baseUrl}}/orders?page=2");
  EXPECT_EQ(store.draft().url, "{{baseUrl}}/orders?page=2");

  view.key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return shown("responseResult"); }));
  const auto requests = loopback.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/orders?page=2");
  EXPECT_TRUE(text("responseStatus").startsWith("200")) << text("responseStatus").toStdString();
  EXPECT_FALSE(shown("responseEmpty"));
  // The send is in the sidebar's history.
  ASSERT_EQ(store.history().size(), 1u);
}

TEST_F(ComposerTabLive, AnEventStreamGrowsLiveInTheResponsePane) {
  typeURL("{{baseUrl}}/events");
  view.key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return shown("responseSending"); }));
  for (int event = 1; event <= 2; ++event) {
    loopback.eventsWanted = event;
    ASSERT_TRUE(waitFor([&] {
      return text("responseSendingText") == QStringLiteral("Streaming, %1 events").arg(event);
    })) << text("responseSendingText").toStdString();
    // Still sending: the rest of the stream has not been written.
    EXPECT_TRUE(store.isSending());
    EXPECT_EQ(loopback.eventsWritten.load(), event);
    auto* events = view.find("composerEventList");
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->property("count").toInt(), event);
  }
  loopback.eventsWanted = 3;
  ASSERT_TRUE(waitFor([&] { return shown("responseResult"); }));
  ASSERT_TRUE(store.outcome() && store.outcome()->response);
  EXPECT_EQ(store.outcome()->response->events.size(), 3u);
}

TEST_F(ComposerTabLive, EscapeCancelsASlowSend) {
  typeURL("{{baseUrl}}/slow");
  view.key(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return !loopback.server.requests().empty(); }));
  ASSERT_TRUE(shown("responseSending"));
  view.key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return shown("responseFailure"); }));
  EXPECT_EQ(text("responseFailureText"), "Cancelled");
  EXPECT_FALSE(store.isSending());
  // The answer that comes later changes nothing.
  loopback.releaseSlow = true;
  view.settle(200);
  EXPECT_TRUE(shown("responseFailure"));
  EXPECT_TRUE(store.history().empty());
}

TEST_F(ComposerTabLive, CtrlSSavesTheDraftIntoTheSidebarsCollection) {
  typeURL("{{baseUrl}}/saved");
  ASSERT_FALSE(store.isDraftSaved());
  const QString before = text("editorSaveBadge");
  view.key(Qt::Key_S, Qt::ControlModifier);
  settle();
  ASSERT_TRUE(store.isDraftSaved());
  ASSERT_FALSE(store.collections().empty());
  const auto saved = store.collections().front().allRequests();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].url, "{{baseUrl}}/saved");
  EXPECT_NE(text("editorSaveBadge"), before);
  // The sidebar shows the saved request as a row of its collection.
  EXPECT_NE(view.find(QStringLiteral("sidebarRow_request:%1").arg(QString::fromStdString(saved[0].id.text()))),
            nullptr);
}

TEST(ComposerTabKeyring, ATokenTypedIntoTheEditorIsKeptInTheKeyringSentAndShownMasked) {
  if (const auto missing = testing::PrivateKeyring::missing()) GTEST_SKIP() << *missing;
  testing::TempFolder temp;
  testing::PrivateKeyring keyring(temp.path() / "home");
  ASSERT_TRUE(SecretServiceItems::available()) << "the private keyring did not start";
  LoopbackServer loopback;
  const std::filesystem::path folder = temp.path() / "composer";
  // No secret store of the test's: the session's keyring, as the application has it.
  ComposerStore store(ComposerStorage(folder, std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000))));
  store.setTransport(
      std::make_shared<CurlComposerTransport>(CurlComposerTransport::Settings{folder / "cookies.txt", std::nullopt}));
  InspectorComposerTabModel tab{&store};
  tab.appeared();
  store.addEnvironment("Loopback");
  ComposerEnvironment environment = store.environments().back();
  environment.variables = {ComposerPair{.name = "baseUrl", .value = loopback.server.base()}};
  store.updateEnvironment(environment);
  store.setEnvironmentID(environment.id);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Inspector.Window", "InspectorComposerTab",
                        {{"model", QVariant::fromValue<QObject*>(&tab)}, {"width", 1280}, {"height", 860}}));
  view.settleFrame();

  const std::string token = "tok-" + Uuid::random().text();
  ComposerRequestEditorModel& editor = *tab.editor();
  testing::typeSampleOrder(editor, store, QString::fromStdString(token));
  view.settleFrame();
  // Saving hands the token to the keyring, on the store's keyring queue.
  view.key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !store.isKeyringBusy(); }, 20s));
  ASSERT_EQ(store.lastError(), std::nullopt);
  SecretServiceItems items("quillot.corvane.composer", "account", "Corvane Composer secret");
  const auto kept = items.read(store.draft().auth.secretRef);
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_EQ(*kept, token);

  view.key(Qt::Key_Return, Qt::ControlModifier);
  ComposerResponsePaneModel& pane = *tab.responseArea()->pane();
  ASSERT_TRUE(testing::processEventsUntil(
      [&] {
        view.settleFrame();
        return pane.state() == ComposerResponsePaneModel::State::Result;
      },
      20s));
  const auto requests = loopback.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/orders?page=2");
  EXPECT_EQ(requests[0].header("X-Tenant"), "acme");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + token);
  EXPECT_EQ(requests[0].body, testing::sampleOrderBody);
  EXPECT_TRUE(pane.statusText().startsWith("200")) << pane.statusText().toStdString();
  // The request as sent names the header, never the token.
  const std::string sent = pane.requestText().toStdString();
  EXPECT_NE(sent.find("Authorization"), std::string::npos) << sent;
  EXPECT_EQ(sent.find(token), std::string::npos) << sent;
  EXPECT_NE(sent.find("/orders?page=2"), std::string::npos) << sent;
  // Nothing the Composer wrote holds the token in the clear.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(token), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace corvane
