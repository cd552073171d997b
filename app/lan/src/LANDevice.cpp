#include "corvane/app/lan/LANDevice.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "corvane/app/lan/OUIDatabase.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

struct KindFacts {
  LANDeviceKind kind;
  std::string_view text;
  std::string_view label;
  std::string_view symbol;
};

constexpr std::array<KindFacts, 12> kinds{{
    {LANDeviceKind::router, "router", "Router", "wifi.router"},
    {LANDeviceKind::computer, "computer", "Computer", "desktopcomputer"},
    {LANDeviceKind::phone, "phone", "Phone", "iphone"},
    {LANDeviceKind::tablet, "tablet", "Tablet", "ipad"},
    {LANDeviceKind::watch, "watch", "Watch", "applewatch"},
    {LANDeviceKind::tv, "tv", "TV or media", "appletv"},
    {LANDeviceKind::speaker, "speaker", "Speaker", "hifispeaker"},
    {LANDeviceKind::printer, "printer", "Printer", "printer"},
    {LANDeviceKind::nas, "nas", "Storage", "externaldrive.connected.to.line.below"},
    {LANDeviceKind::console, "console", "Console", "gamecontroller"},
    {LANDeviceKind::iot, "iot", "Smart device", "dot.radiowaves.left.and.right"},
    {LANDeviceKind::unknown, "unknown", "Unknown", "questionmark.circle"},
}};

const KindFacts& facts(LANDeviceKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return kinds[index < kinds.size() ? index : kinds.size() - 1];
}

struct Group {
  LANDeviceKind kind;
  std::vector<std::string_view> keywords;
  std::vector<std::string_view> exact = {};
};

const std::vector<Group>& serviceGroups() {
  static const std::vector<Group> groups{
      {LANDeviceKind::printer, {"ipp", "pdl-datastream", "printer", "scanner", "uscan"}},
      {LANDeviceKind::tv, {"airplay", "raop", "appletv", "googlecast"}},
      {LANDeviceKind::speaker, {"sonos", "spotify-connect"}},
      {LANDeviceKind::nas, {"afpovertcp", "smb", "nfs", "adisk"}},
      {LANDeviceKind::iot, {"hap", "homekit", "matter"}},
  };
  return groups;
}

const std::vector<Group>& nameGroups() {
  static const std::vector<Group> groups{
      {LANDeviceKind::phone, {"iphone", "galaxy", "pixel", "android", "oneplus", "redmi", "xiaomi", "moto-", "nokia"}},
      {LANDeviceKind::tablet, {"ipad", "tablet", "kindle"}},
      {LANDeviceKind::watch, {"watch"}},
      {LANDeviceKind::computer, {"macbook", "imac", "mac-mini", "macmini", "macstudio", "mac-studio", "desktop"}},
      {LANDeviceKind::tv,
       {"apple-tv", "appletv", "firestick", "fire-tv", "roku", "chromecast", "shield", "bravia", "webos", "tizen",
        "smart-tv", "smarttv", "kino", "theater", "theatre", "soundbar", "receiver", "-tv"}},
      {LANDeviceKind::router, {"router", "gateway", "fritz", "unifi", "udm", "eero", "orbi", "netgear"}},
      {LANDeviceKind::printer, {"printer", "epson", "canon", "brother", "officejet", "laserjet"}},
      {LANDeviceKind::nas, {"nas", "synology", "diskstation", "truenas", "qnap"}},
      {LANDeviceKind::speaker, {"echo", "alexa", "homepod", "sonos"}},
      {LANDeviceKind::console, {"playstation", "ps4", "ps5", "xbox", "nintendo"}},
      {LANDeviceKind::iot,
       {"hue", "nest", "shelly", "tasmota", "tuya", "sensor", "camera", "doorbell", "raspberry", "esp-", "esp32",
        "esp8266", "vacuum", "roborock", "thermostat", "plug"}},
      {LANDeviceKind::computer, {"laptop", "notebook", "thinkpad", "pc-", "-pc", "workstation"}},
  };
  return groups;
}

const std::vector<Group>& makerGroups() {
  static const std::vector<Group> groups{
      {LANDeviceKind::speaker, {"sonos", "bose", "denon", "yamaha", "harman", "bang & olufsen"}},
      {LANDeviceKind::printer, {"epson", "canon", "brother", "lexmark", "xerox", "kyocera", "ricoh", "konica"}},
      {LANDeviceKind::nas, {"synology", "qnap", "western digital", "buffalo"}},
      {LANDeviceKind::console, {"nintendo", "sony interactive", "valve"}},
      {LANDeviceKind::tv, {"roku", "tcl", "hisense", "vizio", "lg electronics"}},
      {LANDeviceKind::iot,
       {"espressif", "tuya", "shelly", "signify", "philips lighting", "nest labs", "ecobee", "wyze", "tado", "netatmo",
        "ezviz", "hikvision", "dahua", "reolink", "xiaomi communications", "beijing xiaomi"},
       {"ring"}},
      {LANDeviceKind::computer, {"raspberry pi"}},
      {LANDeviceKind::router, {"ubiquiti", "netgear", "eero", "mikrotik", "commscope", "arris", "zyxel"}, {"avm"}},
  };
  return groups;
}

