#pragma once
// A message bus of one test alone (PrivateMessageBus, in a folder of its own) and the Qt
// connections made to it, each named uniquely in this process and closed with the object.

#include <unistd.h>

#include <QDBusConnection>
#include <QString>
#include <filesystem>
#include <vector>

#include "PrivateMessageBus.hpp"
#include "TempFolder.hpp"

namespace corvane::testing {

class QtPrivateBus {
 public:
  // `services`: a folder of D-Bus service files the bus starts on demand.
  explicit QtPrivateBus(const std::filesystem::path& services = {}) : bus_(folder_.path(), services) {}
  ~QtPrivateBus() {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
  }
  QtPrivateBus(const QtPrivateBus&) = delete;
  QtPrivateBus& operator=(const QtPrivateBus&) = delete;

  bool ready() const { return bus_.ready(); }
  QString address() const { return QString::fromStdString(bus_.address()); }

  // A new connection to the bus.
  QDBusConnection connect() {
    static int made = 0;
    names_.push_back(QStringLiteral("private-bus-%1-%2").arg(::getpid()).arg(++made));
    return QDBusConnection::connectToBus(address(), names_.back());
  }

 private:
  TempFolder folder_;
  PrivateMessageBus bus_;
  std::vector<QString> names_;
};

}  // namespace corvane::testing
