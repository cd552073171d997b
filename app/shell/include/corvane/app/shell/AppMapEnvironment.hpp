#pragma once
// The root model as the Map section sees it: forwards to the parts it is handed (log, prompts, LAN
// monitor, interfaces, the GeoIP module's manager, navigation) and lends the verdict pickers the
// root link it owns. It holds nothing else of its own. Main thread.

#include <memory>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"
#include "corvane/app/map/MapEnvironment.hpp"
#include "corvane/app/modules/GeoDatabaseManager.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/shell/AppNavigation.hpp"
#include "corvane/app/traffic/InterfaceMonitor.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class AppMapEnvironment : public MapEnvironment {
  Q_OBJECT

 public:
  // Every raw pointer is required and outlives the environment (the root model's centres and parts).
  struct Parts {
    ConnectionLog* connectionLog = nullptr;
    PromptCenter* prompts = nullptr;
    LANMonitor* lan = nullptr;
    InterfaceMonitor* interfaces = nullptr;
    GeoDatabaseManager* geo = nullptr;
    AppNavigation* navigation = nullptr;
    // Required: the verdict pickers' link, which the environment keeps.
    std::unique_ptr<RootModelLink> link;
    UserDefaultsPtr defaults;
    // None: programs are named by their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
    // None: devices are not named by their makers.
    std::shared_ptr<const OUIDatabase> makers;
    bool isDemo = false;
  };

  explicit AppMapEnvironment(Parts parts, QObject* parent = nullptr);

  ConnectionLog& connectionLog() override { return *parts_.connectionLog; }
  PromptCenter& prompts() override { return *parts_.prompts; }
  const DesktopEntryIndex* programEntries() const override { return parts_.programEntries.get(); }
  LANMonitor& lan() override { return *parts_.lan; }
  std::vector<InterfaceStat> interfaces() const override { return parts_.interfaces->interfaces(); }
  mapsection::GeoState geoState() const override;
  std::optional<GeoIPDatabase> geoDatabase() const override;
  RootModelLink* link() override { return parts_.link.get(); }
  void showConnections(const std::string& text) override;
  UserDefaultsPtr defaults() const override { return parts_.defaults; }
  MapWorldSource worldSource() const override;
  std::shared_ptr<const OUIDatabase> makers() const override { return parts_.makers; }

 private:
  Parts parts_;
};

}  // namespace corvane
