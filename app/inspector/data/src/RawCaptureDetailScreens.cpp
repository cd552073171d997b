#include "corvane/app/inspector/data/RawCaptureDetailScreens.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/inspector/data/RawCaptureDetailViewModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

std::optional<RawCapture> recordedRawCapture(const QString& name) {
  QFile file(QStringLiteral(":/corvane/raw-captures/") + name);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  json::Result<RawCapture> capture = json::fromText<RawCapture>(std::string_view(bytes.constData(), bytes.size()));
  if (!capture) return std::nullopt;
  return std::move(*capture);
}

namespace {

// A raw session as the Inspector records it: a program, a named server and the byte counts.
InspectorSession rawSession(const QString& fixture, std::uint16_t port, bool cut) {
  InspectorSession session;
  session.id = Uuid::random();
  session.started = Date::fromUnix(1767181389.042);
  session.app.path = "/usr/bin/redis-cli";
  session.remote = {"10.232.0.2", port, std::nullopt};
  session.serverName = "cache.dev.internal";
  session.proto = SessionProtocol::tcp;
  session.phase = SessionPhase::complete;
  session.scheme = "tcp";
  session.raw = recordedRawCapture(fixture);
  if (session.raw) {
    // As when the server went on answering past the capture's budget.
    if (cut) session.raw->truncatedReceived = true;
    session.bytesSent = session.raw->capturedSent;
    session.bytesReceived = session.raw->capturedReceived + (cut ? 5'242'880 : 0);
    session.frameCount = static_cast<std::int64_t>(session.raw->frames.size());
  }
  return session;
}

InspectorSession programmed(InspectorSession session, std::string program, std::string server) {
  session.app.path = std::move(program);
  session.serverName = std::move(server);
  return session;
}

// A port without a decoder: the recorded bytes on a port nothing names, with nothing recognised.
InspectorSession noDecoder() {
  InspectorSession session =
      programmed(rawSession(QStringLiteral("redis-resp2.json"), 7000, false), "/usr/bin/nc", "queue.dev.internal");
  if (session.raw) session.raw->detected.reset();
  return session;
}

// A Postgres client that switched to TLS after its first bytes: relayed sealed from there.
InspectorSession sealed() {
  InspectorSession session = programmed(rawSession(QStringLiteral("postgres-tls.json"), 5432, false),
                                        "/usr/lib/postgresql/15/bin/psql", "db.dev.internal");
  session.disposition = SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS));
  session.bytesSent = 4'812;
  session.bytesReceived = 9'377;
  session.frameCount = 14;
  return session;
}

// A MySQL conversation the server cut off.
InspectorSession failed() {
  InspectorSession session =
      programmed(rawSession(QStringLiteral("mysql-error.json"), 3306, false), "/usr/bin/mariadb", "mysql.dev.internal");
  session.phase = SessionPhase::failed;
  session.failure = "Connection reset by peer (ECONNRESET) after 1.2 s";
  return session;
}

// A connection that has sent nothing yet.
InspectorSession quiet() {
  InspectorSession session = programmed(rawSession(QStringLiteral("redis-resp2.json"), 6379, false),
                                        "/usr/bin/redis-cli", "cache.dev.internal");
  session.raw = RawCapture{};
  session.phase = SessionPhase::open;
  session.bytesSent = 0;
  session.bytesReceived = 0;
  session.frameCount = 0;
  return session;
}

struct Held {
  std::unique_ptr<RawCaptureDetailViewModel> model;
};

void addScreen(ScreenRegistry& registry, const QString& name, bool dark, std::function<InspectorSession()> make,
               int tab, int height = 520) {
  auto held = std::make_shared<Held>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, dark, make, tab, height](ScreenStage& stage) -> QQuickWindow* {
         held->model = std::make_unique<RawCaptureDetailViewModel>();
         held->model->setTab(tab);
         held->model->select(make());
         held->model->flush();
         if (!stage.view.loadType(QStringLiteral("Corvane.Inspector.Data"), QStringLiteral("RawCaptureDetailView"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(held->model.get())}})) {
           return nullptr;
         }
         QQuickWindow* window = stage.view.window();
         window->setColor(brandColor(BrandColor::background, dark));
         QQuickItem* root = stage.view.rootItem();
         constexpr int width = 720;
         if (root != nullptr) {
           root->setX(16);
           root->setY(16);
           root->setWidth(width - 32);
           root->setHeight(height - 32);
         }
         window->resize(width, height);
         stage.view.show();
         for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
         return window;
       },
       [held] {
         if (held->model) held->model.release()->deleteLater();
       }});
}

}  // namespace

void registerRawCaptureDetailScreens(ScreenRegistry& registry) {
  using Tab = RawCaptureDetailViewModel::Tab;
  struct Screen {
    const char* name;
    QString fixture;
    std::uint16_t port;
    bool cut;
    int height;
    const char* program;
    const char* server;
  };
  const std::vector<Screen> screens{
      {"redis", QStringLiteral("redis-resp3.json"), 6379, true, 520, "/usr/bin/redis-cli", "cache.dev.internal"},
      {"mysql", QStringLiteral("mysql-select.json"), 3306, true, 520, "/usr/bin/mariadb", "mysql.dev.internal"},
      {"postgres", QStringLiteral("postgres-scram.json"), 5432, true, 700, "/usr/lib/postgresql/15/bin/psql",
       "db.dev.internal"},
      {"postgres-error", QStringLiteral("postgres-error.json"), 5432, false, 700, "/usr/lib/postgresql/15/bin/psql",
       "db.dev.internal"},
      {"mqtt", QStringLiteral("mqtt-v5.json"), 1883, true, 520, "/usr/bin/mosquitto_sub", "broker.dev.internal"},
      {"redis-resp3-types", QStringLiteral("redis-resp3-types.json"), 6379, false, 820, "/usr/bin/redis-cli",
       "cache.dev.internal"},
      {"postgres-pgbench", QStringLiteral("postgres-pgbench-extended.json"), 5432, false, 820,
       "/usr/lib/postgresql/15/bin/pgbench", "db.dev.internal"},
  };
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    const auto name = [&](const char* what) {
      return QStringLiteral("capture-analysis-raw-%1-%2").arg(QLatin1String(what), tone);
    };
    for (const Screen& screen : screens) {
      const QString fixture = screen.fixture;
      const std::uint16_t port = screen.port;
      const bool cut = screen.cut;
      const std::string program = screen.program;
      const std::string server = screen.server;
      addScreen(
          registry, name(screen.name), dark,
          [fixture, port, cut, program, server] { return programmed(rawSession(fixture, port, cut), program, server); },
          Tab::messagesTab, screen.height);
    }
    addScreen(
        registry, name("redis-hex"), dark, [] { return rawSession(QStringLiteral("redis-resp2.json"), 6379, false); },
        Tab::hexTab);
    addScreen(registry, name("no-decoder"), dark, noDecoder, Tab::messagesTab);
    addScreen(registry, name("sealed"), dark, sealed, Tab::messagesTab);
    addScreen(registry, name("failed"), dark, failed, Tab::messagesTab);
    addScreen(registry, name("no-bytes"), dark, quiet, Tab::messagesTab, 300);
  }
}

}  // namespace corvane
