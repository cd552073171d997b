#pragma once
// A desktop notifier for tests: answers at once with the permission it is set to and keeps what it
// was asked to post. For the tests of areas that link app/traffic.

#include <functional>
#include <vector>

#include "corvane/app/traffic/DesktopNotifier.hpp"

namespace corvane::testing {

class RecordingNotifier final : public DesktopNotifier {
 public:
  NotificationAuthorization status = NotificationAuthorization::authorized;
  bool grants = true;
  int requests = 0;
  std::vector<DesktopNotification> posted;

  void readAuthorization(std::function<void(NotificationAuthorization)> done) override { done(status); }
  void requestAuthorization(std::function<void(bool)> done) override {
    ++requests;
    status = grants ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
    done(grants);
  }
  // Whether the service takes what is posted.
  bool shows = true;
  void post(const DesktopNotification& notification, std::function<void(bool)> done) override {
    posted.push_back(notification);
    done(shows);
  }
};

}  // namespace corvane::testing
