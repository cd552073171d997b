#include "corvane/app/traffic/NotificationPermission.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

namespace corvane {
namespace {

// A notification service whose permission the test sets; an answer to a request is given later,
// when the test says, as a desktop's dialog would.
class ScriptedService final : public DesktopNotifier {
 public:
  NotificationAuthorization authorization = NotificationAuthorization::notDetermined;
  int reads = 0;
  std::vector<std::function<void(bool)>> asked;

  void readAuthorization(std::function<void(NotificationAuthorization)> done) override {
    ++reads;
    done(authorization);
  }
  void requestAuthorization(std::function<void(bool)> done) override { asked.push_back(std::move(done)); }
  void post(const DesktopNotification&, std::function<void(bool)> done) override { done(true); }
  void answer(bool granted) {
    authorization = granted ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
    std::vector<std::function<void(bool)>> waiting;
    waiting.swap(asked);
    for (auto& done : waiting) done(granted);
  }
};

// Only an undecided permission is asked of the desktop; `done` runs once the answer is stored, and
// a refused answer is kept, so it is not asked again.
TEST(NotificationPermission, AsksOnlyWhileUndecidedAndKeepsTheAnswer) {
  struct Case {
    NotificationAuthorization before;
    bool asks;
    std::optional<bool> answer;
    NotificationAuthorization after;
    bool deliverable;
  };
  const Case cases[] = {
      {NotificationAuthorization::notDetermined, true, true, NotificationAuthorization::authorized, true},
      {NotificationAuthorization::notDetermined, true, false, NotificationAuthorization::denied, false},
      {NotificationAuthorization::denied, false, std::nullopt, NotificationAuthorization::denied, false},
      {NotificationAuthorization::authorized, false, std::nullopt, NotificationAuthorization::authorized, true},
      {NotificationAuthorization::provisional, false, std::nullopt, NotificationAuthorization::provisional, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    auto service = std::make_shared<ScriptedService>();
    service->authorization = c.before;
    NotificationPermission permission(service);
    int done = 0;
    permission.request([&] { ++done; });
    ASSERT_EQ(service->asked.size(), c.asks ? 1u : 0u);
    EXPECT_EQ(done, c.asks ? 0 : 1) << "done only once the permission is known";
    if (c.answer) service->answer(*c.answer);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(permission.authorization(), c.after);
    EXPECT_EQ(permission.deliverable(), c.deliverable);
    permission.request();
    EXPECT_TRUE(service->asked.empty()) << "a decided permission is not asked again";
  }
}

// The permission follows the service: read again when it may have changed, announced only when
// it did; with no service it stays undecided and is never asked.
TEST(NotificationPermission, FollowsTheServiceAndAnnouncesOnlyChanges) {
  auto service = std::make_shared<ScriptedService>();
  NotificationPermission permission(service);
  QSignalSpy changes(&permission, &NotificationPermission::changed);
  permission.refresh();
  EXPECT_EQ(changes.count(), 0) << "still undecided";
  service->authorization = NotificationAuthorization::authorized;
  Q_EMIT service->authorizationMayHaveChanged();
  EXPECT_EQ(permission.authorization(), NotificationAuthorization::authorized);
  EXPECT_EQ(changes.count(), 1);
  Q_EMIT service->authorizationMayHaveChanged();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(service->reads, 3);

  NotificationPermission none(nullptr);
  int done = 0;
  none.request([&] { ++done; });
  EXPECT_EQ(done, 1);
  EXPECT_EQ(none.authorization(), NotificationAuthorization::notDetermined);
  EXPECT_FALSE(none.deliverable());
}

}  // namespace
}  // namespace corvane
