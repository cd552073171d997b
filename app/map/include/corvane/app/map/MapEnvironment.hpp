#pragma once
// What the Map section needs of the application: the connection log, the waiting prompts, the
// local network's devices, the network interfaces, the GeoIP database's state and look-up, the
// program verdicts (through the root link the verdict picker reads), where its choices are kept,
// where the world file lies, and the way to the Connections section. The application's root model
// fills it (app/shell's AppMapEnvironment); tests a fake. Main thread.

#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/connections/ConnectionLog.hpp"
#include "corvane/app/geo/GeoIPDatabase.hpp"
#include "corvane/app/geo/HomePlace.hpp"
#include "corvane/app/geo/WorldMapData.hpp"
#include "corvane/app/kit/RootModelLink.hpp"
#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"
#include "corvane/app/map/MapSectionData.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/traffic/InterfaceSampler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class DesktopEntryIndex;

// Where the static world comes from: our world file and the files that say where this computer is.
struct MapWorldSource {
  std::filesystem::path worldFile;
  HomeSources home;
};

class MapEnvironment : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual ConnectionLog& connectionLog() = 0;
  virtual PromptCenter& prompts() = 0;
  virtual LANMonitor& lan() = 0;
  virtual std::vector<InterfaceStat> interfaces() const = 0;

  // Whether the Geo Location feature is on, its installation, and whether its database is loaded.
  virtual mapsection::GeoState geoState() const = 0;
  // The opened database while the feature is on; none otherwise.
  virtual std::optional<GeoIPDatabase> geoDatabase() const = 0;

  // What the decisions strip's verdict pickers read and change.
  virtual RootModelLink* link() = 0;
  // Shows the Connections section searching for `text`.
  virtual void showConnections(const std::string& text) = 0;
  // Where the section keeps its four choices; empty keeps none.
  virtual UserDefaultsPtr defaults() const = 0;
  virtual MapWorldSource worldSource() const = 0;
  // The makers' table that tells the devices' kinds; none: every device is of an unknown kind.
  virtual std::shared_ptr<const OUIDatabase> makers() const { return nullptr; }
  // The desktop's program entries that name programs; none: their paths alone.
  virtual const DesktopEntryIndex* programEntries() const { return nullptr; }

 Q_SIGNALS:
  // The GeoIP feature was switched, or its database installed, removed or loaded.
  void geoChanged();
};

}  // namespace corvane
