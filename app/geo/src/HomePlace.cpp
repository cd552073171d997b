#include "corvane/app/geo/HomePlace.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <fstream>
#include <sstream>

namespace corvane {
namespace {

bool isCountryCode(const std::string& code) {
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// "Europe/Berlin" from the link's target (".../zoneinfo/Europe/Berlin"), else Debian's file.
std::optional<std::string> zoneName(const HomeSources& sources) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(sources.localtime, error);
  if (!error) {
    const std::string text = target.string();
    const std::string marker = "zoneinfo/";
    if (const auto at = text.rfind(marker); at != std::string::npos) return text.substr(at + marker.size());
  }
  std::ifstream file(sources.timezone);
  std::string line;
  if (file && std::getline(file, line) && !line.empty()) return line;
  return std::nullopt;
}

std::optional<std::string> zoneCountry(const std::filesystem::path& zoneTab, const std::string& zone) {
  std::ifstream file(zoneTab);
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, coordinates, name;
    if (!std::getline(fields, code, '\t') || !std::getline(fields, coordinates, '\t') ||
        !std::getline(fields, name, '\t')) {
      continue;
    }
    if (name == zone && isCountryCode(code)) return code;
  }
  return std::nullopt;
}

}  // namespace

std::optional<HomeCountry> homeCountry(const HomeSources& sources) {
  if (const auto zone = zoneName(sources)) {
    if (auto code = zoneCountry(sources.zoneTab, *zone)) return HomeCountry{*code, HomeSource::timeZone};
  }
  // "de_DE.UTF-8@euro": the territory between "_" and "." or "@".
  if (const auto underscore = sources.locale.find('_'); underscore != std::string::npos) {
    std::string territory = sources.locale.substr(underscore + 1);
    territory = territory.substr(0, territory.find_first_of(".@"));
    if (isCountryCode(territory)) return HomeCountry{territory, HomeSource::locale};
  }
  if (sources.demoCountry && isCountryCode(*sources.demoCountry))
    return HomeCountry{*sources.demoCountry, HomeSource::demo};
  return std::nullopt;
}

std::optional<std::string> homeCountryCode(const HomeSources& sources) {
  if (auto country = homeCountry(sources)) return country->code;
  return std::nullopt;
}

std::string countryName(const std::string& code) {
  if (!isCountryCode(code)) return code;
  icu::UnicodeString name;
  icu::Locale("", code.c_str()).getDisplayCountry(icu::Locale("en", "US"), name);
  std::string text;
  name.toUTF8String(text);
  // ICU gives the code back for a territory it does not know.
  return text.empty() ? code : text;
}

std::optional<HomePlace> homePlace(const std::string& code, const WorldFile& world, HomeSource source) {
  const WorldCountry* country = world.country(code);
  if (country == nullptr) return std::nullopt;
  return HomePlace{.code = code, .name = countryName(code), .coord = country->centre, .source = source};
}

}  // namespace corvane
