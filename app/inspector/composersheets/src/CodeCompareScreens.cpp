#include "corvane/app/composersheets/CodeCompareScreens.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include "corvane/app/composerpanes/ComposerDemo.hpp"
#include "corvane/app/composersheets/CaptureCompareSheetModel.hpp"
#include "corvane/app/composersheets/CodeExportSheetModel.hpp"
#include "corvane/app/composersheets/ComposerSheetFrame.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

// The screens' server: every send gets the demo's recorded "List users" answer.
class RecordedAnswer final : public ComposerTransport {
 public:
  explicit RecordedAnswer(ComposerResponse response) : response_(std::move(response)) {}
  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest&, const ComposerOptions&,
                                                               const EventCallback&, ComposerCancel*) override {
    return response_;
  }

 private:
  ComposerResponse response_;
};

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The exchange a program made earlier: the same call, answered by an older build of the server
// over older data.
InspectorSession capturedListUsers(const ComposerResponse& now) {
  InspectorSession s;
  s.id = Uuid::random();
  s.sequence = 318;
  s.started = Date::fromUnix(1'767'000'000);
  s.app.path = "/usr/bin/node";
  s.remote = {"10.20.0.14", 443, std::nullopt};
  s.serverName = "staging.api.example.com";
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{"GET",
                                "/v2/users?limit=20",
                                "HTTP/1.1",
                                {{"Host", "staging.api.example.com"}, {"Accept", "application/json"}},
                                {}};
  std::vector<HTTPHeader> headers = now.headers;
  for (HTTPHeader& header : headers) {
    if (header.isNamed("Server")) header.value = "nginx/1.20.1";
    if (header.isNamed("Cache-Control")) header.value = "max-age=60";
  }
  headers.push_back({"X-Served-By", "api-old-3"});
  HTTPResponseRecord response{200, "OK", headers, {}};
  // The same list before a user's e-mail changed and the newest user joined.
  response.body.data = bytesOf(R"({"page":1,"total":41,"users":[)"
                               R"({"id":7,"name":"Ada Lovelace","email":"ada@example.dev","admin":true},)"
                               R"({"id":8,"name":"Grace Hopper","email":"grace@old.example.dev","admin":false}]})");
  response.body.size = static_cast<std::int64_t>(response.body.data.size());
  s.response = response;
  s.timing.completed = 0.212;
  s.bytesReceived = 1840;
  return s;
}

struct Held {
  QTemporaryDir folder;
  std::unique_ptr<ComposerStore> store;
  std::unique_ptr<ComposerSheetFrame> frame;
  std::unique_ptr<QObject> content;
  UserDefaultsPtr defaults;
};

using Prepare = std::function<void(Held&, ClockPtr)>;

void settle(const std::function<bool()>& done) {
  QDeadlineTimer deadline(3000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

ComposerRequest bearerRequest() {
  ComposerRequest request;
  request.name = "Create user";
  request.method = "POST";
  request.url = "{{baseUrl}}/{{apiVersion}}/users";
  request.params = {{Uuid::random(), "notify", "true", true}};
  request.headers = {{Uuid::random(), "X-Request-Source", "composer", true}};
  request.auth.kind = ComposerAuthKind::bearer;
  request.body.kind = ComposerBodyKind::json;
  request.body.text = "{\n  \"name\": \"Ada Lovelace\",\n  \"role\": \"admin\"\n}";
  return request;
}

void addScreen(ScreenRegistry& registry, const ClockPtr& clock, const QString& base, const char* type,
               const Prepare& prepare) {
  for (const bool dark : {false, true}) {
    auto held = std::make_shared<std::unique_ptr<Held>>();
    registry.add(
        {base + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")),
         AppearanceValues{.dark = dark, .reduceMotion = true},
         [held, clock, dark, type, prepare](ScreenStage& stage) -> QQuickWindow* {
           *held = std::make_unique<Held>();
           Held& h = **held;
           const std::filesystem::path folder(h.folder.path().toStdString());
           h.store = std::make_unique<ComposerStore>(ComposerStorage(folder / "composer", clock),
                                                     std::make_shared<MemorySecretStore>());
           h.defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
           fillComposerDemo(*h.store, clock->now());
           prepare(h, clock);
           const QByteArray qml = QByteArray(
                                      "import QtQuick\nimport Corvane.ComposerSheets\n"
                                      "SheetFrame { required property var frameModel; required property var shown; "
                                      "model: frameModel; ") +
                                  type + " { anchors.fill: parent; model: shown } }\n";
           if (!stage.view.loadData(qml, QUrl(QStringLiteral("qrc:/corvane/screens/ComposerSheets.qml")),
                                    {{QStringLiteral("frameModel"), QVariant::fromValue<QObject*>(h.frame.get())},
                                     {QStringLiteral("shown"), QVariant::fromValue(h.content.get())}})) {
             return nullptr;
           }
           QQuickWindow* window = stage.view.window();
           window->setColor(brandColor(BrandColor::background, dark));
           window->resize(h.frame->sheetWidth(), h.frame->sheetHeight());
           stage.view.show();
           for (int pass = 0; pass < 6; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
           return window;
         },
         [held] {
           if (!*held) return;
           // The view lets go of the models first; they go through the event loop after it.
           Held& gone = **held;
           if (gone.content) gone.content.release()->deleteLater();
           if (gone.frame) gone.frame.release()->deleteLater();
           if (gone.store) gone.store.release()->deleteLater();
           held->reset();
         }});
  }
}

void codeSheet(Held& h, bool keep, CodeExport::Language language) {
  const ComposerRequest request = bearerRequest();
  h.store->setDraft(request, std::nullopt);
  h.store->setSecret("eyJhbGciOiJIUzI1NiJ9.demo", request.auth.secretRef);
  auto model = std::make_unique<CodeExportSheetModel>(h.store.get(), h.defaults);
  model->setLanguage(language);
  model->setKeepVariables(keep);
  h.frame = std::make_unique<ComposerSheetFrame>(ComposerSheetFrame::Content::Code, model->title(), model->width(),
                                                 model->height());
  h.content = std::move(model);
}

void compareSheet(Held& h, const ClockPtr& clock, bool send, CaptureCompare::Part part) {
  const ComposerRunOutcome recorded = composerDemoListOutcome(clock->now());
  const ComposerResponse answer = recorded.response.value_or(ComposerResponse{});
  h.store->setTransport(std::make_shared<RecordedAnswer>(answer));
  (void)h.store->openCapture(capturedListUsers(answer));
  if (send) {
    h.store->send();
    ComposerStore* store = h.store.get();
    settle([store] { return store->outcome() && store->outcome()->response; });
  }
  auto model = std::make_unique<CaptureCompareSheetModel>(h.store.get());
  model->setPart(part);
  h.frame = std::make_unique<ComposerSheetFrame>(ComposerSheetFrame::Content::Compare, model->title(), model->width(),
                                                 model->height());
  h.content = std::move(model);
}

}  // namespace

void registerCodeCompareScreens(ScreenRegistry& registry, ClockPtr clock) {
  using Part = CaptureCompare::Part;
  addScreen(registry, clock, QStringLiteral("composer-sheet-code"), "CodeExportSheet",
            [](Held& h, ClockPtr) { codeSheet(h, false, CodeExport::Language::python); });
  addScreen(registry, clock, QStringLiteral("composer-sheet-code-kept"), "CodeExportSheet",
            [](Held& h, ClockPtr) { codeSheet(h, true, CodeExport::Language::curl); });
  addScreen(registry, clock, QStringLiteral("composer-sheet-compare-waiting"), "CaptureCompareSheet",
            [](Held& h, ClockPtr c) { compareSheet(h, c, false, Part::headers); });
  addScreen(registry, clock, QStringLiteral("composer-sheet-compare-headers"), "CaptureCompareSheet",
            [](Held& h, ClockPtr c) { compareSheet(h, c, true, Part::headers); });
  addScreen(registry, clock, QStringLiteral("composer-sheet-compare-body"), "CaptureCompareSheet",
            [](Held& h, ClockPtr c) { compareSheet(h, c, true, Part::body); });
}

}  // namespace corvane
