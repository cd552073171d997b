#include "corvane/app/inspector/streams/StreamsScreens.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <memory>
#include <mutex>
#include <set>

#include "corvane/app/inspector/streams/MemorySessionLog.hpp"
#include "corvane/app/inspector/streams/StreamAssembledViewModel.hpp"
#include "corvane/app/inspector/streams/StreamsTabViewModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {

namespace {

// The Qt main thread as the store's scheduler while a screen is made.
class ScreenScheduler final : public Scheduler {
 public:
  void post(Task task) override { scheduleAfter(std::chrono::nanoseconds(0), std::move(task)); }
  TimerId scheduleAfter(std::chrono::nanoseconds delay, Task task) override {
    const TimerId id = nextId_++;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay);
    QTimer::singleShot(ms, &context_, [this, id, task = std::move(task)] {
      if (cancelled_.erase(id) == 0) task();
    });
    return id;
  }
  TimerId scheduleRepeating(std::chrono::nanoseconds interval, Task task) override {
    const TimerId id = nextId_++;
    repeat(id, interval, std::make_shared<Task>(std::move(task)));
    return id;
  }
  void cancel(TimerId id) override { cancelled_.insert(id); }

 private:
  void repeat(TimerId id, std::chrono::nanoseconds interval, std::shared_ptr<Task> task) {
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(interval), &context_,
                       [this, id, interval, task] {
                         if (cancelled_.erase(id) != 0) return;
                         (*task)();
                         repeat(id, interval, task);
                       });
  }

  QObject context_;
  TimerId nextId_ = 1;
  std::set<TimerId> cancelled_;
};

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

StreamFrame demoFrame(const InspectorSession& session, std::int64_t index, double offset, FrameDirection direction,
                      FrameKind kind, std::string_view payload) {
  StreamFrame frame;
  frame.id = Uuid::random();
  frame.sessionID = session.id;
  frame.index = index;
  frame.offset = offset;
  frame.direction = direction;
  frame.kind = std::move(kind);
  frame.payload = bytesOf(payload);
  frame.size = static_cast<std::int64_t>(frame.payload.size());
  return frame;
}

InspectorSession demoSession(SessionProtocol proto, std::string app, std::string host, std::string path,
                             std::int64_t sequence) {
  InspectorSession session;
  session.id = Uuid::random();
  session.sequence = sequence;
  session.started = Date::now() - 95.4;
  session.app.path = std::move(app);
  session.proto = proto;
  session.remote = {"203.0.113.40", 443, host};
  session.serverName = host;
  session.scheme = "https";
  session.request = HTTPRequestRecord{"GET", std::move(path), "HTTP/1.1", {}, {}};
  return session;
}

struct Held {
  std::unique_ptr<InspectorStore> store;
  std::unique_ptr<StreamsTabViewModel> tab;
  std::unique_ptr<StreamAssembledViewModel> assembled;
};

// Runs the main thread's events until `done` holds; a screen made of a store that never answers
// shows what it has after two seconds.
void waitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(2000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

enum class StreamScreen { webSocket, answer, assembled, empty };

void addScreen(ScreenRegistry& registry, const QString& name, bool dark, StreamScreen screen) {
  auto held = std::make_shared<Held>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, dark, screen](ScreenStage& stage) -> QQuickWindow* {
         auto log = std::make_shared<MemorySessionLog>();
         std::optional<Uuid> shown;
         InspectorSession answer = demoAnswerStream();
         if (screen != StreamScreen::empty) {
           InspectorSession ws = demoWebSocketStream();
           log->put(answer);
           log->put(ws);
           shown = screen == StreamScreen::webSocket ? ws.id : answer.id;
         }
         InspectorStore::Options options;
         options.feed = log;
         options.mainThread = std::make_shared<ScreenScheduler>();
         options.background = [](std::function<void()> work) { work(); };
         held->store = std::make_unique<InspectorStore>(std::move(options));
         held->store->startViewing();
         held->tab = std::make_unique<StreamsTabViewModel>(StreamsTabParts{held->store.get(), [] { return true; }, {}});
         waitFor([&] { return held->store->rows().size() == (shown ? 2u : 0u); });
         if (shown) {
           held->tab->select(QString::fromStdString(shown->text()));
           waitFor([&] { return held->store->detailed().contains(*shown) && !held->store->loadingDetail(); });
         }
         QString type = QStringLiteral("StreamsTab");
         QObject* model = held->tab.get();
         int width = 1100;
         int height = 620;
         if (screen == StreamScreen::answer) held->tab->frameList()->toggle(3);
         if (screen == StreamScreen::webSocket) held->tab->frameList()->toggle(0);
         if (screen == StreamScreen::assembled) {
           held->assembled = std::make_unique<StreamAssembledViewModel>();
           held->assembled->show(held->store->detailed().at(answer.id), false);
           type = QStringLiteral("StreamAssembledView");
           model = held->assembled.get();
           width = 720;
           height = 360;
         }
         if (!stage.view.loadType(QStringLiteral("Corvane.Inspector.Streams"), type,
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}})) {
           return nullptr;
         }
         QQuickWindow* window = stage.view.window();
         window->setColor(brandColor(BrandColor::background, dark));
         if (QQuickItem* root = stage.view.rootItem()) {
           root->setWidth(width);
           root->setHeight(height);
         }
         window->resize(width, height);
         stage.view.show();
         for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
         return window;
       },
       [held] {
         if (held->store) held->store->stopViewing();
         if (held->tab) held->tab.release()->deleteLater();
         if (held->assembled) held->assembled.release()->deleteLater();
         if (held->store) held->store.release()->deleteLater();
       }});
}

}  // namespace

