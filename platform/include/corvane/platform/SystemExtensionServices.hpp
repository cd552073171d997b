#pragma once
// The system's services for the filter extension: requests to activate it, to look up its
// properties and to deactivate it, each answered through a delegate, and the system's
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

// Whether an extension's program runs now, as the system says (systemd's ActiveState).
enum class SystemExtensionActivity : std::uint8_t {
  unknown,   // not said
  running,   // active
  starting,  // activating or reloading
  stopped,   // inactive or deactivating
  failed,    // it ended in failure, or systemd gave up starting it
};

// What the system knows of one installed copy of an extension.
struct SystemExtensionProperties {
  std::string identifier;
  std::string version;
  bool enabled = false;
  bool awaitingUserApproval = false;
  bool uninstalling = false;
  SystemExtensionActivity activity = SystemExtensionActivity::unknown;

  bool operator==(const SystemExtensionProperties&) const = default;
};

enum class SystemExtensionResult : std::uint8_t { completed, willCompleteAfterReboot };

// A request that failed: the system's numeric code and its sentence for the user.
struct SystemExtensionError {
  static constexpr int unknown = 1;
  static constexpr int extensionNotFound = 4;
  static constexpr int requestCanceled = 11;
  static constexpr int requestSuperseded = 12;
  static constexpr int authorizationRequired = 13;

  int code = unknown;
  std::string description;

  bool operator==(const SystemExtensionError&) const = default;
};

enum class SystemExtensionReplacement : std::uint8_t { cancel, replace };

// Identifies one submitted request; never 0.
using SystemExtensionRequestID = std::uint64_t;

// Told how one request goes. A request asks at most one replacement question, may say it needs
// the user's approval, and ends with exactly one of didFinish and didFail (a properties request
// answers foundProperties and then finishes).
class SystemExtensionRequestDelegate {
 public:
  virtual ~SystemExtensionRequestDelegate() = default;
  virtual SystemExtensionReplacement actionForReplacing(SystemExtensionRequestID request,
                                                        const SystemExtensionProperties& existing,
                                                        const SystemExtensionProperties& offered) = 0;
  virtual void needsUserApproval(SystemExtensionRequestID request) = 0;
  virtual void foundProperties(SystemExtensionRequestID request,
                               const std::vector<SystemExtensionProperties>& properties) = 0;
  virtual void didFinish(SystemExtensionRequestID request, SystemExtensionResult result) = 0;
  virtual void didFail(SystemExtensionRequestID request, const SystemExtensionError& error) = 0;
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

class SystemExtensionServices {
 public:
  using Delegate = std::weak_ptr<SystemExtensionRequestDelegate>;
  using LoadCompletion = std::function<void(std::expected<ContentFilterPreferences, ContentFilterError>)>;
  using ChangeCompletion = std::function<void(std::expected<void, ContentFilterError>)>;

  virtual ~SystemExtensionServices() = default;

  // Submit one request for the extension `identifier`; answers go to `delegate` while it exists.
  virtual SystemExtensionRequestID submitActivation(const std::string& identifier, Delegate delegate) = 0;
  virtual SystemExtensionRequestID submitPropertiesRequest(const std::string& identifier, Delegate delegate) = 0;
  virtual SystemExtensionRequestID submitDeactivation(const std::string& identifier, Delegate delegate) = 0;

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

using SystemExtensionServicesPtr = std::shared_ptr<SystemExtensionServices>;

}  // namespace corvane
