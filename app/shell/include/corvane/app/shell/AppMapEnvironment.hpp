#pragma once
// The root model as the Map section sees it: forwards to AppModel and its centres (log, prompts,
// LAN monitor, interfaces, the GeoIP module's manager, navigation) and lends the verdict pickers
// the root link. It holds nothing of its own. Main thread.

#include "corvane/app/map/MapEnvironment.hpp"
#include "corvane/app/shell/AppModel.hpp"
#include "corvane/app/shell/AppModelLink.hpp"

namespace corvane {

class AppMapEnvironment : public MapEnvironment {
  Q_OBJECT

 public:
  explicit AppMapEnvironment(AppModel* model, std::shared_ptr<const OUIDatabase> makers = nullptr,
                             QObject* parent = nullptr);

  ConnectionLog& connectionLog() override { return model_->centres().connectionLog(); }
  PromptCenter& prompts() override { return model_->centres().prompts(); }
  const DesktopEntryIndex* programEntries() const override {
    return model_->centres().environment().programEntries.get();
  }
  LANMonitor& lan() override { return model_->centres().lan(); }
  std::vector<InterfaceStat> interfaces() const override { return model_->centres().interfaces().interfaces(); }
  mapsection::GeoState geoState() const override;
  std::optional<GeoIPDatabase> geoDatabase() const override;
  RootModelLink* link() override { return &link_; }
  void showConnections(const std::string& text) override;
  UserDefaultsPtr defaults() const override { return model_->centres().environment().defaults; }
  MapWorldSource worldSource() const override;
  std::shared_ptr<const OUIDatabase> makers() const override { return makers_; }

 private:
  AppModel* model_;
  AppModelLink link_;
  std::shared_ptr<const OUIDatabase> makers_;
};

}  // namespace corvane