InspectorSession demoWebSocketStream() {
  InspectorSession s = demoSession(SessionProtocol::webSocket, "/usr/lib/slack/slack", "wss-primary.slack.com",
                                   "/websocket/gateway?version=4", 2);
  s.response = HTTPResponseRecord{101, "Switching Protocols", {}, {}};
  s.phase = SessionPhase::open;
  std::vector<StreamFrame> frames;
  const auto add = [&](double offset, FrameDirection direction, FrameKind kind, std::string_view payload) {
    frames.push_back(
        demoFrame(s, static_cast<std::int64_t>(frames.size()), offset, direction, std::move(kind), payload));
    return &frames.back();
  };
  add(0.041, FrameDirection::received, FrameKind::webSocketText(), R"({"type":"hello","region":"eu-central-1"})");
  add(0.052, FrameDirection::sent, FrameKind::webSocketText(),
      R"({"id":1,"type":"subscribe","channels":["C024BE91L","C024BE92M"]})");
  add(0.118, FrameDirection::received, FrameKind::webSocketText(), R"({"ok":true,"reply_to":1})");
  add(2.304, FrameDirection::received, FrameKind::webSocketText(),
      R"({"type":"message","channel":"C024BE91L","user":"U2147483697","text":"The build on main is green again."})");
  StreamFrame* packed = add(4.870, FrameDirection::received, FrameKind::webSocketText(),
                            R"({"type":"user_typing","channel":"C024BE91L","user":"U2147483697"})");
  packed->inflated = true;
  add(9.512, FrameDirection::sent, FrameKind::webSocketBinary(), std::string("\x08\x96\x01\x12\x04ping\x1a\x02ok", 11));
  add(30.001, FrameDirection::sent, FrameKind::webSocketControl(9), "");
  add(30.044, FrameDirection::received, FrameKind::webSocketControl(10), "");
  add(47.230, FrameDirection::sent, FrameKind::webSocketText(),
      R"({"id":2,"type":"message","channel":"C024BE91L","text":"Thanks, merging now."})");
  add(47.391, FrameDirection::received, FrameKind::webSocketText(),
      R"({"ok":true,"reply_to":2,"ts":"1735457391.000200"})");
  s.frameCount = static_cast<std::int64_t>(frames.size());
  for (const StreamFrame& frame : frames)
    (frame.direction == FrameDirection::sent ? s.bytesSent : s.bytesReceived) += frame.size + 6;
  s.frames = std::move(frames);
  return s;
}

InspectorSession demoAnswerStream() {
  InspectorSession s =
      demoSession(SessionProtocol::serverSentEvents, "/usr/bin/node", "api.anthropic.com", "/v1/messages", 1);
  s.request->method = "POST";
  s.response = HTTPResponseRecord{200, "OK", {{"content-type", "text/event-stream"}}, {}};
  s.phase = SessionPhase::open;
  std::vector<StreamFrame> frames;
  const auto event = [&](std::string name, std::string_view data) {
    frames.push_back(demoFrame(s, static_cast<std::int64_t>(frames.size()),
                               0.412 + 0.061 * static_cast<double>(frames.size()), FrameDirection::received,
                               FrameKind::sseEvent(std::move(name)), data));
    return &frames.back();
  };
  StreamFrame* start = event(
      "message_start",
      R"({"type":"message_start","message":{"id":"msg_01XFDUDYJgAACzvnptvVoYEL","role":"assistant","model":"claude-sonnet-4","content":[]}})");
  start->eventID = "1";
  start->retry = 3000;
  event("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
  for (const std::string_view piece : {"The failing test reads ", "the config file before ", "the fixture writes it, ",
                                       "so it sees the previous run's ", "values. Move the write ",
                                       "into SetUp() and the test ", "passes on a clean checkout."}) {
    event("content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
                                     std::string(piece) + R"("}})");
  }
  event("ping", R"({"type": "ping"})");
  s.frameCount = static_cast<std::int64_t>(frames.size());
  for (const StreamFrame& frame : frames) s.bytesReceived += frame.size + 24;
  s.bytesSent = 2841;
  s.frames = std::move(frames);
  return s;
}

void registerStreamsScreens(ScreenRegistry& registry) {
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    addScreen(registry, QStringLiteral("inspector-window-streams-websocket-%1").arg(tone), dark,
              StreamScreen::webSocket);
    addScreen(registry, QStringLiteral("inspector-window-streams-sse-%1").arg(tone), dark, StreamScreen::answer);
    addScreen(registry, QStringLiteral("inspector-window-streams-assembled-%1").arg(tone), dark,
              StreamScreen::assembled);
    addScreen(registry, QStringLiteral("inspector-window-streams-empty-%1").arg(tone), dark, StreamScreen::empty);
  }
}

}  // namespace corvane
