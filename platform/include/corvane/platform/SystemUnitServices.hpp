#pragma once
// The systemd units of the product's services: requests to enable and start one, to look up its
// properties and to stop and disable it, each answered through a delegate, and the system's
// content-filter configuration (loaded, saved, removed, watched). Every answer and completion
// arrives on the scheduler the services were built with (the main thread in the application),
// never inside the call that asked for it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Whether a unit's program runs now, as systemd says (its ActiveState).
enum class UnitActivity : std::uint8_t {
  unknown,   // not said
  running,   // active
  starting,  // activating or reloading
  stopped,   // inactive or deactivating
  failed,    // it ended in failure, or systemd gave up starting it
};

// What systemd knows of one installed unit; awaitingPassword: its change waits for an
// administrator's password; stopping: it is being stopped (ActiveState "deactivating").
struct UnitProperties {
  std::string identifier;
  std::string version;
  bool enabled = false;
  bool awaitingPassword = false;
  bool stopping = false;
  UnitActivity activity = UnitActivity::unknown;

  bool operator==(const UnitProperties&) const = default;
};

// A change took effect now, or (where systemd does not run the machine) takes effect at the next boot.
enum class UnitChangeResult : std::uint8_t { completed, atNextBoot };

// A request that failed: its code and its sentence for the user. The numbers stay as they were
// stored and matched before (SystemUnitState's code, the onboarding's advice).
struct UnitRequestError {
  static constexpr int unknown = 1;
  static constexpr int notInstalled = 4;
  static constexpr int passwordDeclined = 11;
  static constexpr int requestSuperseded = 12;
  static constexpr int passwordRequired = 13;

  int code = unknown;
  std::string description;

  bool operator==(const UnitRequestError&) const = default;
};

enum class UnitReplacement : std::uint8_t { cancel, replace };

// Identifies one submitted request; never 0.
using UnitRequestID = std::uint64_t;

// Told how one request goes. A request asks at most one replacement question, may say it needs
// an administrator's password, and ends with exactly one of didFinish and didFail (a properties request
// answers foundProperties and then finishes).
class UnitRequestDelegate {
 public:
  virtual ~UnitRequestDelegate() = default;
  virtual UnitReplacement actionForReplacing(UnitRequestID request, const UnitProperties& existing,
                                             const UnitProperties& offered) = 0;
  virtual void needsPassword(UnitRequestID request) = 0;
  virtual void foundProperties(UnitRequestID request, const std::vector<UnitProperties>& properties) = 0;
  virtual void didFinish(UnitRequestID request, UnitChangeResult result) = 0;
  virtual void didFail(UnitRequestID request, const UnitRequestError& error) = 0;
};

// The content-filter provider's part of the configuration. Only socket filtering exists here.
struct ContentFilterProviderConfiguration {
  bool filterSockets = true;
  // The organisation that installed the configuration through a managed deployment; absent for
  // one the application installed.
  std::optional<std::string> organization;

  bool operator==(const ContentFilterProviderConfiguration&) const = default;
};

// The whole content-filter configuration as the system holds it.
struct ContentFilterPreferences {
  bool enabled = false;
  // Absent when no configuration is installed.
  std::optional<ContentFilterProviderConfiguration> providerConfiguration;
  std::string localizedDescription;

  bool operator==(const ContentFilterPreferences&) const = default;
};

// A failed load, save or removal of the content-filter configuration.
struct ContentFilterError {
  static constexpr const char* filterDomain = "NEFilterErrorDomain";
  static constexpr int configurationInvalid = 1;
  static constexpr int configurationCannotBeRemoved = 4;
  static constexpr int configurationPermissionDenied = 5;
  static constexpr int configurationInternalError = 6;
  // The owner dismissed the password dialog that a change needs; nothing was changed.
  static constexpr int configurationDeclined = 7;

  std::string domain = filterDomain;
  int code = configurationInternalError;
  std::string description;

  bool operator==(const ContentFilterError&) const = default;
};

// Ends a registration when destroyed.
class SystemServicesObservation {
 public:
  virtual ~SystemServicesObservation() = default;
};

class SystemUnitServices {
 public:
  using Delegate = std::weak_ptr<UnitRequestDelegate>;
  using LoadCompletion = std::function<void(std::expected<ContentFilterPreferences, ContentFilterError>)>;
  using ChangeCompletion = std::function<void(std::expected<void, ContentFilterError>)>;

  virtual ~SystemUnitServices() = default;

  // Submit one request for the unit of `identifier` ("<identifier>.service"); answers go to
  // `delegate` while it exists.
  virtual UnitRequestID submitEnable(const std::string& identifier, Delegate delegate) = 0;
  virtual UnitRequestID submitPropertiesRequest(const std::string& identifier, Delegate delegate) = 0;
  virtual UnitRequestID submitDisable(const std::string& identifier, Delegate delegate) = 0;

  // The content-filter configuration as installed now.
  virtual void loadFilterPreferences(LoadCompletion completion) = 0;
  // Installs `preferences` whole; a configuration without provider configuration is refused.
  virtual void saveFilterPreferences(const ContentFilterPreferences& preferences, ChangeCompletion completion) = 0;
  // Removes the configuration; removing none succeeds.
  virtual void removeFilterPreferences(ChangeCompletion completion) = 0;
  // `changed` runs after every change of the configuration, by this process or another, for as
  // long as the returned registration lives.
  virtual std::unique_ptr<SystemServicesObservation> observeFilterConfiguration(std::function<void()> changed) = 0;
};

using SystemUnitServicesPtr = std::shared_ptr<SystemUnitServices>;

}  // namespace corvane
