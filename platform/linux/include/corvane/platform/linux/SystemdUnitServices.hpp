#pragma once
// The product's systemd units and the content-filter configuration on a Linux machine. The name
// "quillot.corvane.filter" is the unit "quillot.corvane.filter.service": enabling it is
// `systemctl enable --now`, disabling it `systemctl disable --now`, its properties come from
// `systemctl show`. Where systemd does not run the machine, the unit is only enabled or disabled,
// which takes effect at the next boot. The content-filter configuration is the root-owned file
// "content-filter.json" in the configuration folder (ContentFilterFile.hpp), which only root may
// change. The work runs on a thread of its own; answers arrive on the callback scheduler.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/SystemUnitServices.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {

struct SystemdServicesOptions {
  using Runner = std::function<std::expected<SubprocessResult, SubprocessError>(
      const std::filesystem::path& program, const std::vector<std::string>& arguments, const SubprocessOptions&)>;

  std::filesystem::path systemctl = "/usr/bin/systemctl";
  // Present while systemd runs the machine (what sd_booted looks for).
  std::filesystem::path systemdRunDirectory = "/run/systemd/system";
  // The configuration folder; none reads CORVANE_ETC_DIR (default /etc/corvane) at each use.
  std::optional<std::filesystem::path> etcDirectory;
  // Whose rights changes are made with; none asks the kernel (geteuid).
  std::optional<uid_t> effectiveUID;
  // How often the configuration file is looked at for changes by others, while observed.
  std::chrono::milliseconds configurationPollInterval{2000};
  // Time limits: an activation may wait for the owner to give the administrator's password.
  std::chrono::milliseconds changeTimeLimit{std::chrono::minutes(5)};
  std::chrono::milliseconds queryTimeLimit{std::chrono::seconds(30)};
  // Runs systemctl; Subprocess::run unless a test puts a recorder here.
  Runner runner;
  // The protection switch (corvane-filter-switch) run with an administrator's rights, given one
  // argument: "on", "off" or "start". When set and this process is not root, saving the
  // configuration and activating the filter go through it, an administrator's password asked each
  // time (switching off weakens protection); unset, they need root. It blocks, also while the password is asked.
  using ProtectionSwitch = std::function<std::expected<void, PrivilegedCommandError>(const std::string& argument)>;
  ProtectionSwitch protectionSwitch;
  // Corvane Guard's switch (corvane-guard-switch) run with an administrator's rights, given "on"
  // or "off". When set and this process is not root, activating and deactivating the guard's unit
  // (and only that unit) go through it; a unit already as asked needs no password. It blocks.
  ProtectionSwitch guardSwitch;
  // Where the work runs, off the callbacks' thread; required.
  SchedulerPtr worker;
};

class SystemdUnitServices final : public SystemUnitServices {
 public:
  // `callbacks` receives every answer (the application's main-thread scheduler).
  // std::invalid_argument when the options give no worker.
  SystemdUnitServices(SchedulerPtr callbacks, SystemdServicesOptions options);
  ~SystemdUnitServices() override;
  SystemdUnitServices(const SystemdUnitServices&) = delete;
  SystemdUnitServices& operator=(const SystemdUnitServices&) = delete;

  // The unit of an extension identifier: "<identifier>.service". None for an identifier that
  // could be read as an option or a path (empty, starting with "-", or with characters outside
  // letters, digits, ".", "_" and "-").
  static std::optional<std::string> unitName(const std::string& identifier);

  static constexpr const char* filterIdentifier = "quillot.corvane.filter";
  static constexpr const char* guardIdentifier = "quillot.corvane.guard";

  // The argument vectors given to systemctl.
  static std::vector<std::string> activationArguments(const std::string& unit, bool systemdRunning);
  static std::vector<std::string> deactivationArguments(const std::string& unit, bool systemdRunning);
  static std::vector<std::string> propertiesArguments(const std::string& unit);

  // The properties of `identifier` from the output of propertiesArguments(); none when the unit
  // is not installed (LoadState not-found). Its activity is ActiveState's.
  static std::optional<UnitProperties> parseProperties(const std::string& identifier, const std::string& output);

  UnitRequestID submitEnable(const std::string& identifier, Delegate delegate) override;
  UnitRequestID submitPropertiesRequest(const std::string& identifier, Delegate delegate) override;
  UnitRequestID submitDisable(const std::string& identifier, Delegate delegate) override;
  void loadFilterPreferences(LoadCompletion completion) override;
  void saveFilterPreferences(const ContentFilterPreferences& preferences, ChangeCompletion completion) override;
  void removeFilterPreferences(ChangeCompletion completion) override;
  std::unique_ptr<SystemServicesObservation> observeFilterConfiguration(std::function<void()> changed) override;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace corvane
