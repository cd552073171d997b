#include "corvane/app/inspector/RawCaptureDetailScreens.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/inspector/RawCaptureDetailViewModel.hpp"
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

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

InspectorSession rawSession(const QString& fixture, std::uint16_t port, bool cut) {
  InspectorSession session;
  session.id = Uuid::random();
  session.remote = {"10.232.0.2", port, std::nullopt};
  session.scheme = "tcp";
  session.raw = recordedRawCapture(fixture);
  // As when the server went on answering past the capture's budget.
  if (cut && session.raw) session.raw->truncatedReceived = true;
  return session;
}

// A streamed answer of a coding agent's model, as the Inspector keeps its server-sent events.
InspectorSession anthropicStream() {
  InspectorSession session;
  session.id = Uuid::random();
  session.remote = {"160.79.104.10", 443, std::string("api.anthropic.com")};
  session.scheme = "https";
  session.serverName = "api.anthropic.com";
  std::vector<StreamFrame> frames;
  const auto event = [&](std::string name, std::string_view data) {
    StreamFrame frame;
    frame.id = Uuid::random();
    frame.sessionID = session.id;
    frame.index = static_cast<std::int64_t>(frames.size());
    frame.offset = 0.412 + 0.037 * static_cast<double>(frames.size());
    frame.direction = FrameDirection::received;
    frame.kind = FrameKind::sseEvent(std::move(name));
    frame.payload = bytesOf(data);
    frame.size = static_cast<std::int64_t>(frame.payload.size());
    frames.push_back(std::move(frame));
  };
  event("message_start", R"({"type":"message_start","message":{"id":"msg_01","role":"assistant","content":[]}})");
  event("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
  event("content_block_delta",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"The failing test reads "}})");
  event("content_block_delta",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"the config before "}})");
  event("content_block_delta",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"the fixture writes it; "}})");
  event(
      "content_block_delta",
      R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"move the write into SetUp."}})");
  event("content_block_stop", R"({"type":"content_block_stop","index":0})");
  event("message_stop", R"({"type":"message_stop"})");
  session.frames = std::move(frames);
  return session;
}

struct Held {
  std::unique_ptr<RawCaptureDetailViewModel> model;
};

void addScreen(ScreenRegistry& registry, const QString& name, bool dark, std::function<InspectorSession()> make,
               int tab, int height = 460) {
  auto held = std::make_shared<Held>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, dark, make, tab, height](ScreenStage& stage) -> QQuickWindow* {
         held->model = std::make_unique<RawCaptureDetailViewModel>();
         held->model->setTab(tab);
         held->model->select(make());
         held->model->flush();
         if (!stage.view.loadType(QStringLiteral("Corvane.Inspector"), QStringLiteral("RawCaptureDetailView"),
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
  };
  const std::vector<Screen> screens{
      {"redis", QStringLiteral("redis-resp3.json"), 6379, true, 460},
      {"mysql", QStringLiteral("mysql-select.json"), 3306, true, 460},
      {"postgres", QStringLiteral("postgres-scram.json"), 5432, true, 640},
      {"postgres-error", QStringLiteral("postgres-error.json"), 5432, false, 640},
      {"mqtt", QStringLiteral("mqtt-v5.json"), 1883, true, 460},
      {"redis-resp3-types", QStringLiteral("redis-resp3-types.json"), 6379, false, 760},
      {"postgres-pgbench", QStringLiteral("postgres-pgbench-extended.json"), 5432, false, 760},
  };
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (const Screen& screen : screens) {
      const QString fixture = screen.fixture;
      const std::uint16_t port = screen.port;
      const bool cut = screen.cut;
      const int height = screen.height;
      addScreen(
          registry, QStringLiteral("capture-analysis-raw-%1-%2").arg(QLatin1String(screen.name), tone), dark,
          [fixture, port, cut] { return rawSession(fixture, port, cut); }, Tab::messagesTab, height);
    }
    addScreen(
        registry, QStringLiteral("capture-analysis-raw-redis-frames-%1").arg(tone), dark,
        [] { return rawSession(QStringLiteral("redis-resp2.json"), 6379, false); }, Tab::streamsTab);
    addScreen(
        registry, QStringLiteral("capture-analysis-raw-postgres-hex-%1").arg(tone), dark,
        [] { return rawSession(QStringLiteral("postgres-tls.json"), 5432, false); }, Tab::hexTab);
    addScreen(registry, QStringLiteral("capture-analysis-streams-ai-answer-%1").arg(tone), dark, anthropicStream,
              Tab::streamsTab);
  }
}

}  // namespace corvane
