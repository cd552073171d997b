#include "corvane/shared/inspector/InspectorSettings.hpp"

#include <algorithm>

namespace corvane {

std::vector<std::uint16_t> InspectorSettings::interceptedPorts() const {
  std::vector<std::uint16_t> out = ports;
  out.insert(out.end(), rawPorts.begin(), rawPorts.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool InspectorSettings::isRawPort(std::uint16_t port) const {
  return std::find(rawPorts.begin(), rawPorts.end(), port) != rawPorts.end() &&
         std::find(ports.begin(), ports.end(), port) == ports.end();
}

}  // namespace corvane

namespace corvane::json {
namespace {

Value writePorts(const std::vector<std::uint16_t>& ports) {
  Value array = Value::array();
  for (std::uint16_t port : ports) array.push_back(port);
  return array;
}

std::vector<std::uint16_t> readPorts(const Value& array, const std::string& name) {
  return readList(array, name, [](const Value& item, const std::string& itemName) {
    return Reader::integerValue<std::uint16_t>(item, itemName);
  });
}

std::vector<std::string> readTexts(const Value& array, const std::string& name) {
  return readList(array, name, [](const Value& item, const std::string& itemName) {
    if (!item.is_string()) Reader::wrongType(itemName, "a string", item);
    return item.get<std::string>();
  });
}

}  // namespace

Value Codec<InspectorSettings>::write(const InspectorSettings& s, DateForm form) {
  Value v = Value::object();
  v["enabled"] = s.enabled;
  v["apps"] = writeRecords(s.apps, form);
  v["ports"] = writePorts(s.ports);
  v["hosts"] = s.hosts;
  v["userExclusions"] = s.userExclusions;
  v["decryptTLS"] = s.decryptTLS;
  v["unsecure"] = s.unsecure;
  v["rules"] = writeRecords(s.rules, form);
  v["rawPorts"] = writePorts(s.rawPorts);
  return v;
}

InspectorSettings Codec<InspectorSettings>::read(const Reader& r, DateForm form) {
  InspectorSettings s;
  if (auto enabled = r.optionalBoolean("enabled")) s.enabled = *enabled;
  if (const Value* apps = r.optionalArray("apps")) s.apps = readRecords<AppMatcher>(*apps, r.describe("apps"), form);
  if (const Value* ports = r.optionalArray("ports")) s.ports = readPorts(*ports, r.describe("ports"));
  if (const Value* hosts = r.optionalArray("hosts")) s.hosts = readTexts(*hosts, r.describe("hosts"));
  if (const Value* exclusions = r.optionalArray("userExclusions")) {
    s.userExclusions = readTexts(*exclusions, r.describe("userExclusions"));
  }
  if (auto decrypt = r.optionalBoolean("decryptTLS")) s.decryptTLS = *decrypt;
  if (auto unsecure = r.optionalBoolean("unsecure")) s.unsecure = *unsecure;
  if (const Value* raw = r.optionalArray("rawPorts")) s.rawPorts = readPorts(*raw, r.describe("rawPorts"));
  if (r.has("rules")) s.rules = LossyRules::read(r.value().at("rules"), r.describe("rules")).rules;
  return s;
}

}  // namespace corvane::json
