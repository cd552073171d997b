#include "corvane/app/inspector/panes/SessionPanesScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>

#include "corvane/app/inspector/panes/DemoExchanges.hpp"
#include "corvane/app/inspector/panes/RequestPaneModel.hpp"
#include "corvane/app/inspector/panes/ResponsePaneModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

// The two panes side by side, as the session detail places them.
constexpr char pairQml[] = R"(
import QtQuick
import Corvane.Kit
import Corvane.Inspector.Panes

Row {
    id: pair
    required property var request
    required property var response
    width: 1120
    height: 560
    RequestPane { model: pair.request; width: (pair.width - 1) / 2; height: pair.height }
    Rectangle { width: 1; height: pair.height; color: Colors.brandHairline }
    ResponsePane { model: pair.response; width: (pair.width - 1) / 2; height: pair.height }
}
)";

struct Held {
  std::unique_ptr<RequestPaneModel> request;
  std::unique_ptr<ResponsePaneModel> response;
};

struct Case {
  const char* name;
  std::function<InspectorSession()> make;
  RequestPaneTab requestTab;
  ResponsePaneTab responseTab;
};

void addScreen(ScreenRegistry& registry, const Case& c, bool dark) {
  auto held = std::make_shared<Held>();
  const QString name =
      QStringLiteral("inspector-window-detail-%1-%2").arg(QLatin1String(c.name), dark ? "dark" : "light");
  registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                [held, dark, c](ScreenStage& stage) -> QQuickWindow* {
                  held->request = std::make_unique<RequestPaneModel>();
                  // As in the Inspector window, whose Composer is not part of these pictures.
                  held->request->setOpener([](const InspectorSession&) {});
                  held->response = std::make_unique<ResponsePaneModel>();
                  const InspectorSession session = c.make();
                  held->request->show(session, false);
                  held->response->show(session, false);
                  held->request->selectTab(static_cast<int>(c.requestTab));
                  held->response->selectTab(static_cast<int>(c.responseTab));
                  for (BodyViewModel* body : {held->request->body(), held->response->body()}) body->flush();
                  for (RawViewModel* raw : {held->request->raw(), held->response->raw()}) raw->flush();
                  if (!stage.view.loadData(
                          QByteArray(pairQml), QUrl(QStringLiteral("qrc:/corvane/screens/SessionPanes.qml")),
                          {{QStringLiteral("request"), QVariant::fromValue<QObject*>(held->request.get())},
                           {QStringLiteral("response"), QVariant::fromValue<QObject*>(held->response.get())}})) {
                    return nullptr;
                  }
                  QQuickWindow* window = stage.view.window();
                  window->setColor(brandColor(BrandColor::background, dark));
                  window->resize(1120, 560);
                  stage.view.show();
                  for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                  return window;
                },
                [held] {
                  if (held->request) held->request.release()->deleteLater();
                  if (held->response) held->response.release()->deleteLater();
                }});
}

}  // namespace

void registerSessionPanesScreens(ScreenRegistry& registry) {
  using RQ = RequestPaneTab;
  using RS = ResponsePaneTab;
  const std::vector<Case> cases{
      {"json-headers", demoJSONExchange, RQ::headers, RS::headers},
      {"json-body", demoJSONExchange, RQ::headers, RS::body},
      {"json-query", demoJSONExchange, RQ::query, RS::headers},
      {"json-raw", demoJSONExchange, RQ::raw, RS::raw},
      {"json-timing", demoJSONExchange, RQ::timing, RS::body},
      {"form-post", demoFormPost, RQ::body, RS::headers},
      {"not-found", demoNotFound, RQ::headers, RS::body},
      {"image", demoImageExchange, RQ::headers, RS::body},
      {"failed", demoFailedExchange, RQ::timing, RS::headers},
  };
  for (const bool dark : {false, true}) {
    for (const Case& c : cases) addScreen(registry, c, dark);
  }
}

}  // namespace corvane
