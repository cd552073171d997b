#include "corvane/app/updates/UpdatesScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <memory>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ScreenTime.hpp"
#include "corvane/app/updates/UpdatesPane.hpp"

namespace corvane {
namespace {

// The pane's driver reads its state from here; no call is ever made in a picture.
class PictureUpdater final : public Updater {
 public:
  explicit PictureUpdater(std::optional<std::string> source) : source_(std::move(source)) {}
  std::optional<std::string> packageManagerSource() override { return source_; }
  std::expected<std::optional<UpdateItem>, std::string> check() override { return std::nullopt; }
  std::expected<std::filesystem::path, std::string> download(const UpdateItem&, const Progress&) override {
    return std::unexpected("no downloads in pictures");
  }
  std::expected<void, PrivilegedCommandError> install(const std::filesystem::path&, const UpdateItem&) override {
    return std::unexpected(PrivilegedCommandError{});
  }
  std::string installedVersion() const override { return "1.4.2"; }

 private:
  std::optional<std::string> source_;
};

struct Stage {
  QTemporaryDir folder;
  std::unique_ptr<UpdateHUDModel> card;
  std::unique_ptr<CorvaneUpdateDriver> driver;
  std::unique_ptr<UpdatesPaneModel> pane;
};

QString tone(bool dark) { return dark ? QStringLiteral("-dark") : QStringLiteral("-light"); }

void addCard(ScreenRegistry& registry, const QString& name, bool dark, UpdateCardContent content) {
  auto held = std::make_shared<Stage>();
  registry.add(
      {QStringLiteral("update-card-") + name + tone(dark), AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, content](ScreenStage& stage) -> QQuickWindow* {
         held->card = std::make_unique<UpdateHUDModel>();
         held->card->showScreen(content);
         if (!stage.view.loadType(QStringLiteral("Corvane.Updates"), QStringLiteral("UpdateHUD"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(held->card.get())}})) {
           return nullptr;
         }
         QQuickWindow* window = stage.view.window();
         // Layouts settle wrapped texts' heights only on a shown window, over a few passes.
         stage.view.show();
         for (int pass = 0; pass < 3; ++pass) {
           QCoreApplication::processEvents();
           if (QQuickItem* root = stage.view.rootItem()) {
             window->resize(static_cast<int>(root->implicitWidth()), static_cast<int>(root->implicitHeight()));
           }
         }
         return window;
       },
       [held] {
         if (held->card) held->card.release()->deleteLater();
       }});
}

struct PaneCase {
  const char* name;
  bool geek;
  std::optional<std::string> source;
  std::optional<bool> managedInstall;
  bool lockSettings;
};

void addPane(ScreenRegistry& registry, const PaneCase& pane, bool dark, int width) {
  auto held = std::make_shared<Stage>();
  registry.add(
      {QStringLiteral("update-pane-") + pane.name + tone(dark), AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, pane, width](ScreenStage& stage) -> QQuickWindow* {
         auto clock = std::make_shared<StillClock>();
         auto scheduler =
             std::make_shared<StillScheduler>(/*runsPosted=*/true);  // the picture's updater answers at once
         auto defaults = std::make_shared<UserDefaults>(
             std::filesystem::path(held->folder.filePath(QStringLiteral("defaults.json")).toStdString()), clock);
         // Checked three hours before the picture.
         (void)defaults->setDouble(CorvaneUpdateDriver::lastCheckKey, clock->now().sinceReference - 3 * 3600);
         held->driver = std::make_unique<CorvaneUpdateDriver>(
             CorvaneUpdateDriver::Environment{std::make_shared<PictureUpdater>(pane.source), scheduler, scheduler,
                                              clock, defaults, nullptr, "1.4.2", "142"});
         held->driver->start();
         held->pane = std::make_unique<UpdatesPaneModel>(held->driver.get(), "updates.quillot.net",
                                                         "updates-fallback.quillot.net");
         held->pane->setGeek(pane.geek);
         held->pane->setManaged(std::nullopt, pane.managedInstall, pane.lockSettings);
         if (!stage.view.loadType(QStringLiteral("Corvane.Updates"), QStringLiteral("UpdatesPane"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(held->pane.get())}})) {
           return nullptr;
         }
         QCoreApplication::processEvents();
         QQuickWindow* window = stage.view.window();
         if (QQuickItem* root = stage.view.rootItem()) {
           root->setWidth(width - 48);
           root->setX(24);
           root->setY(24);
           stage.view.show();
           for (int pass = 0; pass < 3; ++pass) {
             QCoreApplication::processEvents();
             window->resize(width, static_cast<int>(root->implicitHeight()) + 48);
           }
           window->setColor(brandColor(BrandColor::background, stage.appearance.values().dark));
         }
         return window;
       },
       [held] {
         if (held->pane) held->pane.release()->deleteLater();
         if (held->driver) held->driver.release()->deleteLater();
       }});
}

}  // namespace

void registerUpdatesScreens(ScreenRegistry& registry) {
  for (const bool dark : {false, true}) {
    addCard(registry, QStringLiteral("checking"), dark, updatescreens::checking());
    addCard(registry, QStringLiteral("offer"), dark, updatescreens::offer("1.5.0", appVersionText("1.4.2", "142")));
    UpdateCardContent download = updatescreens::downloading(std::string("1.5.0"));
    download.progress = 0.42;
    download.detail = megabytesProgressText(19'152'000, 45'600'000);
    addCard(registry, QStringLiteral("download"), dark, download);
    addCard(registry, QStringLiteral("installing"), dark, updatescreens::installing());
    addCard(registry, QStringLiteral("up-to-date"), dark, updatescreens::upToDate(appVersionText("1.4.2", "142")));
    addCard(registry, QStringLiteral("error"), dark,
            updatescreens::error("The update package's digest does not match the signed digest, so it was not "
                                 "installed."));
    addCard(registry, QStringLiteral("finishing"), dark, *updatescreens::lockPhase(UpdateLockHUDPhase::finishing, ""));
    addCard(registry, QStringLiteral("restart"), dark,
            *updatescreens::lockPhase(UpdateLockHUDPhase::restartNeeded, ""));
    addCard(registry, QStringLiteral("updated"), dark,
            *updatescreens::lockPhase(UpdateLockHUDPhase::finished, "1.5.0"));

    addPane(registry, {"simple", false, std::nullopt, std::nullopt, false}, dark, 640);
    addPane(registry, {"geek", true, std::nullopt, std::nullopt, false}, dark, 760);
    addPane(registry, {"geek-narrow", true, std::nullopt, std::nullopt, false}, dark, 480);
    addPane(registry,
            {"apt-managed", false, std::string("Quillot (stable/main, updates.quillot.net)"), std::nullopt, false},
            dark, 640);
    addPane(registry, {"managed-lock", false, std::nullopt, true, false}, dark, 640);
    addPane(registry, {"managed-locked-settings", true, std::nullopt, std::nullopt, true}, dark, 760);
  }
}

}  // namespace corvane
