#include "corvane/app/inspector/detail/SessionDetailScreens.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>

#include "corvane/app/inspector/detail/HARExportViewModel.hpp"
#include "corvane/app/inspector/detail/InspectorDetailViewModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The session log of the screens: it answers at once, the sessions after the cursor, with their
// bodies only when asked for them.
class StillFeed final : public InspectorSessionFeed {
 public:
  explicit StillFeed(std::vector<InspectorSession> sessions) : sessions_(std::move(sessions)) {}
  void fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) override {
    InspectorSessionBatch batch;
    batch.cursor = cursor;
    for (const InspectorSession& session : sessions_) {
      if (session.sequence <= cursor || static_cast<std::int64_t>(batch.sessions.size()) >= limit) continue;
      batch.sessions.push_back(bodies ? session : InspectorStore::tableForm(session));
      batch.cursor = session.sequence;
    }
    done(std::move(batch));
  }

 private:
  std::vector<InspectorSession> sessions_;
};

InspectorSession base(std::int64_t sequence) {
  InspectorSession s;
  s.id = Uuid::random();
  s.sequence = sequence;
  s.started = Date::now() - 30.0;
  s.phase = SessionPhase::complete;
  return s;
}

InspectorSession pinned() {
  InspectorSession s = base(1);
  s.app = {std::string("org.mozilla.firefox"), std::string("MOZ1LLA9"), "/usr/lib/firefox/firefox", std::nullopt};
  s.remote = {"104.18.32.7", 443, std::string("accounts.example-bank.com")};
  s.serverName = "accounts.example-bank.com";
  s.disposition = SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::pinned));
  s.bytesSent = 2'318;
  s.bytesReceived = 48'920;
  s.timing.completed = 1.42;
  return s;
}

InspectorSession excluded() {
  InspectorSession s = base(2);
  s.app.path = "/usr/bin/evolution";
  s.remote = {"185.60.216.35", 443, std::string("online.sparkasse.de")};
  s.disposition = SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::banking));
  s.bytesSent = 1'204;
  s.bytesReceived = 16'384;
  s.phase = SessionPhase::open;
  return s;
}

InspectorSession notHTTP() {
  InspectorSession s = base(3);
  s.app.path = "/usr/bin/ssh";
  s.remote = {"192.0.2.44", 8080, std::nullopt};
  s.bytesSent = 412;
  s.bytesReceived = 0;
  s.phase = SessionPhase::failed;
  s.failure = "upstream closed the connection before a request line";
  return s;
}

InspectorSession denied() {
  InspectorSession s = base(4);
  s.app = {std::string("deb.spotify-client.spotify"), std::nullopt, "/usr/share/spotify/spotify", std::nullopt};
  s.remote = {"35.186.224.25", 443, std::string("spclient.wg.spotify.com")};
  s.serverName = "spclient.wg.spotify.com";
  s.scheme = "https";
  s.disposition = SessionDisposition::denied();
  s.request = HTTPRequestRecord{"POST", "/gabo-receiver-service/v3/events", "HTTP/1.1", {}, {}};
  s.phase = SessionPhase::failed;
  s.failure = "Blocked by rule: Spotify telemetry";
  return s;
}

InspectorSession withKey() {
  InspectorSession s = base(5);
  s.app.path = "/usr/bin/python3.11";
  s.remote = {"160.79.104.10", 443, std::string("api.anthropic.com")};
  s.serverName = "api.anthropic.com";
  s.scheme = "https";
  const std::string key = std::string("sk-ant-") + "api03-" + "Xq7vR2mK9pLw4nTz8bYc";
  s.request =
      HTTPRequestRecord{"POST",
                        "/v1/messages",
                        "HTTP/1.1",
                        {{"Host", "api.anthropic.com"}, {"x-api-key", key}, {"Content-Type", "application/json"}},
                        {}};
  s.request->body.data = bytesOf(R"({"model":"claude-sonnet-4","max_tokens":512})");
  s.request->body.size = static_cast<std::int64_t>(s.request->body.data.size());
  HTTPResponseRecord response{200, "OK", {{"Content-Type", "application/json"}}, {}};
  response.body.data = bytesOf(R"({"id":"msg_01","type":"message"})");
  response.body.size = static_cast<std::int64_t>(response.body.data.size());
  s.response = response;
  s.timing = {0.012, 0.041, 0.043, 0.62, 0.64};
  return s;
}

// A screen's store and models; kept until the screen is done.
struct Staged {
  std::unique_ptr<InspectorStore> store;
  std::unique_ptr<InspectorDetailViewModel> detail;
  std::unique_ptr<HARExportViewModel> har;
  std::function<void(std::vector<InspectorSession>)> pendingFull;
  void release() {
    if (store) store->stopViewing();
    if (har) har.release()->deleteLater();
    if (detail) detail.release()->deleteLater();
    if (store) store.release()->deleteLater();
  }
};

std::vector<InspectorSession> screenSessions() { return {pinned(), excluded(), notHTTP(), denied(), withKey()}; }

void settle(QQuickWindow* window) {
  for (int pass = 0; pass < 4; ++pass) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (window != nullptr) (void)window->grabWindow();
  }
}

QQuickWindow* present(ScreenStage& stage, bool dark, QSize size) {
  QQuickWindow* window = stage.view.window();
  window->setColor(brandColor(BrandColor::background, dark));
  if (QQuickItem* root = stage.view.rootItem()) {
    root->setX(0);
    root->setY(0);
    root->setWidth(size.width());
    root->setHeight(size.height());
  }
  window->resize(size);
  stage.view.show();
  settle(window);
  return window;
}