bool containsAny(std::string_view text, const std::vector<std::string_view>& keywords) {
  return std::ranges::any_of(keywords, [&](std::string_view keyword) { return text.find(keyword) != text.npos; });
}

std::string_view trimmedSpace(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::vector<std::string> sorted(std::vector<std::string> list) {
  std::ranges::sort(list);
  return list;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string hexDigitsLower(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (isHexDigit(c)) digits += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  }
  return digits;
}

std::string shortService(const std::string& service) {
  if (!service.starts_with('_')) return service;
  std::string_view rest = std::string_view(service).substr(1);
  while (!rest.empty()) {
    const auto dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    if (!part.empty()) return std::string(part);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return service;
}

}  // namespace

std::string_view text(LANDeviceKind kind) { return facts(kind).text; }

std::string LANDevice::serviceName(const std::string& service) { return shortService(service); }
std::string_view label(LANDeviceKind kind) { return facts(kind).label; }
std::string_view symbolName(LANDeviceKind kind) { return facts(kind).symbol; }

std::optional<LANDeviceKind> lanDeviceKindNamed(std::string_view name) {
  for (const KindFacts& k : kinds) {
    if (k.text == name) return k.kind;
  }
  return std::nullopt;
}

LANDeviceKind guessLANDeviceKind(bool isGateway, const std::vector<std::string>& services,
                                 const std::vector<std::string>& names, const std::optional<std::string>& maker) {
  if (isGateway) return LANDeviceKind::router;
  std::vector<std::string> lowerServices;
  for (const std::string& s : services) lowerServices.push_back(lowercased(s));
  for (const Group& group : serviceGroups()) {
    if (std::ranges::any_of(lowerServices, [&](const std::string& s) { return containsAny(s, group.keywords); })) {
      return group.kind;
    }
  }
  for (const std::string& name : names) {
    if (name.empty()) continue;
    const std::string lower = lowercased(name);
    for (const Group& group : nameGroups()) {
      if (containsAny(lower, group.keywords)) return group.kind;
    }
  }
  if (!maker || maker->empty()) return LANDeviceKind::unknown;
  const std::string lower = lowercased(*maker);
  for (const Group& group : makerGroups()) {
    if (containsAny(lower, group.keywords) || std::ranges::find(group.exact, lower) != group.exact.end()) {
      return group.kind;
    }
  }
  return LANDeviceKind::unknown;
}

LANDevice LANDevice::fromResult(const LANScanResult& result, Date seenAt) {
  return LANDevice{result.mac,       result.ip,        result.hostname,
                   result.dnsName,   result.interface, sorted(result.services),
                   result.isGateway, seenAt,           seenAt};
}

bool LANDevice::merge(const LANScanResult& result, Date seenAt) {
  const std::optional<std::string> oldHostname = hostname, oldDNSName = dnsName;
  const std::vector<std::string> oldServices = services;
  ip = result.ip;
  if (result.interface) interface = result.interface;
  isGateway = result.isGateway;
  if (result.hostname && !result.hostname->empty()) hostname = result.hostname;
  if (result.dnsName && !result.dnsName->empty()) dnsName = result.dnsName;
  if (!result.services.empty()) {
    std::set<std::string> all(services.begin(), services.end());
    all.insert(result.services.begin(), result.services.end());
    services.assign(all.begin(), all.end());
  }
  lastSeen = seenAt;
  return hostname != oldHostname || dnsName != oldDNSName || services != oldServices;
}

std::string LANDevice::displayName() const {
  if (hostname && !hostname->empty()) {
    std::string name = *hostname;
    if (name.ends_with('.')) name.pop_back();
    if (lowercased(name).ends_with(".local")) name.resize(name.size() - 6);
    return name.empty() ? ip : name;
  }
  if (dnsName && !dnsName->empty()) return *dnsName;
  return ip;
}

bool LANDevice::hasPrivateAddress() const {
  std::string_view rest = mac;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view part = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (part.empty()) continue;
    std::uint8_t value = 0;
    const auto [end, failure] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
    if (failure != std::errc{} || end != part.data() + part.size()) return false;
    return (value & 0x02) != 0;
  }
  return false;
}

