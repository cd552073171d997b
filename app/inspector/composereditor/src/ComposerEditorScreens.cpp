#include "corvane/app/inspector/composereditor/ComposerEditorScreens.hpp"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "corvane/app/inspector/composereditor/ComposerRequestEditorModel.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

constexpr char editorQml[] = R"(
import QtQuick
import Corvane.Inspector.Composereditor

ComposerRequestEditor {
    width: 1100
    height: 470
}
)";

struct Held {
  std::unique_ptr<QTemporaryDir> folder;
  std::unique_ptr<ComposerStore> store;
  std::unique_ptr<ComposerRequestEditorModel> editor;
};

struct NoPicker final : FilePicker {
  std::optional<std::string> pickFile(const std::vector<std::string>&) override { return std::nullopt; }
};

// A login request of a shop API, as a user would have written it.
ComposerRequest shopRequest() {
  ComposerRequest request;
  request.name = "Create order";
  request.method = "POST";
  request.url = "{{baseUrl}}/v1/orders?{{unknownFlag}}";
  request.params = {ComposerPair{.name = "expand", .value = "items"},
                    ComposerPair{.name = "dryRun", .value = "true", .enabled = false}};
  request.headers = {ComposerPair{.name = "Accept", .value = "application/json"},
                     ComposerPair{.name = "X-Request-Id", .value = "{{$uuid}}"},
                     ComposerPair{.name = "X-Tenant", .value = "{{tenant}}"}};
  request.body.kind = ComposerBodyKind::json;
  request.body.text =
      "{\n  \"customer\": \"{{customerId}}\",\n  \"items\": [\n    {\"sku\": \"TEA-042\", \"quantity\": 2}\n  ]\n}";
  request.body.form = {ComposerPair{.name = "grant_type", .value = "password"},
                       ComposerPair{.name = "username", .value = "{{user}}"}};
  request.body.parts = {ComposerPart{.name = "note", .value = "Second delivery"},
                        ComposerPart{.name = "invoice", .filePath = "/home/ada/Documents/invoice-2026-12.pdf"}};
  request.body.rawContentType = "text/csv";
  request.body.graphQLQuery = "query Orders($first: Int!) {\n  orders(first: $first) {\n    id\n    total\n  }\n}";
  request.body.graphQLVariables = "{\"first\": 10}";
  request.checks = {ComposerCheck{.subject = "status", .op = ComposerCheckOperator::equals, .expected = "201"},
                    ComposerCheck{.subject = "time", .op = ComposerCheckOperator::less, .expected = "300"},
                    ComposerCheck{.subject = "body.id", .op = ComposerCheckOperator::exists, .enabled = false}};
  request.extractions = {ComposerExtraction{.name = "orderId", .source = "body.id"}};
  request.auth.kind = ComposerAuthKind::bearer;
  request.auth.username = "ada";
  return request;
}

struct Case {
  const char* name;
  EditorTab tab;
  std::function<void(ComposerRequest&)> shape;
  bool saved = true;
  // Opened from a capture the Inspector showed masked, its bearer token left behind.
  bool maskedCapture = false;
};

InspectorSession maskedCapture() {
  InspectorSession s;
  s.scheme = "https";
  s.serverName = "shop.example.com";
  s.remote = {"203.0.113.8", 443, std::nullopt};
  s.request = HTTPRequestRecord{"POST",
                                "/v1/orders",
                                "HTTP/1.1",
                                {{"Authorization", "Bearer sk_live_" + std::string(secretMask)}},
                                CapturedBody{}};
  return s;
}

