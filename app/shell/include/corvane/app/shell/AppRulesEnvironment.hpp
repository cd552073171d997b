#pragma once
// The root model as the rules views see it: forwards to the parts it is handed (rules client, log,
// managed settings, navigation), the interface settings and the user defaults, and owns the kit's
// root-model link for their lock banners. It holds nothing else of its own. Main thread.

#include <QObject>
#include <memory>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/modules/ManagedSettingsCenter.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"
#include "corvane/app/shell/AppNavigation.hpp"
#include "corvane/app/shell/InterfaceSettings.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class AppRulesEnvironment : public RulesEnvironment {
  Q_OBJECT

 public:
  // The demo flag that opens the editor on a rule with host and port.
  static constexpr const char* demoEditorKey = "CorvaneEditor";

  // Every raw pointer is required and outlives the environment (the root model's centres and parts).
  struct Parts {
    RulesClient* rules = nullptr;
    ConnectionLog* connectionLog = nullptr;
    ManagedSettingsCenter* managed = nullptr;
    AppNavigation* navigation = nullptr;
    InterfaceSettings* interface = nullptr;
    // Required: the lock banners' link, which the environment keeps.
    std::unique_ptr<RootModelLink> bannerLink;
    ClockPtr clock;
    // None: demo mode opens no editor by itself.
    UserDefaultsPtr defaults;
    // None: programs are named by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
    bool isDemo = false;
  };

  explicit AppRulesEnvironment(Parts parts, QObject* parent = nullptr);

  RulesState& rulesState() override { return parts_.rules->rulesState(); }
  FilterSettingsState& filterSettings() override { return parts_.rules->filterSettings(); }
  OrganizationRulesState& organization() override { return parts_.rules->organizationRulesState(); }
  ConnectionLog& connectionLog() override { return *parts_.connectionLog; }
  const DesktopEntryIndex* programEntries() const override { return parts_.programEntries.get(); }
  Date now() const override { return parts_.clock->now(); }
  bool isDemo() const override { return parts_.isDemo; }
  bool demoOpensEditor() const override;
  bool rulesManaged() const override { return parts_.managed->settings().rulesManaged; }
  std::string rulesSearch() const override { return parts_.navigation->rulesSearch(); }
  void setRulesSearch(std::string text) override { parts_.navigation->setRulesSearch(std::move(text)); }
  std::optional<Uuid> pendingRuleReveal() const override { return parts_.navigation->pendingRuleReveal(); }
  void setPendingRuleReveal(std::optional<Uuid> id) override { parts_.navigation->setPendingRuleReveal(id); }
  bool isGeekMode() const override { return parts_.interface->mode() == UIMode::geek; }
  void switchToGeekMode() override { parts_.interface->setMode(UIMode::geek); }
  bool isGlowStyle() const override { return parts_.interface->style() == UIStyle::glow; }
  std::optional<std::filesystem::path> chooseExportFile() override;
  std::optional<std::filesystem::path> chooseImportFile() override;
  RootModelLink* bannerLink() override { return parts_.bannerLink.get(); }

 private:
  Parts parts_;
};

}  // namespace corvane
