// The Composer's views offscreen with Qt Quick's software renderer: the request editor's first
// frame (made, laid out and drawn over a store with a saved request); the whole Composer tab's
// first frame (the sidebar with collections and history, the editor, the variables panel and the
// response pane showing a JSON answer); one key press typed
// into a 1 MiB JSON body (the edit written into the draft and the frame drawn again), and the JSON
// check that runs once typing pauses; and a code block's first frame with a 1 MiB text (a request
// as sent, exported code), laid out line by line as it scrolls into view.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composereditor/BodyChecks.hpp"
#include "corvane/app/inspector/composereditor/ComposerRequestEditorModel.hpp"
#include "corvane/app/inspector/window/InspectorComposerTabModel.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace {

using namespace corvane;

struct NoPicker final : FilePicker {
  std::optional<std::string> pickFile(const std::vector<std::string>&) override { return std::nullopt; }
};

// A JSON array of small orders, about `bytes` long, one member per line.
std::string jsonBody(std::size_t bytes) {
  std::string text = "[\n";
  for (int i = 0; text.size() < bytes; ++i) {
    text += "  {\"id\": " + std::to_string(i) + ", \"sku\": \"TEA-" + std::to_string(i % 997) +
            "\", \"quantity\": 2, \"note\": \"second delivery\"},\n";
  }
  text += "  {\"id\": -1}\n]\n";
  return text;
}

struct Stage {
  QTemporaryDir folder;
  ComposerStore store{ComposerStorage(folder.path().toStdString(), std::make_shared<SystemClock>()),
                      std::make_shared<MemorySecretStore>()};
  ComposerRequestEditorModel editor{&store, std::make_shared<NoPicker>(), nullptr, QLocale::c()};
  QQmlEngine engine;
  QmlView view{engine};

  explicit Stage(ComposerRequest request) {
    kit::prepareEngine(engine);
    store.loadIfNeeded();
    store.setDraft(std::move(request), std::nullopt);
    store.saveDraft();
  }
  bool load() {
    return view.loadType("Corvane.Inspector.Composereditor", "ComposerRequestEditor",
                         {{"model", QVariant::fromValue<QObject*>(&editor)}, {"width", 1100}, {"height", 470}});
  }
};

ComposerRequest sampleRequest() {
  ComposerRequest request;
  request.name = "Create order";
  request.method = "POST";
  request.url = "{{baseUrl}}/v1/orders";
  request.params = {ComposerPair{.name = "expand", .value = "items"}};
  request.headers = {ComposerPair{.name = "Accept", .value = "application/json"},
                     ComposerPair{.name = "X-Request-Id", .value = "{{$uuid}}"}};
  request.body.kind = ComposerBodyKind::json;
  request.body.text = "{\"customer\": \"{{customerId}}\"}";
  return request;
}

void BM_ComposerEditorFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto stage = std::make_unique<Stage>(sampleRequest());
    state.ResumeTiming();
    if (!stage->load()) {
      state.SkipWithError("the request editor did not load");
      return;
    }
    stage->view.window()->resize(1100, 470);
    stage->view.show();
    const QImage frame = stage->view.window()->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
    state.PauseTiming();
    stage.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ComposerEditorFirstFrame)->Unit(benchmark::kMillisecond);

QQuickItem* findItem(QQuickItem* item, const QString& name) {
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// Answers every send at once with a small JSON body, as a quick server would.
class JsonTransport final : public ComposerTransport {
 public:
  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest& request, const ComposerOptions&,
                                                               const EventCallback&, ComposerCancel*) override {
    ComposerResponse response;
    response.status = 200;
    response.reason = "OK";
    response.finalURL = request.url;
    response.headers = {{"Content-Type", "application/json"}};
    const std::string body = jsonBody(4096);
    response.body.assign(body.begin(), body.end());
    response.size = body.size();
    response.timing.total = 0.042;
    return response;
  }
};