void addScreen(ScreenRegistry& registry, const Case& c, bool dark) {
  auto held = std::make_shared<Held>();
  const QString name = QStringLiteral("composer-editor-%1-%2").arg(QLatin1String(c.name), dark ? "dark" : "light");
  registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                [held, dark, c](ScreenStage& stage) -> QQuickWindow* {
                  held->folder = std::make_unique<QTemporaryDir>();
                  held->store = std::make_unique<ComposerStore>(
                      ComposerStorage(held->folder->path().toStdString(), std::make_shared<SystemClock>()),
                      std::make_shared<MemorySecretStore>());
                  ComposerStore& store = *held->store;
                  store.loadIfNeeded();
                  ComposerRequest request = shopRequest();
                  if (c.shape) c.shape(request);
                  if (c.maskedCapture) {
                    (void)store.openCapture(maskedCapture());
                  } else {
                    store.setDraft(request, std::nullopt);
                    store.setSecret("sk_live_demo", request.auth.secretRef);
                  }
                  if (c.saved) {
                    store.saveDraft();
                    if (c.tab == EditorTab::params)
                      store.editDraft([](ComposerRequest& r) { r.name = "Create order (copy)"; });
                  }
                  held->editor = std::make_unique<ComposerRequestEditorModel>(&store, std::make_shared<NoPicker>(),
                                                                              nullptr, QLocale::c());
                  held->editor->selectTab(static_cast<int>(c.tab));
                  held->editor->body()->flush();
                  if (!stage.view.loadData(
                          QByteArray(editorQml), QUrl(QStringLiteral("qrc:/corvane/screens/ComposerEditor.qml")),
                          {{QStringLiteral("model"), QVariant::fromValue<QObject*>(held->editor.get())}})) {
                    return nullptr;
                  }
                  QQuickWindow* window = stage.view.window();
                  window->setColor(brandColor(BrandColor::surface, dark));
                  window->resize(1100, 470);
                  stage.view.show();
                  for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                  return window;
                },
                [held] {
                  // The view lets go of the models first; the folder goes with the registry.
                  if (held->editor) held->editor.release()->deleteLater();
                  if (held->store) held->store.release()->deleteLater();
                }});
}

}  // namespace

void registerComposerEditorScreens(ScreenRegistry& registry) {
  const auto body = [](ComposerBodyKind kind) { return [kind](ComposerRequest& r) { r.body.kind = kind; }; };
  const auto auth = [](ComposerAuthKind kind) { return [kind](ComposerRequest& r) { r.auth.kind = kind; }; };
  const Case cases[] = {
      {"params", EditorTab::params, nullptr},
      {"headers", EditorTab::headers, nullptr, false},
      {"auth-none", EditorTab::auth, auth(ComposerAuthKind::none)},
      {"auth-bearer", EditorTab::auth, auth(ComposerAuthKind::bearer)},
      {"auth-basic", EditorTab::auth, auth(ComposerAuthKind::basic)},
      {"auth-apikey", EditorTab::auth, auth(ComposerAuthKind::apiKey)},
      {"auth-withheld", EditorTab::auth, nullptr, false, true},
      {"body-none", EditorTab::body, body(ComposerBodyKind::none)},
      {"body-json", EditorTab::body, body(ComposerBodyKind::json)},
      {"body-json-invalid", EditorTab::body,
       [](ComposerRequest& r) {
         r.body.kind = ComposerBodyKind::json;
         r.body.text = "{\n  \"customer\": \"c-17\",\n  \"items\": [1, 2,],\n}";
       }},
      {"body-form", EditorTab::body, body(ComposerBodyKind::form)},
      {"body-multipart", EditorTab::body, body(ComposerBodyKind::multipart)},
      {"body-raw", EditorTab::body,
       [](ComposerRequest& r) {
         r.body.kind = ComposerBodyKind::raw;
         r.body.text = "sku,quantity\nTEA-042,2\nCUP-007,1\n";
       }},
      {"body-graphql", EditorTab::body,
       [](ComposerRequest& r) {
         r.kind = ComposerRequestKind::graphql;
         r.body.kind = ComposerBodyKind::graphql;
       }},
      {"checks", EditorTab::checks, nullptr},
      {"settings", EditorTab::settings, nullptr},
      {"websocket", EditorTab::params,
       [](ComposerRequest& r) {
         r.kind = ComposerRequestKind::websocket;
         r.name = "Order feed";
         r.url = "wss://{{host}}/v1/orders/feed";
       }},
      {"grpc", EditorTab::params, [](ComposerRequest& r) { r.kind = ComposerRequestKind::grpc; }},
  };
  for (const bool dark : {false, true}) {
    for (const Case& c : cases) addScreen(registry, c, dark);
  }
}

}  // namespace corvane
