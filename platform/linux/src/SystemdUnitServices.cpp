#include "corvane/platform/linux/SystemdUnitServices.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/ContentFilterFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {
namespace {

// What tells two versions of the configuration file apart without reading it: the filter's own
// stamp, so a change of owner or mode that the filter notices is noticed here too.
using FileStamp = filetrust::Stamp;

FileStamp stampOf(const std::filesystem::path& path) { return filetrust::Stamp::of(path); }

std::string firstLine(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  const std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool refusedForRights(const SubprocessResult& result) {
  const std::string& errors = result.errorOutput;
  return errors.find("Interactive authentication required") != std::string::npos ||
         errors.find("Access denied") != std::string::npos;
}

// The sentence for a systemctl run that did not succeed.
UnitRequestError commandFailure(const std::string& what, const SubprocessResult& result) {
  if (refusedForRights(result)) {
    return {UnitRequestError::passwordRequired, what + " needs an administrator's approval."};
  }
  std::string reason = firstLine(result.errorOutput);
  if (reason.empty()) reason = "systemctl ended with status " + std::to_string(result.exitStatus);
  if (!reason.ends_with('.')) reason += '.';
  return {UnitRequestError::unknown, what + " failed: " + reason};
}

ContentFilterError filterError(int code, std::string description) {
  return ContentFilterError{ContentFilterError::filterDomain, code, std::move(description)};
}

const char* permissionSentence = "Changing the filter configuration needs administrator rights.";

// A failed run of the protection switch: its own sentence, or pkexec's refusal explained.
std::string switchFailure(const std::string& what, const PrivilegedCommandError& error) {
  const std::string& message = error.message;
  if (message.find("Not authorized") != std::string::npos ||
      message.find("incident has been reported") != std::string::npos) {
    return what +
           " needs an administrator's password, and this account may not give one. Ask whoever manages this "
           "computer.";
  }
  if (message.empty()) return what + " did not work.";
  return what + " did not work: " + message + (message.ends_with('.') ? "" : ".");
}

// What a sentence calls the program of `identifier`, and its service.
std::string programWords(const std::string& identifier) {
  if (identifier == SystemdUnitServices::filterIdentifier) return "the filter";
  if (identifier == SystemdUnitServices::guardIdentifier) return "Corvane Guard";
  return identifier;
}
std::string serviceWords(const std::string& identifier) {
  if (identifier == SystemdUnitServices::filterIdentifier) return "The filter's service";
  if (identifier == SystemdUnitServices::guardIdentifier) return "Corvane Guard's service";
  return "The service";
}

UnitActivity activityOf(const std::string& activeState) {
  if (activeState == "active") return UnitActivity::running;
  if (activeState == "activating" || activeState == "reloading") return UnitActivity::starting;
  if (activeState == "inactive" || activeState == "deactivating") return UnitActivity::stopped;
  if (activeState == "failed") return UnitActivity::failed;
  return UnitActivity::unknown;
}

}  // namespace

struct SystemdUnitServices::Core : std::enable_shared_from_this<Core> {
  SchedulerPtr callbacks;
  SystemdServicesOptions options;
  SchedulerPtr worker;
  std::atomic<UnitRequestID> nextID{1};
  std::atomic<bool> stopped{false};

  std::mutex mutex;
  std::map<std::uint64_t, std::function<void()>> observers;
  std::uint64_t nextObserver = 1;
  std::optional<Scheduler::TimerId> pollTimer;
  // Worker only.
  FileStamp stamp;

  std::filesystem::path configurationPath() const {
    return contentfilterfile::path(options.etcDirectory.value_or(paths::etcDirectory()));
  }
  uid_t effectiveUID() const { return options.effectiveUID.value_or(::geteuid()); }
  bool systemdRunning() const {
    std::error_code ignored;
    return std::filesystem::is_directory(options.systemdRunDirectory, ignored);
  }

  std::expected<SubprocessResult, SubprocessError> systemctl(const std::vector<std::string>& arguments,
                                                             std::chrono::milliseconds limit) const {
    SubprocessOptions run;
    run.timeLimit = limit;
    if (options.runner) return options.runner(options.systemctl, arguments, run);
    return Subprocess::run(options.systemctl, arguments, run);
  }

