#include "corvane/app/connections/ConnectionLog.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

FlowEvent flow(int port) {
  FlowEvent event;
  event.id = Uuid::random();
  event.remote.port = static_cast<std::uint16_t>(port);
  return event;
}

std::vector<int> ports(const ConnectionLog& log) {
  std::vector<int> result;
  for (const auto& event : log.events()) result.push_back(event.remote.port);
  return result;
}

TEST(ConnectionLog, KeepsTheNewestFirstAndTrimsTheOldestBeyondItsCapacity) {
  ConnectionLog log(3);
  int changed = 0;
  QObject::connect(&log, &ConnectionLog::eventsChanged, [&] { ++changed; });
  for (int port = 1; port <= 5; ++port) log.append(flow(port));
  EXPECT_EQ(ports(log), (std::vector<int>{5, 4, 3}));
  EXPECT_EQ(changed, 5);
}

TEST(ConnectionLog, TheApplicationsLogHoldsFiveHundred) {
  ConnectionLog log;
  EXPECT_EQ(log.capacity(), 500u);
  for (int port = 0; port < 501; ++port) log.append(flow(port));
  ASSERT_EQ(log.events().size(), 500u);
  EXPECT_EQ(log.events().front().remote.port, 500);
  EXPECT_EQ(log.events().back().remote.port, 1);
}

TEST(ConnectionLog, TheSameEventAppendedTwiceIsListedTwice) {
  // The log is a record of what arrived; it does not merge by id.
  ConnectionLog log;
  std::vector<Uuid> appended;
  QObject::connect(&log, &ConnectionLog::eventAppended, [&](const FlowEvent& event) { appended.push_back(event.id); });
  const FlowEvent event = flow(443);
  log.append(event);
  log.append(event);
  EXPECT_EQ(log.events().size(), 2u);
  EXPECT_EQ(appended, (std::vector<Uuid>{event.id, event.id}));
}

TEST(ConnectionLog, AZeroCapacityKeepsNothingAndSaysNothing) {
  ConnectionLog log(0);
  int changed = 0;
  QObject::connect(&log, &ConnectionLog::eventsChanged, [&] { ++changed; });
  log.append(flow(1));
  EXPECT_TRUE(log.events().empty());
  EXPECT_EQ(changed, 0);
}

}  // namespace
}  // namespace corvane
