#include "corvane/app/inspector/composerpanes/ComposerPanesScreens.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "corvane/app/inspector/composerpanes/ComposerDemo.hpp"
#include "corvane/app/inspector/composerpanes/ComposerResponseAreaModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerSidebarModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerVariablesPanelModel.hpp"

namespace corvane {
namespace {

// The screens' transport: it hands over the events it was given, then answers with its response,
// or, without one, holds the send until it is cancelled.
class ScreenTransport final : public ComposerTransport {
 public:
  std::vector<StreamEvent> events;
  std::optional<ComposerResponse> response;

  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest&, const ComposerOptions&,
                                                               const EventCallback& onEvent,
                                                               ComposerCancel* cancel) override {
    for (const StreamEvent& event : events) onEvent(event);
    if (response) return *response;
    if (cancel) {
      cancel->setWaker([this] {
        std::lock_guard inner(mutex_);
        woken_ = true;
        wake_.notify_all();
      });
    }
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return woken_; });
    return std::unexpected(ComposerTransportError{ComposerTransportError::Kind::cancelled, "cancelled"});
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

void settle(const std::function<bool()>& done, int limitMs = 3000) {
  QDeadlineTimer deadline(limitMs);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

// One screen's own Composer: a scratch folder, secrets in memory, the demo's data.
struct Held {
  QTemporaryDir folder;
  std::shared_ptr<ScreenTransport> transport = std::make_shared<ScreenTransport>();
  std::unique_ptr<ComposerStore> store;
  std::unique_ptr<QObject> model;
  std::unique_ptr<QWebSocketServer> server;
  std::vector<std::unique_ptr<QWebSocket>> clients;

  ClockPtr clock;

  void make() {
    store = std::make_unique<ComposerStore>(
        ComposerStorage(std::filesystem::path(folder.path().toStdString()) / "composer", clock),
        std::make_shared<MemorySecretStore>());
    store->setTransport(transport);
    fillComposerDemo(*store, clock->now());
  }
  const ComposerRequest* saved(const std::string& name) const {
    for (const ComposerCollection& collection : store->collections()) {
      for (const ComposerRequest& request : collection.allRequests()) {
        if (request.name == name) {
          for (const ComposerRequest& kept : collection.requests) {
            if (kept.id == request.id) return &kept;
          }
          for (const ComposerFolder& f : collection.folders) {
            for (const ComposerRequest& kept : f.requests) {
              if (kept.id == request.id) return &kept;
            }
          }
        }
      }
    }
    return nullptr;
  }
};

using Prepare = std::function<QObject*(Held&)>;

void addScreen(ScreenRegistry& registry, const ClockPtr& clock, const QString& base, const char* type, int width,
               int height, const Prepare& prepare) {
  for (const bool dark : {false, true}) {
    auto held = std::make_shared<std::unique_ptr<Held>>();
    const QString name = base + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                  [held, clock, dark, type, width, height, prepare](ScreenStage& stage) -> QQuickWindow* {
                    *held = std::make_unique<Held>();
                    (*held)->clock = clock;
                    (*held)->make();
                    QObject* model = prepare(**held);
                    const QByteArray qml =
                        QByteArray("import QtQuick\nimport Corvane.Inspector.Composerpanes\n") + type +
                        " { required property var shown; model: shown; width: " + QByteArray::number(width) +
                        "; height: " + QByteArray::number(height) + " }\n";
                    if (!stage.view.loadData(qml, QUrl(QStringLiteral("qrc:/corvane/screens/ComposerPanes.qml")),
                                             {{QStringLiteral("shown"), QVariant::fromValue(model)}})) {
                      return nullptr;
                    }
                    return showStagedView(stage, width, height, dark);
                  },
                  [held] {
                    if (!*held) return;
                    // The view lets go of the model only once it is emptied: everything the model
                    // reads goes after it, through the event loop, in this order.
                    Held& gone = **held;
                    if (gone.model) gone.model.release()->deleteLater();
                    for (auto& client : gone.clients) client.release()->deleteLater();
                    if (gone.server) gone.server.release()->deleteLater();
                    if (gone.store) gone.store.release()->deleteLater();
                    held->reset();
                  }});
  }
}

ComposerResponseAreaModel* area(Held& held) {
  auto* model = new ComposerResponseAreaModel(held.store.get());
  held.model.reset(model);
  return model;
}

void openSaved(Held& held, const std::string& name) {
  if (const ComposerRequest* request = held.saved(name)) held.store->openRequest(request->id);
}

}  // namespace