  // Runs `answer` on the callback scheduler while these services live.
  void answer(std::function<void()> step) {
    callbacks->post([weak = weak_from_this(), step = std::move(step)] {
      const auto core = weak.lock();
      if (core && !core->stopped) step();
    });
  }

  void answerRequest(UnitRequestID id, const Delegate& delegate,
                     std::function<void(UnitRequestDelegate&, UnitRequestID)> step) {
    answer([id, delegate, step = std::move(step)] {
      if (const auto living = delegate.lock()) step(*living, id);
    });
  }

  void fail(UnitRequestID id, const Delegate& delegate, UnitRequestError error) {
    answerRequest(id, delegate, [error = std::move(error)](UnitRequestDelegate& d, UnitRequestID request) {
      d.didFail(request, error);
    });
  }

  void finish(UnitRequestID id, const Delegate& delegate, UnitChangeResult result) {
    answerRequest(id, delegate,
                  [result](UnitRequestDelegate& d, UnitRequestID request) { d.didFinish(request, result); });
  }

  // The unit as an unprivileged look finds it: `told` false when that cannot be told, else `unit`
  // holds its properties, none when it is not installed.
  struct Look {
    bool told = false;
    std::optional<UnitProperties> unit;
  };
  Look look(const std::string& identifier, const std::string& unit) const {
    const auto result = systemctl(propertiesArguments(unit), options.queryTimeLimit);
    if (!result || !result->succeeded()) return {};
    return {true, parseProperties(identifier, result->output)};
  }

  // Whether the unit is enabled and active, by an unprivileged look; false when that cannot be told.
  bool runsEnabled(const std::string& identifier, const std::string& unit) const {
    const Look now = look(identifier, unit);
    return now.unit && now.unit->enabled && now.unit->activity == UnitActivity::running;
  }

  // Corvane Guard's unit through its own switch: one password for both steps of either change,
  // and none for a unit that is as asked already.
  void switchGuard(UnitRequestID id, const std::string& unit, const Delegate& delegate, bool activate, bool running) {
    const UnitChangeResult done = running ? UnitChangeResult::completed : UnitChangeResult::atNextBoot;
    const Look now = look(guardIdentifier, unit);
    if (now.told) {
      const bool runs =
          now.unit && (now.unit->activity == UnitActivity::running || now.unit->activity == UnitActivity::starting);
      const bool enabled = now.unit && now.unit->enabled;
      if (activate ? runs && enabled : !runs && !enabled) {
        finish(id, delegate, UnitChangeResult::completed);
        return;
      }
    }
    const auto switched = options.guardSwitch(activate ? "on" : "off");
    if (switched) {
      finish(id, delegate, done);
    } else if (switched.error().kind == PrivilegedCommandError::Kind::cancelled) {
      fail(id, delegate,
           {UnitRequestError::passwordDeclined,
            activate ? "The password dialog was closed, so Corvane Guard was not switched on. Try again and enter "
                       "your password when this computer asks."
                     : "The password dialog was closed, so Corvane Guard was not switched off: it still checks "
                       "programs as they start."});
    } else {
      fail(id, delegate,
           {UnitRequestError::unknown,
            switchFailure(activate ? "Switching Corvane Guard on" : "Switching Corvane Guard off", switched.error())});
    }
  }

