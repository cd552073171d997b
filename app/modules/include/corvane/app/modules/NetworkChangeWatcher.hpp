#pragma once
// The one watch on this computer's network for the Wi-Fi guard, the tunnel monitor and the kill
// switch: rtnetlink's link, address and route changes, and NetworkManager's PropertiesChanged on
// any of its objects (and NetworkManager starting or stopping). A burst of either is one
// `changed()`, on the main thread, once `coalescing` has passed since its first change; what
// changed is not said: each subscriber reads again. Main thread.
//
// Subscribing: connect to `changed` (ModuleManager::networkChanges() holds the application's).

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>

namespace corvane {

class InterfaceEvents;

class NetworkChangeWatcher : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds defaultCoalescing{200};

  // `busAddress` empty: the system bus.
  explicit NetworkChangeWatcher(const std::string& busAddress = {},
                                std::chrono::milliseconds coalescing = defaultCoalescing, QObject* parent = nullptr);
  ~NetworkChangeWatcher() override;

  bool watchingNetlink() const;
  bool watchingNetworkManager() const { return watchingNetworkManager_; }

 Q_SIGNALS:
  void changed();

 private Q_SLOTS:
  void networkManagerChanged();

 private:
  void poke();

  QDBusConnection bus_;
  std::unique_ptr<QDBusServiceWatcher> service_;
  bool watchingNetworkManager_ = false;
  QTimer coalesce_;
  std::unique_ptr<InterfaceEvents> events_;
};

}  // namespace corvane
