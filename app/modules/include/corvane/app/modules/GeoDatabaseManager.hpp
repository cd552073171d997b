#pragma once
// The Geo Location module's centre: the GeoIP database it opens and the files it removes. Main thread.

#include <QObject>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/app/geo/GeoIPDatabase.hpp"
#include "corvane/app/modules/ModuleActivity.hpp"

namespace corvane {

// Where the GeoIP database comes from: Debian's geoip-database files, and dpkg's record of the
// package, whose version dates the data.
struct GeoSources {
  GeoIPPaths paths;
  std::filesystem::path dpkgStatus = "/var/lib/dpkg/status";
};

// The Geo Location feature: while on, the installed database opened for the map's look-ups, with
// its installation record; a database that does not open leaves a sentence naming the package.
class GeoDatabaseManager : public ModuleActivity {
  Q_OBJECT

 public:
  // `directory`: the application's own folder of database files, the one removing the module
  // empties; the system's files are never touched.
  explicit GeoDatabaseManager(std::filesystem::path directory, QObject* parent = nullptr);
  GeoDatabaseManager(std::filesystem::path directory, GeoSources sources, QObject* parent = nullptr);

  const std::filesystem::path& directory() const { return directory_; }
  const GeoSources& sources() const { return sources_; }
  // The installed database's record, none while none is installed.
  const std::optional<GeoInstallation>& installation() const { return installation_; }
  void setInstallation(std::optional<GeoInstallation> installation);
  // The opened database while the feature is on and its files read; none otherwise.
  const std::optional<GeoIPDatabase>& database() const { return database_; }
  // Why the database is not open while the feature is on; none when it is.
  const std::optional<std::string>& problem() const { return problem_; }
  // Reads the installation record and opens the files again (the package may have changed).
  void reload();
  bool isDownloading() const { return downloading_; }
  void cancelDownload() { downloading_ = false; }
  // Deletes the database files in `folder`, unless it holds the system's files; errors are ignored.
  void removeDatabase(const std::filesystem::path& folder) const;

 Q_SIGNALS:
  void installationChanged();
  void databaseChanged();

 protected:
  void activeDidChange() override;

 private:
  std::filesystem::path directory_;
  GeoSources sources_;
  std::optional<GeoInstallation> installation_;
  std::optional<GeoIPDatabase> database_;
  std::optional<std::string> problem_;
  bool downloading_ = false;
};

}  // namespace corvane
