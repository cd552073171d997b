#pragma once
// What the update lock coordinator asks of the filter, and of the filter controller. The shell
// fills it over the filter client (FilterUpdateLock); tests use a fake. Each request calls `done`
// exactly once on the main thread, within the bounds the implementation states.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvane/app/filtercontrol/SystemUnitState.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {

class UpdateLockFilter {
 public:
  virtual ~UpdateLockFilter() = default;
  // Whether the filter client still exists (the coordinator holds it weakly).
  virtual bool hasClient() const = 0;
  // A connection to the filter is up.
  virtual bool isConnected() const = 0;
  // The filter's settings, or none when not connected, unreadable or silent.
  virtual void fetchSettings(std::function<void(std::optional<FilterSettings>)> done) = 0;
  // The running filter's build, or none when not connected or silent.
  virtual void fetchFilterVersion(std::function<void(std::optional<std::string>)> done) = 0;
  // True once the filter accepted settings whose update lock is `until` (none clears it). A lift
  // may wait for the owner's authorization, so it is bounded by minutes, not seconds.
  virtual void setUpdateLock(std::optional<Date> until, std::function<void(bool)> done) = 0;
  // The filter controller's activation request in this run; none without one.
  virtual std::optional<UnitActivation> activation() const = 0;
};

using UpdateLockFilterPtr = std::shared_ptr<UpdateLockFilter>;

}  // namespace corvane
