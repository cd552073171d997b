// The Composer's panes offscreen with Qt Quick's software renderer: an 8 MiB JSON response shown
// by the response pane (from the outcome reaching the store to its first lines laid out, plus the
// frame drawn), and a sidebar of 1 000 saved requests brought up to date after a rename (the rows
// recomputed and applied, plus the frame drawn). The store's own work (saving files, the history
// entry) is not counted: only the views'.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <string>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerpanes/ComposerResponseAreaModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerSidebarModel.hpp"
#include "corvane/app/kit/KitEngine.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "support/QtBenchmarkMain.hpp"

namespace {

using namespace corvane;

// A JSON array of small orders, about `bytes` long, on one line as a server sends it.
std::string jsonBody(std::size_t bytes) {
  std::string text = "[";
  for (int i = 0; text.size() < bytes; ++i) {
    text += "{\"id\":" + std::to_string(i) + ",\"sku\":\"TEA-" + std::to_string(i % 997) +
            "\",\"quantity\":2,\"note\":\"second delivery\"},";
  }
  text += "{\"id\":-1}]";
  return text;
}

// Answers every send at once, with its two responses in turn: the body view lays out a body it
// is given again only once, so each send must bring another.
class FixedTransport final : public ComposerTransport {
 public:
  FixedTransport(ComposerResponse first, ComposerResponse second) : responses_{std::move(first), std::move(second)} {}
  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest&, const ComposerOptions&,
                                                               const EventCallback&, ComposerCancel*) override {
    return responses_[turn_++ % 2];
  }

 private:
  ComposerResponse responses_[2];
  std::size_t turn_ = 0;
};

struct Stage {
  QTemporaryDir folder;
  ComposerStore store{ComposerStorage(folder.path().toStdString(), std::make_shared<SystemClock>()),
                      std::make_shared<MemorySecretStore>()};
  QQmlEngine engine;
  QmlView view{engine};

  Stage() {
    kit::prepareEngine(engine);
    store.loadIfNeeded();
  }
  bool load(const char* type, QObject* model, int width, int height) {
    if (!view.loadType("Corvane.Inspector.Composerpanes", type,
                       {{"model", QVariant::fromValue(model)}, {"width", width}, {"height", height}})) {
      return false;
    }
    view.window()->resize(width, height);
    view.show();
    return true;
  }
};

void BM_ComposerResponseShowsEightMiBJson(benchmark::State& state) {
  const std::string body = jsonBody(8u << 20);
  ComposerResponse response;
  response.status = 200;
  response.reason = "OK";
  response.headers = {{"Content-Type", "application/json"}};
  response.body.assign(body.begin(), body.end());
  response.size = body.size();
  Stage stage;
  ComposerResponse other = response;
  // The last id, -1, becomes -2: the same size, still JSON.
  other.body[other.body.size() - 3] = '2';
  stage.store.setTransport(std::make_shared<FixedTransport>(response, other));
  ComposerRequest request;
  request.url = "https://api.example/orders";
  // The outcome's arrival, heard before the pane hears it.
  QElapsedTimer clock;
  QObject::connect(&stage.store, &ComposerStore::outcomeChanged, [&] {
    if (stage.store.outcome()) clock.start();
  });
  ComposerResponseAreaModel area(&stage.store);
  if (!stage.load("ComposerResponseArea", &area, 1100, 440)) {
    state.SkipWithError("the response area did not load");
    return;
  }
  BodyViewModel* bodyModel = area.pane()->body();
  for (auto _ : state) {
    stage.store.setDraft(request, std::nullopt);
    QCoreApplication::processEvents();
    stage.store.send();
    // The store's finishing (the history entry among it) runs inside this loop; the time stops when
    // the body's lines are on show.
    qint64 shown = -1;
    const auto watch = QObject::connect(bodyModel, &BodyViewModel::changed, [&] {
      if (shown < 0 && bodyModel->state() == BodyViewModel::State::Lines) shown = clock.nsecsElapsed();
    });
    QElapsedTimer limit;
    limit.start();
    while (shown < 0 && limit.elapsed() < 20'000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::usleep(200);
    }
    QObject::disconnect(watch);
    if (shown < 0) {
      state.SkipWithError("the body was never shown");
      return;
    }
    QElapsedTimer draw;
    draw.start();
    const QImage frame = stage.view.window()->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
    state.SetIterationTime(static_cast<double>(shown + draw.nsecsElapsed()) / 1e9);
    bodyModel->flush();
  }
  if (area.pane()->state() != ComposerResponsePaneModel::State::Result) state.SkipWithError("no response shown");
  // The view goes before the models it shows.
  stage.view.clear();
}
BENCHMARK(BM_ComposerResponseShowsEightMiBJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ComposerSidebarOfThousandRequestsUpdated(benchmark::State& state) {
  Stage stage;
  ComposerCollection collection = stage.store.collections().front();
  collection.name = "Orders API";
  for (int folder = 0; folder < 10; ++folder) {
    ComposerFolder f;
    f.name = "Folder " + std::to_string(folder);
    for (int i = 0; i < 90; ++i) {
      ComposerRequest request;
      request.name = "Request " + std::to_string(folder * 90 + i);
      request.method = i % 3 == 0 ? "POST" : "GET";
      f.requests.push_back(request);
    }
    collection.folders.push_back(f);
  }
  for (int i = 0; i < 100; ++i) {
    ComposerRequest request;
    request.name = "Top " + std::to_string(i);
    collection.requests.push_back(request);
  }
  stage.store.updateCollection(collection);
  ComposerSidebarModel sidebar(&stage.store);
  if (!stage.load("ComposerSidebar", &sidebar, 280, 800)) {
    state.SkipWithError("the sidebar did not load");
    return;
  }
  (void)stage.view.window()->grabWindow();
  const Uuid renamed = collection.folders[0].requests[0].id;
  int turn = 0;
  for (auto _ : state) {
    // The store saves the file and tells its change; the sidebar's own update is what is timed.
    stage.store.renameRequest(renamed, "Renamed " + std::to_string(turn++));
    QElapsedTimer clock;
    clock.start();
    sidebar.flush();
    const QImage frame = stage.view.window()->grabWindow();
    benchmark::DoNotOptimize(frame.constBits());
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
  }
  if (sidebar.rowsShown().size() < 1000) state.SkipWithError("the rows are missing");
  stage.view.clear();
}
BENCHMARK(BM_ComposerSidebarOfThousandRequestsUpdated)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

CORVANE_QT_BENCHMARK_MAIN(QApplication)
