#pragma once
// The devices found on the local network, and those announced as new that the user has not seen
// yet. No scanner exists on this system yet: the list stays empty until one feeds it. Main thread.

#include <QObject>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/lan/LANDevice.hpp"

namespace corvane {

class LANMonitor : public QObject {
  Q_OBJECT

 public:
  explicit LANMonitor(bool isDemo, QObject* parent = nullptr);

  bool isDemo() const { return isDemo_; }
  const std::vector<LANDevice>& devices() const { return devices_; }
  // Announced as new and not yet seen by the user.
  const std::set<std::string>& newDeviceIDs() const { return newDeviceIDs_; }
  // The listed devices whose id is new, in list order.
  std::vector<LANDevice> newDevices() const;

  // Starts scanning once; a second call does nothing.
  void start();
  bool isStarted() const { return started_; }

  // What a scan found; each notifies only on a change.
  void setDevices(std::vector<LANDevice> devices);
  void setNewDeviceIDs(std::set<std::string> ids);

 Q_SIGNALS:
  void devicesChanged();
  void newDeviceIDsChanged();
  void started();

 private:
  bool isDemo_;
  bool started_ = false;
  std::vector<LANDevice> devices_;
  std::set<std::string> newDeviceIDs_;
};

}  // namespace corvane