  // Activation and deactivation: one systemctl run that changes the unit, or, without root, the
  // unit's own switch program where it has one.
  void change(UnitRequestID id, const std::string& identifier, const Delegate& delegate, bool activate) {
    const std::optional<std::string> unit = unitName(identifier);
    if (!unit) {
      fail(id, delegate, {UnitRequestError::unknown, "The extension name \"" + identifier + "\" is not valid."});
      return;
    }
    const bool running = systemdRunning();
    if (identifier == guardIdentifier && effectiveUID() != 0 && options.guardSwitch) {
      switchGuard(id, *unit, delegate, activate, running);
      return;
    }
    // The protection switch starts the filter's unit and no other.
    if (activate && identifier == filterIdentifier && effectiveUID() != 0 && options.protectionSwitch) {
      // A unit that runs already needs nothing: no password after each upgrade of the application.
      if (runsEnabled(identifier, *unit)) {
        finish(id, delegate, UnitChangeResult::completed);
        return;
      }
      // One password for enabling and starting: systemctl itself would ask polkit per action.
      const auto started = options.protectionSwitch("start");
      if (started) {
        finish(id, delegate, running ? UnitChangeResult::completed : UnitChangeResult::atNextBoot);
      } else if (started.error().kind == PrivilegedCommandError::Kind::cancelled) {
        fail(id, delegate,
             {UnitRequestError::passwordDeclined,
              "The password dialog was closed, so the filter's service was not started. Try again and enter your "
              "password when this computer asks."});
      } else {
        fail(id, delegate, {UnitRequestError::unknown, switchFailure("Starting the filter", started.error())});
      }
      return;
    }
    const auto arguments = activate ? activationArguments(*unit, running) : deactivationArguments(*unit, running);
    const std::string what = (activate ? "Activating " : "Deactivating ") + programWords(identifier);
    const auto result = systemctl(arguments, options.changeTimeLimit);
    if (!result) {
      fail(id, delegate, {UnitRequestError::unknown, what + " failed: " + result.error().message});
      return;
    }
    if (!result->succeeded()) {
      fail(id, delegate, commandFailure(what, *result));
      return;
    }
    finish(id, delegate, running ? UnitChangeResult::completed : UnitChangeResult::atNextBoot);
  }

  void properties(UnitRequestID id, const std::string& identifier, const Delegate& delegate) {
    const std::optional<std::string> unit = unitName(identifier);
    if (!unit) {
      fail(id, delegate, {UnitRequestError::unknown, "The extension name \"" + identifier + "\" is not valid."});
      return;
    }
    const auto result = systemctl(propertiesArguments(*unit), options.queryTimeLimit);
    // Said as what could not be learnt, since the status shows it (systemd not running the
    // machine is the usual cause: systemctl then says so on its first line).
    const std::string unknown = "Could not ask systemd whether " + programWords(identifier) + " runs: ";
    if (!result) {
      fail(id, delegate, {UnitRequestError::unknown, unknown + result.error().message});
      return;
    }
    if (!result->succeeded()) {
      std::string reason = firstLine(result->errorOutput);
      if (reason.empty()) reason = "systemctl ended with status " + std::to_string(result->exitStatus) + ".";
      if (reason.back() != '.') reason += '.';
      fail(id, delegate, {UnitRequestError::unknown, unknown + reason});
      return;
    }
    const std::optional<UnitProperties> found = parseProperties(identifier, result->output);
    if (!found) {
      fail(id, delegate,
           {UnitRequestError::notInstalled, serviceWords(identifier) + " " + *unit + " is not installed."});
      return;
    }
    answerRequest(id, delegate, [found = *found](UnitRequestDelegate& d, UnitRequestID request) {
      d.foundProperties(request, {found});
    });
    finish(id, delegate, UnitChangeResult::completed);
  }

  // The file as the filter reads it (contentfilterfile::read): without one the filter filters, and
  // one the filter ignores is an error here, never a configuration.
  std::expected<ContentFilterPreferences, ContentFilterError> load() const {
    const std::filesystem::path path = configurationPath();
    const contentfilterfile::Reading reading = contentfilterfile::read(path, effectiveUID());
    if (std::optional<ContentFilterPreferences> preferences = reading.effective()) return std::move(*preferences);
    std::string reason = reading.ignored;
    if (!reason.empty() && reason.back() != '.') reason += '.';
    return std::unexpected(filterError(ContentFilterError::configurationInvalid,
                                       "The filter ignores its configuration " + path.string() + ": " + reason));
  }

  std::expected<void, ContentFilterError> save(const ContentFilterPreferences& preferences) {
    if (!preferences.providerConfiguration) {
      return std::unexpected(filterError(ContentFilterError::configurationInvalid,
                                         "The filter configuration has no provider configuration."));
    }
    const bool switched = effectiveUID() != 0;
    if (switched && !options.protectionSwitch) {
      return std::unexpected(filterError(ContentFilterError::configurationPermissionDenied, permissionSentence));
    }
    // A file that cannot be read is left for an administrator to look at, never replaced.
    const auto current = load();
    if (!current) return std::unexpected(current.error());
    if (contentfilterfile::isOrganizationOwned(*current)) {
      return std::unexpected(
          filterError(ContentFilterError::configurationPermissionDenied,
                      "The filter configuration was installed by your organization and cannot be changed."));
    }
    if (switched) return switchProtection(preferences.enabled);
    const std::filesystem::path path = configurationPath();
    // Readable by everyone: the application reads it without privileges.
    if (auto made = createDirectories(path.parent_path(), 0755); !made) {
      return std::unexpected(filterError(ContentFilterError::configurationInternalError, made.error().message));
    }
    if (auto written = writeFileAtomically(path, contentfilterfile::encode(preferences), 0644); !written) {
      return std::unexpected(filterError(ContentFilterError::configurationInternalError, written.error().message));
    }
    return {};
  }

