#include "corvane/app/map/MapItemInfo.hpp"

#include "corvane/app/geo/HomePlace.hpp"

namespace corvane {
namespace {

std::string verdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "Allowed";
    case Verdict::deny: return "Denied";
    case Verdict::ask: return "Asked";
  }
  return "Allowed";
}

std::string flowVerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::allow: return "allowed";
    case Verdict::deny: return "denied";
    case Verdict::ask: return "asked";
  }
  return "allowed";
}

std::string homeSubtitle(std::optional<HomeSource> placedBy) {
  if (!placedBy) return "Not placed: neither the time zone nor the locale names a country";
  switch (*placedBy) {
    case HomeSource::timeZone: return "Placed by the system time zone";
    case HomeSource::locale: return "Placed by the locale's region";
    case HomeSource::demo: return "Placed by demo mode";
  }
  return "Placed by the system time zone";
}

}  // namespace

MapItemInfo MapItemInfo::destination(const MapDestination& destination) {
  MapItemInfo item{.id = destination.id, .title = destination.id, .subtitle = destination.host};
  item.verdict = destination.verdict();
  item.search = destination.id;
  std::string apps;
  for (std::size_t at = 0; at < destination.apps.size() && at < 3; ++at) {
    if (at > 0) apps += ", ";
    apps += destination.apps[at];
  }
  if (destination.apps.size() >= 4) apps += ", " + std::to_string(destination.apps.size() - 3) + " more";
  item.rows.push_back({destination.apps.size() < 2 ? "App" : "Apps", apps, std::nullopt});
  item.rows.push_back({"Host", destination.host, std::nullopt});
  item.rows.push_back({"IP", destination.address, std::nullopt});
  const MapPlace& place = destination.place;
  if (place.approximate) {
    item.rows.push_back({"Region", std::string(displayName(place.region)), Tag::approximate});
  } else {
    if (place.city) item.rows.push_back({"City", *place.city, Tag::geo});
    if (place.country) item.rows.push_back({"Country", countryName(*place.country), Tag::geo});
  }
  std::string ports;
  for (std::size_t at = 0; at < destination.ports.size() && at < 4; ++at) {
    if (at > 0) ports += ", ";
    ports += std::to_string(destination.ports[at]);
  }
  item.rows.push_back({"Ports", ports, std::nullopt});
  item.rows.push_back({"Connections", std::to_string(destination.total()), std::nullopt});
  if (destination.asked >= 1) item.rows.push_back({"Asked", std::to_string(destination.asked), std::nullopt});
  if (destination.denied >= 1) item.rows.push_back({"Denied", std::to_string(destination.denied), std::nullopt});
  item.rows.push_back({"Verdict", verdictWord(item.verdict), std::nullopt});
  switch (item.verdict) {
    case Verdict::deny: item.trailing = std::to_string(destination.denied) + " blocked"; break;
    case Verdict::ask: item.trailing = std::to_string(destination.asked) + " asked"; break;
    case Verdict::allow: item.trailing = std::to_string(destination.total()); break;
  }
  item.listDetail = place.label();
  return item;
}

MapItemInfo MapItemInfo::home(const std::string& country, int destinations, const std::optional<std::string>& address,
                              std::optional<HomeSource> placedBy) {
  MapItemInfo item{.id = "home", .title = "This computer", .subtitle = homeSubtitle(placedBy)};
  item.listDetail = country;
  item.rows.push_back({"Country", country, Tag::approximate});
  if (address) item.rows.push_back({"Address", *address, std::nullopt});
  item.rows.push_back({"Destinations", std::to_string(destinations), std::nullopt});
  return item;
}

MapItemInfo MapItemInfo::device(const LANMapNode& node) {
  MapItemInfo item{.id = node.id, .title = node.name, .subtitle = node.ip};
  item.verdict = node.dominantVerdict();
  item.quiet = node.flows.empty();
  item.rows.push_back({"IP", node.ip, std::nullopt});
  if (node.mac) item.rows.push_back({"MAC", *node.mac, std::nullopt});
  std::string kind = node.isGateway                        ? std::string("Gateway")
                     : node.kind == LANDeviceKind::unknown ? std::string("Unknown")
                                                           : std::string(label(node.kind)) + ", a guess";
  item.rows.push_back({"Kind", std::move(kind), std::nullopt});
  for (std::size_t at = 0; at < node.flows.size() && at < 6; ++at) {
    const LANMapNode::Flow& flow = node.flows[at];
    item.rows.push_back({flow.app,
                         flow.service + ", " + std::to_string(flow.count) + " " + flowVerdictWord(flow.verdict),
                         std::nullopt});
  }
  if (node.flows.empty()) item.rows.push_back({"Traffic", "None with this computer", std::nullopt});
  if (item.quiet) {
    item.trailing = "quiet";
  } else if (item.verdict == Verdict::deny) {
    item.trailing = "denied";
  } else if (item.verdict == Verdict::ask) {
    item.trailing = "asked";
  } else {
    item.trailing = std::to_string(node.totalCount());
  }
  item.listDetail = node.known ? node.ip : node.ip + ", not in the scan";
  if (!node.flows.empty()) item.search = node.ip;
  return item;
}

}  // namespace corvane
