#include "corvane/app/modules/GeoDatabaseManager.hpp"

#include <string>
#include <system_error>
#include <utility>

namespace corvane {

GeoDatabaseManager::GeoDatabaseManager(std::filesystem::path directory, QObject* parent)
    : GeoDatabaseManager(std::move(directory), GeoSources{}, parent) {}

GeoDatabaseManager::GeoDatabaseManager(std::filesystem::path directory, GeoSources sources, QObject* parent)
    : ModuleActivity(parent), directory_(std::move(directory)), sources_(std::move(sources)) {}

void GeoDatabaseManager::setInstallation(std::optional<GeoInstallation> installation) {
  if (installation == installation_) return;
  installation_ = std::move(installation);
  Q_EMIT installationChanged();
}

void GeoDatabaseManager::activeDidChange() {
  if (isActive()) {
    reload();
    return;
  }
  const bool had = database_.has_value() || problem_.has_value();
  database_.reset();
  problem_.reset();
  if (had) Q_EMIT databaseChanged();
}

void GeoDatabaseManager::reload() {
  setInstallation(debianGeoInstallation(sources_.dpkgStatus));
  if (!isActive()) return;
  auto opened = GeoIPDatabase::open(sources_.paths);
  if (opened) {
    database_ = std::move(*opened);
    problem_.reset();
  } else {
    database_.reset();
    problem_ = opened.error();
  }
  Q_EMIT databaseChanged();
}

void GeoDatabaseManager::removeDatabase(const std::filesystem::path& folder) const {
  if (folder.empty()) return;
  // The package's files belong to dpkg: a folder that holds them, or lies inside theirs, stays.
  const auto normal = [](const std::filesystem::path& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ignored);
    return (absolute.empty() ? path : absolute).lexically_normal();
  };
  const std::filesystem::path target = normal(folder);
  for (const std::filesystem::path& file : {sources_.paths.v4, sources_.paths.v6}) {
    const std::filesystem::path system = normal(file.parent_path());
    const auto within = [](const std::filesystem::path& inner, const std::filesystem::path& outer) {
      const auto relative = inner.lexically_relative(outer);
      return !relative.empty() && *relative.begin() != "..";
    };
    if (within(system, target) || within(target, system)) return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace corvane
