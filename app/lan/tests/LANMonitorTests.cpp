// The LAN monitor's new devices: the listed ones whose id is new, in list order; changes notify
// only when something differs; start runs once.

#include "corvane/app/lan/LANMonitor.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

LANDevice device(const char* mac, const char* ip) { return LANDevice{mac, ip}; }

TEST(LANMonitor, NewDevicesAreTheListedOnesWithANewIdInListOrder) {
  LANMonitor monitor(false);
  EXPECT_TRUE(monitor.newDevices().empty());
  monitor.setDevices({device("a", "10.0.0.1"), device("b", "10.0.0.2"), device("c", "10.0.0.3")});
  monitor.setNewDeviceIDs({"c", "a", "gone"});
  const std::vector<LANDevice> expected{device("a", "10.0.0.1"), device("c", "10.0.0.3")};
  EXPECT_EQ(monitor.newDevices(), expected) << "an id with no listed device adds nothing";
}

TEST(LANMonitor, EqualValuesNotifyNobodyAndStartRunsOnce) {
  LANMonitor monitor(true);
  int ids = 0;
  int started = 0;
  QObject::connect(&monitor, &LANMonitor::newDeviceIDsChanged, [&] { ++ids; });
  QObject::connect(&monitor, &LANMonitor::started, [&] { ++started; });
  monitor.setNewDeviceIDs({"a"});
  monitor.setNewDeviceIDs({"a"});
  EXPECT_EQ(ids, 1);
  monitor.start();
  monitor.start();
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(monitor.isStarted());
}

}  // namespace
}  // namespace corvane
