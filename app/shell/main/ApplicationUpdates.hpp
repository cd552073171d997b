#pragma once
// The application's updates, put together at start-up: the updater (ours, signed, outside demo
// mode; the demo's stand-in in demo mode, which only shows what the screens look like), the update
// driver with its card in a floating window of its own, the Updates pane's model for the Settings
// section, and outside demo mode the update lock coordinator, wired to the driver, to the filter
// (client, rules link, controller) and to the banner's root link. Main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/AppModelLink.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/app/updates/CorvaneUpdateDriver.hpp"
#include "corvane/app/updates/UpdateLockCoordinator.hpp"
#include "corvane/app/updates/UpdatesPane.hpp"

class QQmlEngine;

namespace corvane::program {

class ApplicationUpdates : public QObject {
  Q_OBJECT

 public:
  struct Settings {
    bool demo = false;
    AppModel* model = nullptr;
    InterfaceSettings* interface = nullptr;
    QQmlEngine* engine = nullptr;
    // None: ours (SignedFeedUpdater) outside demo mode, the demo's in demo mode.
    UpdaterPtr updater;
    // The queue of the updater's blocking calls; none: a thread of its own.
    SchedulerPtr worker;
    // The filter build installed with this application.
    std::string filterVersionInBundle;
    // Quits and starts the installed application, once the update is in place.
    std::function<void()> relaunch;
  };

  explicit ApplicationUpdates(Settings settings, QObject* parent = nullptr);
  ~ApplicationUpdates() override;

  CorvaneUpdateDriver& driver() { return *driver_; }
  // None in demo mode.
  UpdateLockCoordinator* coordinator() const { return coordinator_.get(); }
  UpdatesPaneModel* pane() const { return pane_.get(); }
  // The card's floating window, made at its first show.
  QQuickWindow* cardWindow() const { return card_ ? card_->window() : nullptr; }
  // The tray panel's root link reads the update lock's record from here.
  void attachRootLink(AppModelLink* link);

 private:
  void present(bool shown);
  void followManaged();

  Settings settings_;
  UpdaterPtr updater_;
  SchedulerPtr worker_;
  std::unique_ptr<UpdateLockCoordinator> coordinator_;
  std::unique_ptr<CorvaneUpdateDriver> driver_;
  std::unique_ptr<UpdatesPaneModel> pane_;
  std::unique_ptr<QmlView> card_;
};

}  // namespace corvane::program