  // The switch program writes the file as root; the owner may dismiss its password dialog.
  std::expected<void, ContentFilterError> switchProtection(bool enabled) const {
    const auto switched = options.protectionSwitch(enabled ? "on" : "off");
    if (switched) return {};
    if (switched.error().kind == PrivilegedCommandError::Kind::cancelled) {
      return std::unexpected(filterError(ContentFilterError::configurationDeclined,
                                         "The password dialog was closed, so protection was not switched."));
    }
    return std::unexpected(filterError(ContentFilterError::configurationInternalError,
                                       switchFailure("Switching protection", switched.error())));
  }

  std::expected<void, ContentFilterError> remove() {
    const std::filesystem::path path = configurationPath();
    const auto current = load();
    if (current && !current->providerConfiguration) return {};
    if (!current) return std::unexpected(current.error());
    if (contentfilterfile::isOrganizationOwned(*current)) {
      return std::unexpected(
          filterError(ContentFilterError::configurationCannotBeRemoved,
                      "The filter configuration was installed by your organization and cannot be removed."));
    }
    if (effectiveUID() != 0) {
      return std::unexpected(filterError(ContentFilterError::configurationPermissionDenied, permissionSentence));
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      const int error = errno;
      const std::string reason = std::error_code(error, std::generic_category()).message();
      return std::unexpected(
          filterError(ContentFilterError::configurationInternalError,
                      "The filter configuration " + path.string() + " could not be removed: " + reason + "."));
    }
    return {};
  }

  // After a change of ours: remember the file as it is now and tell the observers.
  void changedHere() {
    stamp = stampOf(configurationPath());
    notifyObservers();
  }

  void notifyObservers() {
    answer([weak = weak_from_this()] {
      const auto core = weak.lock();
      if (!core) return;
      std::vector<std::pair<std::uint64_t, std::function<void()>>> current;
      {
        std::lock_guard lock(core->mutex);
        current.assign(core->observers.begin(), core->observers.end());
      }
      for (auto& [id, changed] : current) {
        bool still = false;
        {
          std::lock_guard lock(core->mutex);
          still = core->observers.contains(id);
        }
        if (still && changed) changed();
      }
    });
  }

  void poll() {
    const FileStamp now = stampOf(configurationPath());
    if (now == stamp) return;
    stamp = now;
    notifyObservers();
  }

  void stopObserving(std::uint64_t id) {
    std::optional<Scheduler::TimerId> timer;
    {
      std::lock_guard lock(mutex);
      observers.erase(id);
      if (observers.empty()) std::swap(timer, pollTimer);
    }
    if (timer) worker->cancel(*timer);
  }
};

namespace {

class SystemdObservation final : public SystemServicesObservation {
 public:
  SystemdObservation(std::function<void()> end) : end_(std::move(end)) {}
  ~SystemdObservation() override { end_(); }

 private:
  std::function<void()> end_;
};

}  // namespace

SystemdUnitServices::SystemdUnitServices(SchedulerPtr callbacks, SystemdServicesOptions options)
    : core_(std::make_shared<Core>()) {
  core_->callbacks = std::move(callbacks);
  if (!options.worker) throw std::invalid_argument("The systemd services need a worker.");
  core_->worker = options.worker;
  core_->options = std::move(options);
  core_->options.worker.reset();
}

SystemdUnitServices::~SystemdUnitServices() {
  core_->stopped = true;
  std::optional<Scheduler::TimerId> timer;
  {
    std::lock_guard lock(core_->mutex);
    core_->observers.clear();
    std::swap(timer, core_->pollTimer);
  }
  if (timer) core_->worker->cancel(*timer);
}

std::optional<std::string> SystemdUnitServices::unitName(const std::string& identifier) {
  if (identifier.empty() || identifier.front() == '-' || identifier.front() == '.') return std::nullopt;
  for (const char c : identifier) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) return std::nullopt;
  }
  return identifier + ".service";
}

