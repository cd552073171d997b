#include "corvane/app/lan/LANMapData.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include "corvane/app/geo/GeoRegion.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

bool countsTowardsTheDiagram(const std::string& address) {
  if (address == "::1" || address.starts_with("127.")) return false;
  return geoRegion(address) == GeoRegion::local;
}

struct AddressFlows {
  // Insertion order keeps the result independent of the hash table's order.
  std::vector<LANMapNode::Flow> flows;
  std::unordered_map<std::string, std::size_t> byKey;
  Date latest = Date::distantPast();
};

}  // namespace

const std::array<std::pair<std::uint16_t, std::string_view>, 25> LANMapData::wellKnownPorts{{
    {22, "SSH"},      {53, "DNS"},    {67, "DHCP"},    {80, "HTTP"},      {123, "NTP"},
    {137, "NetBIOS"}, {139, "SMB"},   {443, "HTTPS"},  {445, "SMB"},      {548, "AFP"},
    {554, "RTSP"},    {631, "IPP"},   {1900, "SSDP"},  {3389, "RDP"},     {5000, "UPnP"},
    {5353, "mDNS"},   {5555, "ADB"},  {5900, "VNC"},   {7000, "AirPlay"}, {8008, "Cast"},
    {8009, "Cast"},   {8080, "HTTP"}, {8443, "HTTPS"}, {9100, "Printer"}, {62078, "lockdown"},
}};

Verdict LANMapNode::dominantVerdict() const {
  if (std::ranges::any_of(flows, [](const Flow& flow) { return flow.verdict == Verdict::deny; })) return Verdict::deny;
  if (std::ranges::any_of(flows, [](const Flow& flow) { return flow.verdict == Verdict::ask; })) return Verdict::ask;
  return Verdict::allow;
}

int LANMapNode::totalCount() const {
  int total = 0;
  for (const Flow& flow : flows) total += flow.count;
  return total;
}

bool LANMapNode::displayOrder(const LANMapNode& first, const LANMapNode& second) {
  if (first.isGateway != second.isGateway) return first.isGateway;
  if (first.flows.empty() != second.flows.empty()) return !first.flows.empty();
  const int a = first.totalCount(), b = second.totalCount();
  if (a != b) return a > b;
  return LANMapData::addressSortKey(first.ip) < LANMapData::addressSortKey(second.ip);
}

std::string LANMapData::serviceLabel(std::uint16_t port, TransportProtocol transport) {
  const auto known = std::ranges::find(wellKnownPorts, port, &std::pair<std::uint16_t, std::string_view>::first);
  std::string name;
  if (known != wellKnownPorts.end()) {
    name = known->second;
  } else {
    name = text(transport);
    std::ranges::transform(name, name.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  }
  return name + " :" + std::to_string(port);
}

std::uint32_t LANMapData::addressSortKey(std::string_view address) {
  std::uint32_t key = 0;
  int parts = 0;
  while (parts < 4 && !address.empty()) {
    const auto dot = address.find('.');
    const std::string_view part = address.substr(0, dot);
    address.remove_prefix(dot == std::string_view::npos ? address.size() : dot + 1);
    if (part.empty()) continue;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size() || value > 255) value = 0;
    key = (key << 8) + value;
    ++parts;
  }
  return key;
}

LANMapData LANMapData::build(std::span<const LANDevice> devices, std::span<const FlowEvent> flows, std::size_t limit,
                             const OUIDatabase& makers) {
  std::unordered_map<std::string, AddressFlows> byAddress;
  std::vector<std::string> addressOrder;
  for (const FlowEvent& event : flows) {
    const std::string& address = event.remote.address;
    if (!countsTowardsTheDiagram(address)) continue;
    auto [entry, fresh] = byAddress.try_emplace(address);
    if (fresh) addressOrder.push_back(address);
    AddressFlows& table = entry->second;
    const std::string app = nameWithoutExtension(event.app.path);
    const std::string service = serviceLabel(event.remote.port, event.transport);
    std::string key = app + "|" + service + "|" + std::string(text(event.verdict));
    auto [slot, added] = table.byKey.try_emplace(std::move(key), table.flows.size());
    if (added) {
      table.flows.push_back({.app = app, .service = service, .verdict = event.verdict, .count = 1});
    } else {
      ++table.flows[slot->second].count;
    }
    if (event.date >= table.latest) table.latest = event.date;
  }

  std::vector<LANMapNode> nodes;
  nodes.reserve(devices.size() + addressOrder.size());
  std::unordered_set<std::string> deviceAddresses;
  for (const LANDevice& device : devices) {
    deviceAddresses.insert(device.ip);
    LANMapNode node{.id = device.mac,
                    .name = device.displayName(),
                    .ip = device.ip,
                    .mac = device.mac,
                    .kind = device.kind(makers),
                    .isGateway = device.isGateway,
                    .services = device.services,
                    .lastSeen = device.lastSeen,
                    .known = true};
    if (auto found = byAddress.find(device.ip); found != byAddress.end()) node.flows = found->second.flows;
    nodes.push_back(std::move(node));
  }
  for (const std::string& address : addressOrder) {
    if (deviceAddresses.contains(address)) continue;
    const AddressFlows& table = byAddress.at(address);
    nodes.push_back({.id = "ip:" + address,
                     .name = address,
                     .ip = address,
                     .lastSeen = table.latest,
                     .flows = table.flows,
                     .known = false});
  }
  for (LANMapNode& node : nodes) {
    std::ranges::stable_sort(node.flows, [](const LANMapNode::Flow& a, const LANMapNode::Flow& b) {
      if (a.count != b.count) return a.count > b.count;
      return a.app < b.app;
    });
  }
  std::ranges::stable_sort(nodes, &LANMapNode::displayOrder);

  LANMapData data;
  if (nodes.size() > limit) {
    data.omitted = static_cast<int>(nodes.size() - limit);
    nodes.resize(limit);
  }
  for (const LANMapNode& node : nodes) {
    for (const LANMapNode::Flow& flow : node.flows) data.counts.add(flow.verdict, flow.count);
  }
  data.nodes = std::move(nodes);
  return data;
}

}  // namespace corvane