using Prepare = std::function<void(Staged&, const std::vector<InspectorSession>&)>;

void addDetailScreen(ScreenRegistry& registry, SchedulerPtr mainThread, const QString& name, bool dark,
                     std::size_t index, Prepare prepare = {}) {
  auto staged = std::make_shared<Staged>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [staged, mainThread, dark, index, prepare](ScreenStage& stage) -> QQuickWindow* {
         const std::vector<InspectorSession> sessions = screenSessions();
         InspectorStore::Options options;
         options.feed = std::make_shared<StillFeed>(sessions);
         options.mainThread = mainThread;
         staged->store = std::make_unique<InspectorStore>(std::move(options));
         staged->store->startViewing();
         staged->detail = std::make_unique<InspectorDetailViewModel>(*staged->store, nullptr);
         // As in the Inspector window, whose Composer is not part of these pictures.
         staged->detail->requestPane()->setOpener([](const InspectorSession&) {});
         if (index < sessions.size()) staged->detail->setSelection(sessions[index].id);
         if (prepare) prepare(*staged, sessions);
         staged->detail->raw()->flush();
         if (!stage.view.loadType(QStringLiteral("Corvane.Inspector.Detail"), QStringLiteral("InspectorDetail"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(staged->detail.get())}})) {
           return nullptr;
         }
         return present(stage, dark, QSize(1000, 440));
       },
       [staged] { staged->release(); }});
}

enum class HARScene { dialog, exporting, partial, failed };

void addHARScreen(ScreenRegistry& registry, const QString& name, bool dark, HARScene scene) {
  auto staged = std::make_shared<Staged>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [staged, dark, scene](ScreenStage& stage) -> QQuickWindow* {
         HARExportViewModel::Options options;
         options.fullSessions = [staged, scene](std::vector<InspectorSession> sessions,
                                                std::function<void(std::vector<InspectorSession>)> done) {
           // Held: the picture shows the export under way.
           if (scene == HARScene::exporting) {
             staged->pendingFull = std::move(done);
             return;
           }
           done(std::move(sessions));
         };
         options.chooseLocation = [](const QString&) { return std::nullopt; };
         options.background = [](std::function<void()> work) { work(); };
         staged->har = std::make_unique<HARExportViewModel>(std::move(options));
         std::vector<InspectorSession> rows;
         for (const InspectorSession& session : screenSessions()) rows.push_back(InspectorStore::tableForm(session));
         staged->har->setRows(rows);
         switch (scene) {
           case HARScene::dialog:
             staged->har->start();
             staged->har->setIncludeSecrets(false);
             break;
           case HARScene::exporting: staged->har->exportTo(QStringLiteral("/nonexistent/Corvane.har"), false); break;
           case HARScene::partial:
           case HARScene::failed: {
             // Where nothing can be written for the failure; a temporary file for the rest.
             const QString path =
                 scene == HARScene::failed
                     ? QStringLiteral("/proc/corvane-screens/Corvane-2026-01-02-030405.har")
                     : QDir::temp().filePath(
                           QStringLiteral("corvane-screen-%1.har").arg(QCoreApplication::applicationPid()));
             staged->har->exportTo(path, false);
             if (scene == HARScene::partial) QFile::remove(path);
             break;
           }
         }
         settle(nullptr);
         if (!stage.view.loadType(QStringLiteral("Corvane.Inspector.Detail"), QStringLiteral("HARExportButton"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(staged->har.get())}})) {
           return nullptr;
         }
         QQuickWindow* window = stage.view.window();
         window->setColor(brandColor(BrandColor::background, dark));
         if (QQuickItem* root = stage.view.rootItem()) {
           root->setX(16);
           root->setY(14);
         }
         window->resize(560, 300);
         stage.view.show();
         settle(window);
         return window;
       },
       [staged] {
         staged->pendingFull = nullptr;
         staged->release();
       }});
}

}  // namespace

void registerSessionDetailScreens(ScreenRegistry& registry, SchedulerPtr mainThread) {
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    const auto named = [&](const char* stem) {
      return QStringLiteral("inspector-window-%1-%2").arg(QLatin1String(stem), tone);
    };
    addDetailScreen(registry, mainThread, named("detail-sealed-pinned"), dark, 0);
    addDetailScreen(registry, mainThread, named("detail-sealed-excluded"), dark, 1);
    addDetailScreen(registry, mainThread, named("detail-sealed-not-http"), dark, 2);
    addDetailScreen(registry, mainThread, named("detail-denied"), dark, 3);
    addDetailScreen(registry, mainThread, named("detail-secrets-masked"), dark, 4);
    addDetailScreen(registry, mainThread, named("detail-secrets-revealed"), dark, 4,
                    [](Staged& staged, const std::vector<InspectorSession>&) { staged.detail->toggleReveal(); });
    addDetailScreen(registry, mainThread, named("detail-none-selected"), dark, std::size_t(-1));
    addHARScreen(registry, named("har-dialog"), dark, HARScene::dialog);
    addHARScreen(registry, named("har-exporting"), dark, HARScene::exporting);
    addHARScreen(registry, named("har-partial"), dark, HARScene::partial);
    addHARScreen(registry, named("har-failed"), dark, HARScene::failed);
  }
}

}  // namespace corvane