// The whole tab over a store with two collections of a few folders, a history, and a response on
// show: made, laid out and drawn.
void BM_ComposerTabFirstFrame(benchmark::State& state) {
  QTemporaryDir folder;
  ComposerStore store(ComposerStorage(folder.path().toStdString(), std::make_shared<SystemClock>()),
                      std::make_shared<MemorySecretStore>());
  store.setTransport(std::make_shared<JsonTransport>());
  store.loadIfNeeded();
  for (int c = 0; c < 2; ++c) {
    store.newCollection(c == 0 ? "Orders API" : "Payments");
    ComposerCollection collection = store.collections().back();
    for (int f = 0; f < 3; ++f) {
      ComposerFolder held;
      held.name = "Folder " + std::to_string(f);
      for (int i = 0; i < 6; ++i) {
        ComposerRequest request = sampleRequest();
        request.name = "Request " + std::to_string(f * 6 + i);
        held.requests.push_back(request);
      }
      collection.folders.push_back(held);
    }
    store.updateCollection(collection);
  }
  store.setDraft(sampleRequest(), std::nullopt);
  for (int i = 0; i < 5; ++i) {
    store.send();
    while (store.isSending()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QQmlEngine engine;
  kit::prepareEngine(engine);
  for (auto _ : state) {
    state.PauseTiming();
    auto tab = std::make_unique<InspectorComposerTabModel>(&store);
    tab->appeared();
    state.ResumeTiming();
    QmlView view(engine);
    if (!view.loadType("Corvane.Inspector.Window", "InspectorComposerTab",
                       {{"model", QVariant::fromValue<QObject*>(tab.get())}, {"width", 1280}, {"height", 860}})) {
      state.SkipWithError("the Composer tab did not load");
      return;
    }
    view.window()->resize(1280, 860);
    view.show();
    const QImage frame = view.window()->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
    state.PauseTiming();
    const QQuickItem* result = findItem(view.window()->contentItem(), QStringLiteral("responseResult"));
    if (result == nullptr || !result->isVisible()) {
      state.SkipWithError("no response on show");
      return;
    }
    // The view goes before the models it shows.
    view.clear();
    tab.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ComposerTabFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ComposerKeyPressInMegabyteJsonBody(benchmark::State& state) {
  ComposerRequest request = sampleRequest();
  request.body.text = jsonBody(1 << 20);
  Stage stage(std::move(request));
  stage.editor.selectTab(static_cast<int>(EditorTab::body));
  if (!stage.load()) {
    state.SkipWithError("the request editor did not load");
    return;
  }
  QQuickWindow* window = stage.view.window();
  window->resize(1100, 470);
  stage.view.show();
  QCoreApplication::processEvents();
  QQuickItem* input = findItem(window->contentItem(), QStringLiteral("codeEditorInput"));
  if (input == nullptr) {
    state.SkipWithError("no body editor");
    return;
  }
  input->forceActiveFocus();
  input->setProperty("cursorPosition", 40);
  (void)window->grabWindow();
  int typed = 0;
  for (auto _ : state) {
    // Alternately a letter and its removal, so the body stays the same size.
    const bool erase = (typed++ % 2) == 1;
    const int key = erase ? Qt::Key_Backspace : Qt::Key_A;
    const QString text = erase ? QString() : QStringLiteral("a");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
    QCoreApplication::processEvents();
    const QImage frame = window->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
  }
  if (stage.store.draft().body.text.size() < (1 << 20)) state.SkipWithError("the keys did not reach the body");
}
BENCHMARK(BM_ComposerKeyPressInMegabyteJsonBody)->Unit(benchmark::kMillisecond);

// The check that follows a pause in typing: the JSON status of the 1 MiB body and whether it has a
// pretty form.
void BM_ComposerJsonStatusOfMegabyteBody(benchmark::State& state) {
  const std::string body = jsonBody(1 << 20);
  for (auto _ : state) {
    const JsonStatus status = jsonStatus(body);
    benchmark::DoNotOptimize(status.kind);
    benchmark::DoNotOptimize(parsesAsJson(body));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ComposerJsonStatusOfMegabyteBody)->Unit(benchmark::kMillisecond);

// A code block given a 1 MiB text: made, its lines cut, the visible ones laid out, and drawn.
void BM_CodeBlockFirstFrameOfMegabyteText(benchmark::State& state) {
  const QString text = QString::fromStdString(jsonBody(1 << 20));
  QQmlEngine engine;
  kit::prepareEngine(engine);
  for (auto _ : state) {
    QmlView view(engine);
    if (!view.loadType("Corvane.Inspector.Composerkit", "CodeBlock",
                       {{"text", text}, {"width", 900}, {"height", 400}})) {
      state.SkipWithError("the code block did not load");
      return;
    }
    view.window()->resize(900, 400);
    view.show();
    const QImage frame = view.window()->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
    if (findItem(view.window()->contentItem(), QStringLiteral("codeBlockLines")) == nullptr) {
      state.SkipWithError("the text was not laid out line by line");
      return;
    }
    state.PauseTiming();
    view.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CodeBlockFirstFrameOfMegabyteText)->Unit(benchmark::kMillisecond);

}  // namespace

CORVANE_QT_BENCHMARK_MAIN(QApplication)
