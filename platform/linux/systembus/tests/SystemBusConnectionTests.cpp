// The system bus connection: opened on first use and kept, opened again once closed, and never
// kept when a step of opening it or the owner's preparation fails.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cerrno>

#include "FakePolkitAuthority.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/systembus/SystemBusConnection.hpp"

namespace corvane {
namespace {

TEST(SystemBusConnection, AnAddressNobodyListensOnGivesTheErrorAndKeepsNothing) {
  testing::TempFolder folder;
  SystemBusConnection connection({.address = "unix:path=" + (folder / "nobody").string()});
  const auto first = connection.bus();
  ASSERT_FALSE(first);
  EXPECT_LT(first.error(), 0);
  EXPECT_EQ(connection.current(), nullptr);
  EXPECT_FALSE(connection.bus()) << "tried again, still nobody";
}

TEST(SystemBusConnection, OpensOnceAndAgainAfterClosing) {
  testing::TempFolder folder;
  testing::PrivateBus daemon(folder.path());
  int prepared = 0;
  SystemBusConnection connection({.address = daemon.address(), .passFileHandles = true, .prepare = [&](sd_bus* bus) {
                                    ++prepared;
                                    return sd_bus_is_open(bus) > 0 ? 0 : -EIO;
                                  }});
  const auto first = connection.bus();
  ASSERT_TRUE(first) << first.error();
  EXPECT_GT(sd_bus_is_open(*first), 0);
  EXPECT_GT(sd_bus_can_send(*first, SD_BUS_TYPE_UNIX_FD), 0);
  const char* unique = nullptr;
  ASSERT_GE(sd_bus_get_unique_name(*first, &unique), 0);
  const std::string firstName = unique;

  const auto again = connection.bus();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first) << "an open connection is kept";
  EXPECT_EQ(prepared, 1);

  connection.close();
  EXPECT_EQ(connection.current(), nullptr);
  const auto reopened = connection.bus();
  ASSERT_TRUE(reopened) << reopened.error();
  ASSERT_GE(sd_bus_get_unique_name(*reopened, &unique), 0);
  EXPECT_NE(std::string(unique), firstName) << "a new connection on the bus";
  EXPECT_EQ(prepared, 2);
}

TEST(SystemBusConnection, APreparationThatFailsRefusesTheConnection) {
  testing::TempFolder folder;
  testing::PrivateBus daemon(folder.path());
  int refusals = 0;
  SystemBusConnection connection({.address = daemon.address(), .prepare = [&](sd_bus*) {
                                    ++refusals;
                                    return -ENOTCONN;
                                  }});
  const auto refused = connection.bus();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), -ENOTCONN);
  EXPECT_EQ(connection.current(), nullptr);
  EXPECT_FALSE(connection.bus());
  EXPECT_EQ(refusals, 2) << "each attempt is a new connection, prepared again";
}

}  // namespace
}  // namespace corvane
