#include "corvane/app/settings/AboutSettingsRows.hpp"

#include "corvane/app/geo/GeoIPCredit.hpp"
#include "corvane/app/settings/DeviceSettingsRows.hpp"

namespace corvane {

namespace {

SettingsRowSpec valueRow(std::string label, std::string help, std::string value, Tone tone = Tone::Secondary) {
  SettingsRowSpec row;
  row.control = SettingsControl::text;
  row.label = std::move(label);
  row.help = std::move(help);
  row.value = std::move(value);
  row.valueTone = tone;
  return row;
}

SettingsRowSpec linkRow(std::string label, std::string title, std::string address) {
  SettingsRowSpec row;
  row.control = SettingsControl::buttons;
  row.label = std::move(label);
  row.buttons = {{"open:" + address, std::move(title)}};
  return row;
}

}  // namespace

std::string versionText(const std::optional<std::string>& shortVersion, const std::optional<std::string>& build) {
  return shortVersion.value_or("") + " (" + build.value_or("?") + ")";
}

std::vector<SettingsGroupSpec> aboutGroups(const std::optional<std::string>& shortVersion,
                                           const std::optional<std::string>& build) {
  SettingsRowSpec version = valueRow("Corvane", "", versionText(shortVersion, build));
  SettingsRowSpec geoData = linkRow("Geo Location data", geoIPProviderTitle, geoIPProviderURL);
  geoData.help = geoIPAcknowledgement;
  version.valueMedium = false;
  return {{.title = "",
           .footer = "",
           .rows = {std::move(version), valueRow("Made by", "", "Quillot"),
                    linkRow("Map data", "Digital Chart of the World", mapDataAddress), std::move(geoData)}}};
}

}  // namespace corvane
