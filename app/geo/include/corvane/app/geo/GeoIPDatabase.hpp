#pragma once
// The country of a public address, from Debian's geoip-database (MaxMind's legacy country files,
// read through libGeoIP): the map places a destination at its country's centre. Lookups never
// leave this computer and never resolve a name. Any thread once opened.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// What the map reads of the installed database: how fine it places (countries only, from this
// data) and the data's date.
enum class GeoTier : std::uint8_t { precise, accurate, countries };
struct GeoInstallation {
  GeoTier tier = GeoTier::countries;
  std::string version;  // "2019-12-24"
  bool operator==(const GeoInstallation&) const = default;
};

struct GeoIPPaths {
  std::filesystem::path v4 = "/usr/share/GeoIP/GeoIP.dat";
  std::filesystem::path v6 = "/usr/share/GeoIP/GeoIPv6.dat";
};

inline constexpr const char* geoIPPackage = "geoip-database";

class GeoIPDatabase {
 public:
  // Both files, checked to be country databases; else a sentence that names the package.
  static std::expected<GeoIPDatabase, std::string> open(const GeoIPPaths& paths);

  // The ISO 3166 code of the country the address's range was allocated to ("DE"); none for a
  // text that is not an address, a range the data does not place in one country, or local space.
  std::optional<std::string> country(std::string_view address) const;

 private:
  struct Files;
  explicit GeoIPDatabase(std::shared_ptr<const Files> files) : files_(std::move(files)) {}
  std::shared_ptr<const Files> files_;
};

// The data's date from the package's version: Debian's "20230203+really20191224-0+deb12u1" holds
// 2019-12-24 after "really", a plain "20191224-1" at its start; any other version as it stands.
std::string geoIPDataVersion(std::string_view packageVersion);

// The installation the package gives, read from dpkg's status file; none while it is not installed.
std::optional<GeoInstallation> debianGeoInstallation(const std::filesystem::path& dpkgStatus);

}  // namespace corvane
