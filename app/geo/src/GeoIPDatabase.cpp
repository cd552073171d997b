#include "corvane/app/geo/GeoIPDatabase.hpp"

#include <GeoIP.h>
#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <fstream>

#include "corvane/platform/linux/DpkgStatus.hpp"

namespace corvane {

struct GeoIPDatabase::Files {
  struct Close {
    void operator()(GeoIP* file) const { GeoIP_delete(file); }
  };
  std::unique_ptr<GeoIP, Close> v4, v6;
};

namespace {

std::string missingSentence(const std::filesystem::path& path) {
  return "The GeoIP database " + path.string() + " could not be read. Install the package " + geoIPPackage +
         " to place connections in their countries.";
}

// A country of the data, not one of its markers for ranges it does not place in one ("EU", "AP",
// anonymous proxies "A1", satellite providers "A2", "O1" and the unknown "--").
std::optional<std::string> countryCode(int id) {
  if (id <= 0) return std::nullopt;
  const char* code = GeoIP_code_by_id(id);
  if (code == nullptr || std::strlen(code) != 2) return std::nullopt;
  const std::string text(code);
  if (text == "EU" || text == "AP" || text == "A1" || text == "A2" || text == "O1" || text == "--") return std::nullopt;
  if (!std::isupper(static_cast<unsigned char>(text[0])) || !std::isupper(static_cast<unsigned char>(text[1]))) {
    return std::nullopt;
  }
  return text;
}

// The file ends with the data's structure marker (three 0xFF bytes, then its edition) within its
// last 20 bytes, as Debian's files do. The library takes a file without one for an old country
// file and would walk whatever it holds, so such a file is refused here.
bool endsWithEdition(const std::filesystem::path& path, unsigned char edition) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return false;
  const std::streamoff size = file.tellg();
  if (size < 64) return false;
  char tail[20];
  file.seekg(size - static_cast<std::streamoff>(sizeof tail));
  if (!file.read(tail, sizeof tail)) return false;
  for (int at = static_cast<int>(sizeof tail) - 4; at >= 0; --at) {
    if (static_cast<unsigned char>(tail[at]) == 0xFF && static_cast<unsigned char>(tail[at + 1]) == 0xFF &&
        static_cast<unsigned char>(tail[at + 2]) == 0xFF) {
      return static_cast<unsigned char>(tail[at + 3]) == edition;
    }
  }
  return false;
}

}  // namespace

std::expected<GeoIPDatabase, std::string> GeoIPDatabase::open(const GeoIPPaths& paths) {
  auto files = std::make_shared<Files>();
  const auto openOne = [](const std::filesystem::path& path, unsigned char edition) -> GeoIP* {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || !endsWithEdition(path, edition)) return nullptr;
    GeoIP* file = GeoIP_open(path.c_str(), GEOIP_MMAP_CACHE | GEOIP_SILENCE);
    if (file == nullptr) return nullptr;
    if (GeoIP_database_edition(file) != edition) {
      GeoIP_delete(file);
      return nullptr;
    }
    return file;
  };
  files->v4.reset(openOne(paths.v4, GEOIP_COUNTRY_EDITION));
  if (!files->v4) return std::unexpected(missingSentence(paths.v4));
  files->v6.reset(openOne(paths.v6, GEOIP_COUNTRY_EDITION_V6));
  if (!files->v6) return std::unexpected(missingSentence(paths.v6));
  return GeoIPDatabase(std::move(files));
}

std::optional<std::string> GeoIPDatabase::country(std::string_view address) const {
  // Parsed here, so no text reaches the library's name lookup.
  const std::string text(address);
  GeoIPLookup lookup{};
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return countryCode(GeoIP_id_by_ipnum_gl(files_->v4.get(), ntohl(v4.s_addr), &lookup));
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    return countryCode(GeoIP_id_by_ipnum_v6_gl(files_->v6.get(), v6, &lookup));
  }
  return std::nullopt;
}

std::string geoIPDataVersion(std::string_view packageVersion) {
  const auto date = [](std::string_view digits) -> std::optional<std::string> {
    if (digits.size() < 8) return std::nullopt;
    for (std::size_t at = 0; at < 8; ++at) {
      if (!std::isdigit(static_cast<unsigned char>(digits[at]))) return std::nullopt;
    }
    return std::string(digits.substr(0, 4)) + "-" + std::string(digits.substr(4, 2)) + "-" +
           std::string(digits.substr(6, 2));
  };
  if (const auto really = packageVersion.find("really"); really != std::string_view::npos) {
    if (auto found = date(packageVersion.substr(really + 6))) return *found;
  }
  if (auto found = date(packageVersion)) return *found;
  return std::string(packageVersion);
}

std::optional<GeoInstallation> debianGeoInstallation(const std::filesystem::path& dpkgStatus) {
  const auto version = dpkgInstalledVersion(dpkgStatus, geoIPPackage);
  if (!version) return std::nullopt;
  return GeoInstallation{.tier = GeoTier::countries, .version = geoIPDataVersion(*version)};
}

}  // namespace corvane
