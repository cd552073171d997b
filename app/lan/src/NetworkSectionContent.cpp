#include "corvane/app/lan/NetworkSectionContent.hpp"

namespace corvane {

LANColumns LANColumns::forWidth(double width) {
  const bool wide = width >= 790;
  return LANColumns{width >= 900, wide, wide ? 12.0 : 10.0, wide ? 150.0 : 140.0};
}

NetworkSectionContent NetworkSectionContent::make(const NetworkSectionInputs& inputs, const OUIDatabase& makers) {
  namespace t = networktexts;
  NetworkSectionContent content;
  content.title = t::title;
  content.explanation = inputs.probesSkipped ? t::explanationWithoutProbes : t::explanation;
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
