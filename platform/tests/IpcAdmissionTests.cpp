// Admission at accept: a uid that may hold no role is closed before the server hears of it, each
// admitted uid holds at most its cap of open connections and gets a place back when one closes,
// refusals are told a bounded number of times, and the backlog follows the caps.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "IpcTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/IpcAdmission.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {
namespace {

using testing::eventually;
using testing::rawConnect;

IpcAdmission::Settings rootAndOwner(std::size_t perUID) {
  IpcAdmission::Settings settings;
  settings.mayConnect = [](uid_t uid) { return uid == 0 || uid == 1000; };
  settings.perUID = perUID;
  return settings;
}

TEST(IpcAdmission, AdmitsRootAndTheOwnerEachUpToItsCap) {
  using R = IpcAdmission::Refusal;
  struct Case {
    std::string name;
    std::vector<uid_t> uids;
    std::vector<std::optional<R>> outcomes;  // none: admitted
  };
  const std::vector<Case> cases{
      {"another user may hold no role", {2000}, {R::noRole}},
      {"the owner up to its cap", {1000, 1000, 1000}, {std::nullopt, std::nullopt, R::full}},
      {"each uid has a cap of its own",
       {1000, 1000, 0, 0, 0},
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, R::full}},
      {"a refused user takes no place",
       {2000, 2000, 2000, 1000, 1000},
       {R::noRole, R::noRole, R::noRole, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IpcAdmissionPtr admission = IpcAdmission::create(rootAndOwner(2));
    std::vector<IpcAdmission::Place> held;
    for (std::size_t i = 0; i < c.uids.size(); ++i) {
      auto place = admission->admit(c.uids[i], 1);
      if (c.outcomes[i]) {
        EXPECT_FALSE(place.has_value()) << "try " << i;
        if (!place) {
          EXPECT_EQ(place.error(), *c.outcomes[i]) << "try " << i;
        }
      } else {
        ASSERT_TRUE(place.has_value()) << "try " << i;
        held.push_back(*place);
      }
    }
  }
}

TEST(IpcAdmission, APlaceComesBackWhenItsLastCopyGoes) {
  const IpcAdmissionPtr admission = IpcAdmission::create(rootAndOwner(1));
  auto first = admission->admit(1000, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(admission->open(1000), 1u);
  IpcAdmission::Place copy = *first;
  first->reset();
  EXPECT_FALSE(admission->admit(1000, 1)) << "a copy still holds the place";
  copy.reset();
  EXPECT_EQ(admission->open(1000), 0u);
  EXPECT_TRUE(admission->admit(1000, 1));
}

TEST(IpcAdmission, RefusalsAreToldABoundedNumberOfTimesPerUser) {
  IpcAdmission::Settings settings = rootAndOwner(1);
  settings.noticesPerWindow = 3;
  settings.noticeWindow = std::chrono::hours(1);
  std::vector<std::pair<uid_t, IpcAdmission::Refusal>> told;
  settings.refused = [&](uid_t uid, pid_t, IpcAdmission::Refusal why, std::uint64_t) { told.emplace_back(uid, why); };
  const IpcAdmissionPtr admission = IpcAdmission::create(std::move(settings));
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(admission->admit(2000, 7));
  auto kept = admission->admit(1000, 8);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(admission->admit(1000, 8));
  using R = IpcAdmission::Refusal;
  EXPECT_EQ(told, (std::vector<std::pair<uid_t, R>>{
                      {2000, R::noRole}, {2000, R::noRole}, {2000, R::noRole}, {1000, R::full}}));
}

TEST(IpcAdmission, TheBacklogHoldsTheAdmittedUsersCapsAndNoMore) {
  EXPECT_EQ(IpcAdmission::create(rootAndOwner(48))->backlog(), 96);
  EXPECT_EQ(IpcAdmission::create(rootAndOwner(3))->backlog(), 6);
  EXPECT_THROW(IpcAdmission::create(rootAndOwner(0)), std::invalid_argument);
  EXPECT_THROW(IpcAdmission::create({}), std::invalid_argument);
}

// Whether the peer of a connected raw socket was closed by the server (reads end of file).
bool closedByServer(int fd) {
  // Never waits for ever on a server that keeps the connection.
  timeval patience{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  char byte = 0;
  return ::recv(fd, &byte, 1, 0) == 0;
}

class IpcListenerAdmissionTest : public ::testing::Test {
 protected:
  std::unique_ptr<IpcListener> listen(IpcAdmission::Settings settings) {
    admission = IpcAdmission::create(std::move(settings));
    auto made = IpcListener::listenAt(
        *loop, socket,
        [this](IpcConnectionPtr connection) {
          std::lock_guard guard(mutex);
          connection->start({});
          accepted.push_back(std::move(connection));
          changed.notify_all();
        },
        {}, admission);
    EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
    return made ? std::move(*made) : nullptr;
  }
  std::size_t acceptedCount() {
    std::lock_guard guard(mutex);
    return accepted.size();
  }

  testing::TempFolder folder;
  std::filesystem::path socket = folder / "admission.sock";
  std::unique_ptr<IpcLoop> loop = std::make_unique<IpcLoop>("ipc.admission");
  IpcAdmissionPtr admission;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<IpcConnectionPtr> accepted;
};

// This test's own uid may hold no role here: every connection is closed at accept and the server's
// handler never hears of one.
TEST_F(IpcListenerAdmissionTest, AUidThatMayHoldNoRoleIsClosedBeforeTheServerHearsOfIt) {
  IpcAdmission::Settings settings;
  settings.mayConnect = [](uid_t uid) { return uid != ::geteuid(); };
  std::atomic<int> refusals{0};
  settings.refused = [&](uid_t uid, pid_t pid, IpcAdmission::Refusal why, std::uint64_t) {
    EXPECT_EQ(uid, ::geteuid());
    EXPECT_EQ(pid, ::getpid());
    EXPECT_EQ(why, IpcAdmission::Refusal::noRole);
    ++refusals;
  };
  auto listener = listen(std::move(settings));
  ASSERT_TRUE(listener);
  for (int i = 0; i < 20; ++i) {
    IpcFileHandle fd = rawConnect(socket);
    EXPECT_TRUE(closedByServer(fd.get())) << "connection " << i;
  }
  EXPECT_EQ(refusals.load(), 20);
  EXPECT_EQ(acceptedCount(), 0u);
}

// With a cap of two, a third connection of the same uid is closed at once; once one of the two
// closes, the next is admitted.
TEST_F(IpcListenerAdmissionTest, AUidHoldsAtMostItsCapOfOpenConnections) {
  IpcAdmission::Settings settings;
  settings.mayConnect = [](uid_t) { return true; };
  settings.perUID = 2;
  auto listener = listen(std::move(settings));
  ASSERT_TRUE(listener);
  IpcFileHandle first = rawConnect(socket), second = rawConnect(socket);
  ASSERT_TRUE(eventually(mutex, changed, [&] { return accepted.size() == 2; }));
  IpcFileHandle third = rawConnect(socket);
  EXPECT_TRUE(closedByServer(third.get()));
  EXPECT_EQ(acceptedCount(), 2u);
  EXPECT_EQ(admission->open(::geteuid()), 2u);

  {
    std::lock_guard guard(mutex);
    accepted.front()->close();
  }
  EXPECT_TRUE(closedByServer(first.get()));
  ASSERT_TRUE(eventually([&] { return admission->open(::geteuid()) == 1; }));
  IpcFileHandle fourth = rawConnect(socket);
  EXPECT_TRUE(eventually(mutex, changed, [&] { return accepted.size() == 3; }));
}

}  // namespace
}  // namespace corvane
