#include "corvane/app/lan/NetworkSectionContent.hpp"

#include "corvane/app/lan/OUIDatabase.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

LANColumns LANColumns::forWidth(double width) {
  const bool wide = width >= 790;
  return LANColumns{width >= 900, wide, wide ? 12.0 : 10.0, wide ? 150.0 : 140.0};
}

LANDeviceRowContent LANDeviceRowContent::make(const LANDevice& device, bool isNew, const OUIDatabase& makers,
                                              Date now) {
  namespace t = networktexts;
  LANDeviceRowContent row;
  const LANDeviceKind kind = device.kind(makers);
  row.key = device.mac;
  row.symbol = std::string(symbolName(kind));
  row.name = device.displayName();
  row.gatewayTag = device.isGateway;
  row.newTag = isNew;
  row.ip = device.ip;
  row.mac = device.mac;
  const std::optional<std::string> maker = makers.vendor(device.mac);
  if (maker) {
    row.makerLine = *maker;
    row.makerTooltip = "The maker, read from the first half of the hardware address: " + *maker + ".";
  } else if (device.hasPrivateAddress()) {
    row.makerLine = t::privateAddress;
    row.makerTooltip = t::privateAddressTooltip;
  }
  row.kind = std::string(label(kind));
  std::vector<std::string> names;
  for (const std::string& service : device.services) names.push_back(LANDevice::serviceName(service));
  auto joined = [&names](std::string_view gap) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? std::string(gap) : "") + names[i];
    return text;
  };
  row.services = joined(" ");
  row.servicesTooltip = joined(", ");
  row.firstSeen = relativeAgeText(device.firstSeen, now);
  if (!isNew) row.lastSeen = relativeAgeText(device.lastSeen, now);
  row.seenLabel = "Mark " + row.name + " seen";
  std::vector<std::string> spoken{row.name, row.kind, "address " + device.ip, "hardware address " + device.mac};
  if (maker) spoken.push_back("made by " + *maker);
  if (device.isGateway) spoken.emplace_back("gateway");
  if (isNew) spoken.push_back("new, first seen " + row.firstSeen);
  if (!names.empty()) spoken.push_back("advertises " + row.servicesTooltip);
  for (std::size_t i = 0; i < spoken.size(); ++i) row.accessibleName += (i ? ", " : "") + spoken[i];
  return row;
}

NetworkSectionContent NetworkSectionContent::make(const NetworkSectionInputs& inputs, const OUIDatabase& makers) {
  namespace t = networktexts;
  NetworkSectionContent content;
  content.title = t::title;
  content.explanation = t::explanation;
  switch (inputs.probing) {
    case LANProbing::sent: break;
    case LANProbing::withheldByFilter: content.probingNote = t::probesWithheldByFilter; break;
    case LANProbing::withheldUnknown: content.probingNote = t::probesWithheldUnknown; break;
  }
  const std::size_t count = inputs.devices.size();
  if (count > 0) {
    std::string detail = count == 1 ? std::string("1 device") : std::to_string(count) + " devices";
    if (const auto interface = LANDevice::commonInterface(inputs.devices)) detail += " on " + *interface;
    content.detail = std::move(detail);
  }
  content.showsSearch = count > 0;
  const bool guide = count == 0 && inputs.isAccessRestricted;
  content.showsProgress = inputs.isScanning;
  content.scanButtonTitle = guide ? t::scanAgain : t::rescan;
  content.guideHeading = t::guideHeading;
  content.guideText = t::guideText;

  if (guide) {
    content.body = NetworkSectionBody::guide;
  } else if (count > 0) {
    content.body = NetworkSectionBody::list;
  } else {
    content.body = NetworkSectionBody::empty;
    content.emptyTitle = inputs.isScanning ? t::scanningTitle : t::emptyTitle;
    content.emptyDescription = inputs.isScanning ? t::scanningDescription : t::emptyDescription;
  }

  if (content.body == NetworkSectionBody::list) {
    auto [fresh, known] = LANDevice::split(inputs.devices, inputs.newDeviceIDs, inputs.query, makers);
    content.newDevices = std::move(fresh);
    content.knownDevices = std::move(known);
    const std::size_t fresh_count = content.newDevices.size();
    if (fresh_count > 0) {
      content.newTitle = fresh_count == 1 ? std::string("1 new device appeared on your network")
                                          : std::to_string(fresh_count) + " new devices appeared on your network";
    }
    content.knownCount = std::to_string(content.knownDevices.size());
    if (content.knownDevices.empty()) content.knownNote = inputs.query.empty() ? t::allNew : t::noMatch;
  }
  content.notificationsBlocked = inputs.notifyEnabled && inputs.authorization == NotificationAuthorization::denied;
  if (content.notificationsBlocked) content.blockedNote = t::notificationsOff;
  return content;
}

}  // namespace corvane