void registerComposerPanesScreens(ScreenRegistry& registry, ClockPtr clock) {
  addScreen(registry, clock, QStringLiteral("composer-sidebar"), "ComposerSidebar", 280, 640, [](Held& held) {
    auto* model = new ComposerSidebarModel(held.store.get());
    held.model.reset(model);
    return model;
  });
  addScreen(registry, clock, QStringLiteral("composer-variables"), "ComposerVariablesPanel", 290, 560, [](Held& held) {
    openSaved(held, "List users");
    held.store->setSecret("demo-token-not-shown", held.store->draft().auth.secretRef);
    auto* model = new ComposerVariablesPanelModel(held.store.get());
    held.model.reset(model);
    return model;
  });
  constexpr int areaWidth = 960;
  constexpr int areaHeight = 440;
  addScreen(registry, clock, QStringLiteral("composer-response-empty"), "ComposerResponseArea", areaWidth, areaHeight,
            [](Held& held) {
              openSaved(held, "List users");
              return area(held);
            });
  addScreen(registry, clock, QStringLiteral("composer-response-waiting"), "ComposerResponseArea", areaWidth, areaHeight,
            [](Held& held) {
              openSaved(held, "List users");
              held.store->send();
              return area(held);
            });
  addScreen(registry, clock, QStringLiteral("composer-response-streaming"), "ComposerResponseArea", areaWidth,
            areaHeight, [](Held& held) {
              openSaved(held, "Order feed");
              const char* orders[] = {R"({"order":1041,"state":"paid"})", R"({"order":1042,"state":"packed"})",
                                      R"({"order":1041,"state":"shipped"})", R"({"order":1043,"state":"paid"})"};
              for (const char* data : orders) {
                StreamEvent event;
                event.received = held.clock->now();
                event.event = "order";
                event.data = data;
                held.transport->events.push_back(event);
              }
              held.store->send();
              ComposerStore* store = held.store.get();
              settle([store] { return store->liveEvents().size() == 4; });
              return area(held);
            });
  addScreen(registry, clock, QStringLiteral("composer-response-cancelled"), "ComposerResponseArea", areaWidth,
            areaHeight, [](Held& held) {
              openSaved(held, "List users");
              held.store->send();
              held.store->cancelSend();
              return area(held);
            });
  addScreen(registry, clock, QStringLiteral("composer-response-failed"), "ComposerResponseArea", areaWidth, areaHeight,
            [](Held& held) {
              ComposerRequest draft = *held.saved("Remove user");
              draft.url = "{{baseUrl}}/{{apiVersion}}/users/{{selectedUserId}}";
              held.store->setDraft(draft, draft.id);
              held.store->send();
              return area(held);
            });
  addScreen(registry, clock, QStringLiteral("composer-response-received"), "ComposerResponseArea", areaWidth,
            areaHeight, [](Held& held) {
              openSaved(held, "List users");
              held.transport->response = composerDemoListOutcome(held.clock->now()).response;
              held.store->send();
              ComposerStore* store = held.store.get();
              settle([store] { return !store->isSending(); });
              auto* model = area(held);
              model->pane()->flush();
              return model;
            });
  addScreen(registry, clock, QStringLiteral("composer-response-history"), "ComposerResponseArea", areaWidth, areaHeight,
            [](Held& held) {
              held.store->openHistoryEntry(held.store->history()[1]);
              auto* model = area(held);
              model->pane()->flush();
              return model;
            });
  addScreen(registry, clock, QStringLiteral("composer-response-events"), "ComposerResponseArea", areaWidth, areaHeight,
            [](Held& held) {
              held.store->openHistoryEntry(held.store->history()[2]);
              auto* model = area(held);
              model->pane()->selectTab(static_cast<int>(ComposerResponsePaneModel::Tab::events));
              return model;
            });
  addScreen(registry, clock, QStringLiteral("composer-response-timing"), "ComposerResponseArea", areaWidth, areaHeight,
            [](Held& held) {
              held.store->openHistoryEntry(held.store->history()[0]);
              auto* model = area(held);
              model->pane()->selectTab(static_cast<int>(ComposerResponsePaneModel::Tab::timing));
              return model;
            });
  addScreen(registry, clock, QStringLiteral("composer-response-request"), "ComposerResponseArea", areaWidth, areaHeight,
            [](Held& held) {
              held.store->openHistoryEntry(held.store->history()[0]);
              auto* model = area(held);
              model->pane()->selectTab(static_cast<int>(ComposerResponsePaneModel::Tab::request));
              return model;
            });
  addScreen(registry, clock, QStringLiteral("composer-websocket"), "ComposerResponseArea", areaWidth, areaHeight,
            [](Held& held) {
              held.server = std::make_unique<QWebSocketServer>(QStringLiteral("chat"), QWebSocketServer::NonSecureMode);
              held.server->listen(QHostAddress::LocalHost, 0);
              QObject::connect(held.server.get(), &QWebSocketServer::newConnection, [h = &held] {
                while (QWebSocket* client = h->server->nextPendingConnection()) {
                  h->clients.emplace_back(client);
                  QObject::connect(client, &QWebSocket::textMessageReceived, [client](const QString& text) {
                    client->sendTextMessage(QStringLiteral(R"({"from":"server","echo":"%1","online":3})").arg(text));
                  });
                }
              });
              ComposerRequest chat = *held.saved("Chat room");
              chat.url = "ws://127.0.0.1:" + std::to_string(held.server->serverPort()) + "/rooms/{{room}}";
              held.store->setDraft(chat, chat.id);
              auto* model = area(held);
              held.store->send();
              ComposerStore* store = held.store.get();
              settle([store] { return store->webSocket().state() == ComposerWebSocket::State::open; });
              model->webSocket()->setMessage(QStringLiteral("hello {{room}}"));
              model->webSocket()->send();
              settle([store] { return store->webSocket().messages().size() >= 4; });
              model->webSocket()->setMessage(QStringLiteral("{\"typing\": true}"));
              return model;
            });
}

}  // namespace corvane