LANDeviceKind LANDevice::kind(const OUIDatabase& makers) const {
  std::vector<std::string> names;
  if (hostname) names.push_back(*hostname);
  if (dnsName) names.push_back(*dnsName);
  return guessLANDeviceKind(isGateway, services, names, makers.vendor(mac));
}

bool LANDevice::matches(std::string_view query, const OUIDatabase& makers) const {
  const std::string needle = lowercased(trimmedSpace(query));
  if (needle.empty()) return true;
  std::vector<std::string> fields{
      displayName(), hostname.value_or(""),           dnsName.value_or(""), makers.vendor(mac).value_or(""), ip,
      mac,           std::string(label(kind(makers)))};
  for (const std::string& service : services) fields.push_back(shortService(service));
  for (const std::string& field : fields) {
    if (lowercased(field).find(needle) != std::string::npos) return true;
  }
  const std::string digits = hexDigitsLower(needle);
  if (digits.size() < 2) return false;
  const bool addressLike =
      std::ranges::all_of(needle, [](char c) { return isHexDigit(c) || c == ':' || c == '-' || c == '.' || c == ' '; });
  return addressLike && hexDigitsLower(lowercased(mac)).find(digits) != std::string::npos;
}

std::uint32_t LANDevice::ipv4Value(std::string_view ip) {
  std::vector<std::uint32_t> numbers;
  while (!ip.empty()) {
    const auto dot = ip.find('.');
    const std::string_view part = ip.substr(0, dot);
    ip = dot == std::string_view::npos ? std::string_view{} : ip.substr(dot + 1);
    if (part.empty()) continue;
    std::uint32_t value = 0;
    const auto [end, failure] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (failure == std::errc{} && end == part.data() + part.size()) numbers.push_back(value);
  }
  if (numbers.size() != 4) return 0;
  return numbers[0] << 24 | numbers[1] << 16 | numbers[2] << 8 | numbers[3];
}

bool LANDevice::listOrder(const LANDevice& first, const LANDevice& second) {
  if (first.isGateway != second.isGateway) return first.isGateway;
  return ipv4Value(first.ip) < ipv4Value(second.ip);
}

std::pair<std::vector<LANDevice>, std::vector<LANDevice>> LANDevice::split(const std::vector<LANDevice>& devices,
                                                                           const std::set<std::string>& newIDs,
                                                                           std::string_view query,
                                                                           const OUIDatabase& makers) {
  std::pair<std::vector<LANDevice>, std::vector<LANDevice>> parts;
  for (const LANDevice& device : devices) {
    if (!device.matches(query, makers)) continue;
    (newIDs.contains(device.mac) ? parts.first : parts.second).push_back(device);
  }
  return parts;
}

std::optional<std::string> LANDevice::commonInterface(const std::vector<LANDevice>& devices) {
  std::map<std::string, std::size_t> counts;
  for (const LANDevice& device : devices) {
    if (device.interface) ++counts[*device.interface];
  }
  std::optional<std::string> best;
  std::size_t bestCount = 0;
  // The map is in ascending order, so the first of equal counts is the one that sorts first.
  for (const auto& [name, count] : counts) {
    if (count > bestCount) {
      best = name;
      bestCount = count;
    }
  }
  return best;
}

json::Value json::Codec<LANDevice>::write(const LANDevice& device, DateForm form) {
  Value object = Value::object();
  object["mac"] = device.mac;
  object["ip"] = device.ip;
  if (device.hostname) object["hostname"] = *device.hostname;
  if (device.dnsName) object["dnsName"] = *device.dnsName;
  if (device.interface) object["interface"] = *device.interface;
  object["services"] = device.services;
  object["isGateway"] = device.isGateway;
  object["firstSeen"] = date(device.firstSeen, form);
  object["lastSeen"] = date(device.lastSeen, form);
  return object;
}

LANDevice json::Codec<LANDevice>::read(const Reader& reader, DateForm form) {
  LANDevice device;
  device.mac = reader.string("mac");
  device.ip = reader.string("ip");
  device.hostname = reader.optionalString("hostname");
  device.dnsName = reader.optionalString("dnsName");
  device.interface = reader.optionalString("interface");
  device.services =
      readList(reader.array("services"), reader.describe("services"), [](const Value& item, const std::string& name) {
        if (!item.is_string()) Reader::wrongType(name, "a string", item);
        return item.get<std::string>();
      });
  device.isGateway = reader.boolean("isGateway");
  device.firstSeen = reader.date("firstSeen", form);
  device.lastSeen = reader.date("lastSeen", form);
  return device;
}

}  // namespace corvane
