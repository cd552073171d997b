#pragma once
// The throttle module's live state: the user's configuration (throttle.json), the remote
// endpoints each limited program was seen using, and the plan made of both that the throttle
// helper enforces. Per-program limits work by address, because the helper shapes by destination:
// programs that share a server share that server's limit. The centre learns endpoints from the
// filter's outbound flows; a new one sends the plan again after a second, so a burst of new
// endpoints is one push. Edits are saved and pushed at once. Main thread.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/throttle/ThrottleConfig.hpp"
#include "corvane/app/throttle/ThrottleConfigStore.hpp"
#include "corvane/app/throttle/ThrottleHelperClient.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/throttle/ThrottleRecords.hpp"

namespace corvane {

class ThrottleCenter : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

 public:
  // Endpoints remembered per program; past the limit only the most recently seen are kept.
  static constexpr std::size_t endpointLimit = 512;
  static constexpr std::size_t endpointsKeptWhenTrimmed = 448;
  // Endpoints not seen for this long leave the table at the next debounced push.
  static constexpr std::chrono::seconds endpointLifetime{43'200};
  // How long a new endpoint waits for others before the plan goes out.
  static constexpr std::chrono::seconds pushDelay{1};

  struct Endpoint {
    std::string address;
    std::uint16_t port = 0;
    auto operator<=>(const Endpoint&) const = default;
  };
  // Per program key, each endpoint with when it was last seen.
  using EndpointTable = std::map<std::string, std::map<Endpoint, Date>>;

  struct Setup {
    ClockPtr clock;
    // The main thread's timers (the debounced push); none: a Qt timer.
    SchedulerPtr mainThread;
    // None: the configuration lives in memory only (tests, the demo's own).
    std::optional<ThrottleConfigStore> store;
    ThrottleHelperClient::Setup helper;
  };

  // The application's: throttle.json in the group folder and the installed helper; the demo keeps
  // its configuration in memory and never reaches a helper.
  static Setup installedSetup(bool isDemo, ClockPtr clock, SchedulerPtr mainThread, PrivilegedCommandPtr privileged);

  // A program's key: its signing identifier when present and not empty, else its path.
  static std::string programKey(const AppIdentity& app);
  // The plan of `config` over the endpoints seen: one target per rule in force with endpoints, in
  // the rules' order, and the cap while it is in force; rates above the maximum sent as it.
  static ThrottlePlan planFor(const ThrottleConfig& config, const std::optional<std::string>& interface,
                              const EndpointTable& endpoints);
  // Removes the endpoints last seen before `now` less the lifetime, and programs left without
  // any; whether anything went.
  static bool expire(EndpointTable& table, Date now);

  // Loads the configuration and reads the helper's registration once; inactive.
  explicit ThrottleCenter(Setup setup, QObject* parent = nullptr);
  ~ThrottleCenter() override;

  bool isActive() const { return active_; }
  // On: reads the helper's state and pushes. Off: clears the helper's shaping (when it is
  // enabled) and fetches its status.
  void setActive(bool active);

  const ThrottleConfig& config() const { return config_; }
  const std::optional<ThrottleHelperStatus>& status() const { return status_; }
  const std::optional<std::string>& message() const { return message_; }
  ThrottleHelperClient& helper() { return *helper_; }
  const ThrottleHelperClient& helper() const { return *helper_; }
  bool isDemo() const { return helper_->isDemo(); }

  const EndpointTable& endpoints() const { return endpoints_; }
  // Goes up by one each time an endpoint new to a limited program is recorded.
  std::uint64_t planRevision() const { return planRevision_; }
  // Whether a debounced push is waiting.
  bool isPushPending() const { return pushPending_; }

  // While active, for an outbound flow (whatever its verdict) of a program with a rule in force:
  // records its remote address and port with the current time; a new endpoint schedules a
  // debounced push.
  void observeFlow(const FlowEvent& flow);
  // Sends the plan, when the module is on, not in demo mode and the helper is enabled.
  void push();

  void setCapEnabled(bool enabled);
  // Through the rate's clamp: below the minimum it stores 0.
  void setCapRate(std::int64_t bitsPerSecond);
  // Saved, not pushed.
  void setPreferredUnit(RateUnit unit);
  // Adds the program's limit, or updates the first rule of that key (rate, label, switched on).
  void setLimit(const std::string& appKey, const std::string& label, std::int64_t bitsPerSecond);
  // Nothing when no rule has the key.
  void setLimitEnabled(const std::string& appKey, bool enabled);
  // Removes every rule of the key and forgets its endpoints; saved and pushed even without one.
  void removeLimit(const std::string& appKey);

 Q_SIGNALS:
  void activeChanged();
  void configChanged();
  void statusChanged();
  void messageChanged();
  void planChanged();

 private:
  // Sets the configuration, saves it, and pushes when asked.
  void edit(ThrottleConfig config, bool pushAfter);
  void setStatus(std::optional<ThrottleHelperStatus> status);
  void setMessage(std::optional<std::string> message);
  void fetchStatus();
  void schedulePush();
  // The debounced push once its second has passed.
  void pushAfterDelay();

  ClockPtr clock_;
  SchedulerPtr mainThread_;
  std::optional<ThrottleConfigStore> store_;
  ThrottleHelperClient* helper_;
  bool active_ = false;
  ThrottleConfig config_;
  std::optional<ThrottleHelperStatus> status_;
  std::optional<std::string> message_;
  EndpointTable endpoints_;
  std::uint64_t planRevision_ = 0;
  bool pushPending_ = false;
  // Tells timers and replies that outlive this centre that it is gone.
  std::shared_ptr<QPointer<ThrottleCenter>> self_;
};

}  // namespace corvane