std::vector<std::string> SystemdUnitServices::activationArguments(const std::string& unit, bool systemdRunning) {
  if (systemdRunning) return {"enable", "--now", unit};
  return {"enable", unit};
}

std::vector<std::string> SystemdUnitServices::deactivationArguments(const std::string& unit, bool systemdRunning) {
  if (systemdRunning) return {"disable", "--now", unit};
  return {"disable", unit};
}

std::vector<std::string> SystemdUnitServices::propertiesArguments(const std::string& unit) {
  return {"show", "--property=LoadState,ActiveState,UnitFileState", unit};
}

std::optional<UnitProperties> SystemdUnitServices::parseProperties(const std::string& identifier,
                                                                   const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  const std::string& load = values["LoadState"];
  if (load.empty() || load == "not-found") return std::nullopt;
  const std::string& unitFile = values["UnitFileState"];
  const std::string& active = values["ActiveState"];
  UnitProperties properties;
  properties.identifier = identifier;
  // A masked unit cannot be started whatever its enablement says.
  properties.enabled = load != "masked" && (unitFile == "enabled" || unitFile == "enabled-runtime");
  properties.stopping = active == "deactivating";
  properties.activity = activityOf(active);
  return properties;
}

UnitRequestID SystemdUnitServices::submitEnable(const std::string& identifier, Delegate delegate) {
  const UnitRequestID id = core_->nextID++;
  core_->worker->post([core = core_, id, identifier, delegate] { core->change(id, identifier, delegate, true); });
  return id;
}

UnitRequestID SystemdUnitServices::submitPropertiesRequest(const std::string& identifier, Delegate delegate) {
  const UnitRequestID id = core_->nextID++;
  core_->worker->post([core = core_, id, identifier, delegate] { core->properties(id, identifier, delegate); });
  return id;
}

UnitRequestID SystemdUnitServices::submitDisable(const std::string& identifier, Delegate delegate) {
  const UnitRequestID id = core_->nextID++;
  core_->worker->post([core = core_, id, identifier, delegate] { core->change(id, identifier, delegate, false); });
  return id;
}

void SystemdUnitServices::loadFilterPreferences(LoadCompletion completion) {
  core_->worker->post([core = core_, completion = std::move(completion)] {
    auto outcome = core->load();
    core->answer([completion, outcome] {
      if (completion) completion(outcome);
    });
  });
}

void SystemdUnitServices::saveFilterPreferences(const ContentFilterPreferences& preferences,
                                                ChangeCompletion completion) {
  core_->worker->post([core = core_, preferences, completion = std::move(completion)] {
    auto outcome = core->save(preferences);
    core->answer([completion, outcome] {
      if (completion) completion(outcome);
    });
    if (outcome) core->changedHere();
  });
}

void SystemdUnitServices::removeFilterPreferences(ChangeCompletion completion) {
  core_->worker->post([core = core_, completion = std::move(completion)] {
    const FileStamp before = stampOf(core->configurationPath());
    auto outcome = core->remove();
    core->answer([completion, outcome] {
      if (completion) completion(outcome);
    });
    if (outcome && before.exists) core->changedHere();
  });
}

std::unique_ptr<SystemServicesObservation> SystemdUnitServices::observeFilterConfiguration(
    std::function<void()> changed) {
  std::uint64_t id = 0;
  bool first = false;
  {
    std::lock_guard lock(core_->mutex);
    id = core_->nextObserver++;
    core_->observers.emplace(id, std::move(changed));
    first = !core_->pollTimer;
    if (first) {
      core_->pollTimer = core_->worker->scheduleRepeating(core_->options.configurationPollInterval,
                                                          [weak = std::weak_ptr<Core>(core_)] {
                                                            if (const auto core = weak.lock()) core->poll();
                                                          });
    }
  }
  if (first) {
    // The file as it is when the watch begins, so only later changes are told.
    core_->worker->post([core = core_] { core->stamp = stampOf(core->configurationPath()); });
  }
  return std::make_unique<SystemdObservation>([weak = std::weak_ptr<Core>(core_), id] {
    if (const auto core = weak.lock()) core->stopObserving(id);
  });
}

}  // namespace corvane
