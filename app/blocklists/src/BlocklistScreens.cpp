#include "corvane/app/blocklists/BlocklistScreens.hpp"

#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "corvane/app/blocklists/BlocklistCenter.hpp"
#include "corvane/app/blocklists/BlocklistDetailModel.hpp"
#include "corvane/shared/blocklist/BlocklistCatalog.hpp"
#include "corvane/shared/blocklist/BlocklistStores.hpp"

namespace corvane {
namespace {

enum class Scene { updating, error, search, custom };

// The page's follow-ups, run when the stage says: a scene is drawn once everything it started is done.
class QueueScheduler final : public Scheduler {
 public:
  void post(Task task) override { tasks.push_back(std::move(task)); }
  TimerId scheduleAfter(std::chrono::nanoseconds, Task task) override {
    tasks.push_back(std::move(task));
    return ++last_;
  }
  TimerId scheduleRepeating(std::chrono::nanoseconds, Task) override { return ++last_; }
  void cancel(TimerId) override {}
  std::deque<Task> tasks;

 private:
  TimerId last_ = 0;
};

struct Stage {
  std::unique_ptr<QTemporaryDir> folder;
  std::shared_ptr<QueueScheduler> main;
  std::deque<std::function<void()>> jobs;
  bool holdDownloads = false;
  std::unique_ptr<BlocklistCenter> center;
  std::unique_ptr<BlocklistDetailModel> model;

  void settle() {
    for (int rounds = 0; rounds < 10000; ++rounds) {
      if (!jobs.empty()) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
      } else if (!main->tasks.empty()) {
        auto task = std::move(main->tasks.front());
        main->tasks.pop_front();
        task();
      } else {
        return;
      }
    }
  }
};

std::vector<std::string> trackerList() {
  std::vector<std::string> names(trackerSeed().begin(), trackerSeed().end());
  for (const char* name :
       {"ad.doubleclick.net", "googleads.g.doubleclick.net", "securepubads.g.doubleclick.net", "static.doubleclick.net",
        "cm.g.doubleclick.net", "pubads.g.doubleclick.net", "ad-emea.doubleclick.net", "ade.googlesyndication.com",
        "tpc.googlesyndication.com", "b.scorecardresearch.com", "sb.scorecardresearch.com", "pixel.quantserve.com"}) {
    names.emplace_back(name);
  }
  // The rest of a real hosts file's bulk.
  for (int i = 0; names.size() < 81'234; ++i) {
    names.push_back("t" + std::to_string(i % 977) + ".adserve-" + std::to_string(i / 977) + ".net");
  }
  return names;
}

void prepare(Stage& stage, Scene scene) {
  // The previous scene's view is gone by now; its page goes before its folder.
  stage.model.reset();
  stage.center.reset();
  stage.jobs.clear();
  stage.folder = std::make_unique<QTemporaryDir>();
  stage.main = std::make_shared<QueueScheduler>();
  const std::filesystem::path dir = stage.folder->path().toStdString();
  const std::string installed = "28 Dec 2026, 09:14";
  (void)BlocklistCacheStore::save("trackers", trackerList(), dir);
  (void)BlocklistCacheStore::save(
      "p2p", {"tracker.opentrackr.org", "open.stealth.si", "tracker.torrent.eu.org", "exodus.desync.com"}, dir);
  BlocklistConfigStore::Config config{
      {{"trackers", {true, installed, 81'234}}, {"malware", {false, "", 0}}, {"p2p", {false, "", 4}}}, {}};
  if (scene == Scene::updating) config.sources["malware"].enabled = true;
  if (scene == Scene::error) config.sources["p2p"] = {true, "21 Dec 2026, 08:02", 4};
  if (scene == Scene::custom) {
    config.custom = {"incoming.telemetry.mozilla.org", "location.services.mozilla.com", "spclient.wg.spotify.com",
                     "tracking.thunderbird.net"};
  }
  (void)BlocklistConfigStore::save(config, dir);

  auto feed =
      std::make_shared<const BlocklistFeed>(std::vector<std::string>{}, std::nullopt, [](const FeedRequest& request) {
        return FeedResponse{"The download from " + request.url + " failed: Could not resolve host: " +
                                request.url.substr(8, request.url.find('/', 8) - 8) + ".",
                            false,
                            0,
                            {}};
      });
  BlocklistCenter::Setup setup{
      .directory = dir,
      .feed = std::move(feed),
      .mainThread = stage.main,
      .background = [&stage](std::function<void()> work) { stage.jobs.push_back(std::move(work)); },
      .readAutoUpdate = [] { return true; },
      .storeAutoUpdate = [](bool) {},
      .nowText = [installed] { return installed; },
  };
  stage.center = std::make_unique<BlocklistCenter>(std::move(setup));
  stage.center->start(false);
  stage.settle();
  switch (scene) {
    case Scene::updating:
      stage.center->update("malware");
      // The download stays under way: its job is left in the queue.
      break;
    case Scene::error:
      stage.center->update("p2p");
      stage.settle();
      break;
    case Scene::search:
      stage.center->setQuery("doubleclick.net");
      stage.settle();
      break;
    case Scene::custom: break;
  }
  stage.model = std::make_unique<BlocklistDetailModel>(stage.center.get());
  if (scene == Scene::custom) stage.model->setCustomDraft(QStringLiteral("crash-stats.mozilla.org"));
}

}  // namespace

void registerBlocklistScreens(ScreenRegistry& registry, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const AppearanceValues appearance{.dark = dark, .reduceMotion = true};
  const auto stage = std::make_shared<Stage>();
  const struct {
    const char* name;
    Scene scene;
    int width;
  } scenes[] = {{"blocklist-detail-updating-", Scene::updating, 700},
                {"blocklist-detail-error-", Scene::error, 700},
                {"blocklist-detail-search-", Scene::search, 700},
                {"blocklist-detail-search-narrow-", Scene::search, 400},
                {"blocklist-detail-custom-", Scene::custom, 700}};
  for (const auto& [name, scene, width] : scenes) {
    registry.add({QString::fromLatin1(name) + tone, appearance,
                  [stage, scene = scene, width = width](ScreenStage& screen) -> QQuickWindow* {
                    prepare(*stage, scene);
                    // The page as the module catalogue frames it: on the window's background, 20 points in.
                    const QByteArray qml =
                        "import QtQuick\nimport Corvane.Kit\nimport Corvane.Blocklists\n"
                        "Rectangle { required property var panel; width: " +
                        QByteArray::number(width) +
                        "; height: page.implicitHeight + 40; color: Colors.brandBackground\n"
                        "  BlocklistDetail { id: page; x: 20; y: 20; width: parent.width - 40; model: panel } }\n";
                    if (!screen.view.loadData(qml, QUrl(QStringLiteral("qrc:/blocklist-detail.qml")),
                                              {{"panel", QVariant::fromValue(stage->model.get())}})) {
                      return nullptr;
                    }
                    return screen.view.window();
                  },
                  // The page's model stays until the next scene: the view still holds it now.
                  nullptr});
  }
}

}  // namespace corvane
