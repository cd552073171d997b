#include "ApplicationUpdates.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <stdexcept>

#include "corvane/app/updates/DemoUpdater.hpp"
#include "corvane/app/updates/FilterUpdateLock.hpp"
#include "corvane/app/updates/LogindRestart.hpp"
#include "corvane/app/updates/SignedFeedUpdater.hpp"
#include "corvane/platform/linux/PkexecPrivilegedCommand.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace corvane::program {
namespace {

// The card's distance from the top of the screen's free area.
constexpr int cardTopMargin = 16;

}  // namespace

ApplicationUpdates::ApplicationUpdates(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
  AppModel* model = settings_.model;
  if (!model || !settings_.engine) throw std::invalid_argument("The updates need the model and the engine.");
  const AppCentres::Environment& environment = model->centres().environment();
  const std::string shortVersion = environment.shortVersion.value_or("");

  updater_ = settings_.updater;
  if (!updater_) {
    // An installed program never falls back to the stand-in: it exists for demo mode alone.
    if (settings_.demo) {
      updater_ = std::make_shared<DemoUpdater>(shortVersion);
    } else {
      updater_ = std::make_shared<SignedFeedUpdater>(UpdaterSettings::installed(shortVersion),
                                                     std::make_shared<PkexecPrivilegedCommand>());
    }
  }
  worker_ = settings_.worker ? settings_.worker : std::make_shared<ThreadScheduler>("quillot.corvane.updates");

  CorvaneUpdateDriver::Environment drive;
  drive.updater = updater_;
  drive.mainThread = environment.mainThread;
  drive.worker = worker_;
  drive.clock = environment.clock;
  drive.defaults = environment.defaults;
  drive.relaunch = settings_.relaunch;
  drive.shortVersion = shortVersion;
  drive.build = environment.buildVersion;
  drive.installOffers = !settings_.demo && CorvaneUpdateDriver::installOffersFromEnvironment();
  driver_ = std::make_unique<CorvaneUpdateDriver>(std::move(drive));
  driver_->setPresenter([this](bool shown) { present(shown); });

  // Outside demo mode the lock keeps the network paused while the package replaces the filter.
  if (!settings_.demo) {
    coordinator_ =
        std::make_unique<UpdateLockCoordinator>(environment.defaults, environment.clock, environment.mainThread);
    QPointer<CorvaneUpdateDriver> driver(driver_.get());
    coordinator_->setHud([driver](UpdateLockHUDPhase phase) {
      if (driver) driver->showLockPhase(phase);
    });
    coordinator_->setBuildVersion([version = settings_.filterVersionInBundle] { return version; });
    coordinator_->setRestarter(requestLogindRestart);
    driver_->setUpdateLock(coordinator_.get());
    coordinator_->attach(std::make_shared<FilterUpdateLock>(model->centres().client(), model->centres().rulesLink(),
                                                            &model->centres().controller()));
  }

  pane_ = std::make_unique<UpdatesPaneModel>(driver_.get(), hostOf(UpdaterSettings::primaryFeedURL),
                                             hostOf(UpdaterSettings::fallbackFeedURL));
  if (InterfaceSettings* interface = settings_.interface) {
    const auto follow = [this, interface] { pane_->setGeek(interface->mode() == UIMode::geek); };
    follow();
    connect(interface, &InterfaceSettings::modeChanged, this, follow);
  }
  followManaged();
  connect(&model->centres().managed(), &ManagedSettingsCenter::settingsChanged, this,
          &ApplicationUpdates::followManaged);

  // Demo mode checks only when asked.
  driver_->start(!settings_.demo);
}

ApplicationUpdates::~ApplicationUpdates() {
  // A check or download under way ends now, so the quit does not wait for it.
  updater_->stop();
  driver_->setPresenter({});
  card_.reset();
  pane_.reset();
  driver_.reset();
  coordinator_.reset();
}

void ApplicationUpdates::attachRootLink(AppModelLink* link) {
  if (link) link->setUpdateLockCoordinator(coordinator_.get());
}

void ApplicationUpdates::followManaged() {
  const ManagedSettings& managed = settings_.model->centres().managed().settings();
  pane_->setManaged(managed.updateChecks, managed.updateInstall, managed.lockSettings);
  // What an organisation forces is what the updater does; the pane shows it locked.
  if (managed.updateChecks && *managed.updateChecks != driver_->automaticChecks()) {
    pane_->setAutomaticChecks(*managed.updateChecks);
  }
  if (managed.updateInstall && *managed.updateInstall != driver_->automaticDownloads()) {
    pane_->setAutomaticDownloads(*managed.updateInstall);
  }
}

void ApplicationUpdates::present(bool shown) {
  if (!shown) {
    if (QQuickWindow* window = cardWindow()) window->hide();
    return;
  }
  if (!card_) {
    card_ = std::make_unique<QmlView>(*settings_.engine);
    if (!card_->loadType(QStringLiteral("Corvane.Updates"), QStringLiteral("UpdateHUD"),
                         {{QStringLiteral("model"), QVariant::fromValue<QObject*>(driver_->model())}})) {
      qWarning("Corvane: the update card did not load: %s", qPrintable(card_->errorText()));
      card_.reset();
      return;
    }
    QQuickWindow* window = card_->window();
    window->setTitle(QStringLiteral("Corvane Update"));
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    window->setColor(Qt::transparent);
    // The window takes the card's size as its texts change.
    if (QQuickItem* root = card_->rootItem()) {
      const auto fit = [window, root] {
        window->resize(static_cast<int>(root->implicitWidth()), static_cast<int>(root->implicitHeight()));
      };
      fit();
      connect(root, &QQuickItem::implicitHeightChanged, window, fit);
    }
  }
  QQuickWindow* window = card_->window();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    window->setPosition(area.center().x() - window->width() / 2, area.top() + cardTopMargin);
  }
  window->show();
}

}  // namespace corvane::program
