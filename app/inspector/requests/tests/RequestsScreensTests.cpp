// The Requests tab's screens, staged as the screenshot command stages them: above the demo's
// decrypted rows the status line says the root is trusted, as the program's demo shows it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTimer>

#include "ViewHarness.hpp"
#include "corvane/app/inspector/requests/RequestsScreens.hpp"
#include "corvane/app/kit/ScreenTime.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

// Posted work runs on the Qt event loop, as on the program's main thread; timers never fire, so
// the picture holds still.
class PostingScheduler final : public Scheduler {
 public:
  void post(Task task) override { QTimer::singleShot(0, QCoreApplication::instance(), std::move(task)); }
  TimerId scheduleAfter(std::chrono::nanoseconds, Task) override { return ++last_; }
  TimerId scheduleRepeating(std::chrono::nanoseconds, Task) override { return ++last_; }
  void cancel(TimerId) override {}

 private:
  TimerId last_ = 0;
};

class RequestsScreens : public ::testing::TestWithParam<const char*> {};

TEST_P(RequestsScreens, DecryptedRowsSitUnderATrustedRoot) {
  ScreenRegistry registry;
  registerRequestsScreens(registry, std::make_shared<PostingScheduler>(),
                          std::make_shared<StillClock>(Date::fromUnix(1'767'000'000)));
  const std::optional<Screen> screen = ViewHarness::screenNamed(registry, GetParam());
  ASSERT_TRUE(screen.has_value()) << GetParam();
  ViewHarness view;
  ASSERT_TRUE(view.show(*screen));
  EXPECT_EQ(view.property("certificateText", "text").toString(), "Corvane CA trusted");
}

INSTANTIATE_TEST_SUITE_P(Screens, RequestsScreens,
                         ::testing::Values("inspector-window-requests-light", "inspector-window-requests-dark",
                                           "inspector-window-requests-query-light",
                                           "inspector-window-requests-empty-waiting-dark"));

}  // namespace
}  // namespace corvane
