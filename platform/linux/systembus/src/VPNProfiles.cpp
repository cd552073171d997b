#include "corvane/platform/systembus/VPNProfiles.hpp"

#include <arpa/inet.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <map>
#include <memory>

namespace corvane {
namespace {

constexpr const char* nmService = "org.freedesktop.NetworkManager";
constexpr const char* nmPath = "/org/freedesktop/NetworkManager";
constexpr const char* nmInterface = "org.freedesktop.NetworkManager";
constexpr const char* nmSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* nmSettingsInterface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* nmConnectionInterface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* nmActiveInterface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* nmDeviceInterface = "org.freedesktop.NetworkManager.Device";
// A NetworkManager that hangs must not hold the reader (the filter's requests wait on it).
constexpr std::uint64_t callTimeLimitMicroseconds = 2'000'000;

struct BusClose {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusClose>;
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

Bus openBus(const std::string& address) {
  sd_bus* bus = nullptr;
  int r = 0;
  if (address.empty()) {
    r = sd_bus_open_system(&bus);
  } else {
    r = sd_bus_new(&bus);
    if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
  }
  if (r >= 0) r = sd_bus_set_method_call_timeout(bus, callTimeLimitMicroseconds);
  if (r < 0) {
    sd_bus_flush_close_unref(bus);
    return nullptr;
  }
  return Bus(bus);
}

// The reply of a property Get, positioned inside its variant of `type`; none on any error.
Message property(sd_bus* bus, const char* path, const char* interface, const char* name, const char* type) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int r = sd_bus_get_property(bus, nmService, path, interface, name, &error, &reply, type);
  sd_bus_error_free(&error);
  if (r < 0) return nullptr;
  return Message(reply);
}

std::optional<std::uint32_t> unsignedProperty(sd_bus* bus, const char* path, const char* interface, const char* name) {
  const Message reply = property(bus, path, interface, name, "u");
  std::uint32_t value = 0;
  if (!reply || sd_bus_message_read_basic(reply.get(), 'u', &value) <= 0) return std::nullopt;
  return value;
}

std::optional<std::string> textProperty(sd_bus* bus, const char* path, const char* interface, const char* name) {
  const Message reply = property(bus, path, interface, name, "s");
  const char* value = nullptr;
  if (!reply || sd_bus_message_read_basic(reply.get(), 's', &value) <= 0 || !value || !*value) return std::nullopt;
  return std::string(value);
}

// An "ao" property; "/" names none.
std::vector<std::string> pathsProperty(sd_bus* bus, const char* path, const char* interface, const char* name) {
  std::vector<std::string> paths;
  const Message reply = property(bus, path, interface, name, "ao");
  if (!reply || sd_bus_message_enter_container(reply.get(), 'a', "o") <= 0) return paths;
  const char* item = nullptr;
  while (sd_bus_message_read_basic(reply.get(), 'o', &item) > 0) {
    if (item && std::string_view(item) != "/") paths.emplace_back(item);
  }
  return paths;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isIPv6(std::string_view text) {
  const std::string copy(text);
  in6_addr address{};
  return ::inet_pton(AF_INET6, copy.c_str(), &address) == 1;
}

void addUnique(std::vector<std::string>& list, std::string text) {
  if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

// What a profile's settings (GetSettings' a{sa{sv}}) say that matters here.
struct ProfileSettings {
  std::string type;
  std::string uuid;
  std::string id;
  std::string serviceType;
  std::vector<std::string> peerEndpoints;
  std::map<std::string, std::string> vpnData;
};

// A variant holding one string: its text. A variant of another type is skipped and gives "".
// Negative on a malformed message.
int readTextVariant(sd_bus_message* m, std::string& out) {
  char type = 0;
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, &type, &contents);
  if (r <= 0) return r < 0 ? r : -EBADMSG;
  if (type != 'v' || !contents || std::string_view(contents) != "s") return sd_bus_message_skip(m, "v");
  const char* text = nullptr;
  if ((r = sd_bus_message_read(m, "v", "s", &text)) < 0) return r;
  out = text ? text : "";
  return 1;
}

// Whether the variant under the read pointer has the signature `signature`.
bool variantHolds(sd_bus_message* m, std::string_view signature) {
  char type = 0;
  const char* contents = nullptr;
  return sd_bus_message_peek_type(m, &type, &contents) > 0 && type == 'v' && contents && contents == signature;
}

// wireguard.peers, an aa{sv}: each peer's "endpoint".
int readPeers(sd_bus_message* m, std::vector<std::string>& endpoints) {
  if (!variantHolds(m, "aa{sv}")) return sd_bus_message_skip(m, "v");
  int r = sd_bus_message_enter_container(m, 'v', "aa{sv}");
  if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "a{sv}");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'a', "{sv}")) > 0) {
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
      const char* key = nullptr;
      if ((r = sd_bus_message_read_basic(m, 's', &key)) < 0) return r;
      std::string endpoint;
      if (std::string_view(key) == "endpoint") {
        r = readTextVariant(m, endpoint);
      } else {
        r = sd_bus_message_skip(m, "v");
      }
      if (r < 0) return r;
      if (!endpoint.empty()) endpoints.push_back(std::move(endpoint));
      if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
  }
  if (r >= 0) r = sd_bus_message_exit_container(m);
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r;
}

// vpn.data, an a{ss}.
int readVPNData(sd_bus_message* m, std::map<std::string, std::string>& data) {
  if (!variantHolds(m, "a{ss}")) return sd_bus_message_skip(m, "v");
  int r = sd_bus_message_enter_container(m, 'v', "a{ss}");
  if (r >= 0) r = sd_bus_message_enter_container(m, 'a', "{ss}");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "ss")) > 0) {
    const char* key = nullptr;
    const char* value = nullptr;
    if ((r = sd_bus_message_read(m, "ss", &key, &value)) < 0) return r;
    data[key] = value;
    r = sd_bus_message_exit_container(m);
  }
  if (r >= 0) r = sd_bus_message_exit_container(m);
  if (r >= 0) r = sd_bus_message_exit_container(m);
  return r;
}

int readSetting(sd_bus_message* m, std::string_view group, std::string_view key, ProfileSettings& out) {
  if (group == "connection") {
    if (key == "type") return readTextVariant(m, out.type);
    if (key == "uuid") return readTextVariant(m, out.uuid);
    if (key == "id") return readTextVariant(m, out.id);
  } else if (group == "vpn") {
    if (key == "service-type") return readTextVariant(m, out.serviceType);
    if (key == "data") return readVPNData(m, out.vpnData);
  } else if (group == "wireguard" && key == "peers") {
    return readPeers(m, out.peerEndpoints);
  }
  return sd_bus_message_skip(m, "v");
}

// One profile's settings; none when they cannot be read.
std::optional<ProfileSettings> profileSettings(sd_bus* bus, const std::string& path) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* raw = nullptr;
  int r = sd_bus_call_method(bus, nmService, path.c_str(), nmConnectionInterface, "GetSettings", &error, &raw, "");
  sd_bus_error_free(&error);
  if (r < 0) return std::nullopt;
  const Message reply(raw);
  sd_bus_message* m = reply.get();
  ProfileSettings settings;
  r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
  while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
    const char* group = nullptr;
    if ((r = sd_bus_message_read_basic(m, 's', &group)) < 0) break;
    const std::string groupName = group;
    if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) break;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
      const char* key = nullptr;
      if ((r = sd_bus_message_read_basic(m, 's', &key)) < 0) break;
      if ((r = readSetting(m, groupName, key, settings)) < 0) break;
      if ((r = sd_bus_message_exit_container(m)) < 0) break;
    }
    if (r < 0) break;
    if ((r = sd_bus_message_exit_container(m)) < 0) break;
    r = sd_bus_message_exit_container(m);
  }
  if (r < 0) return std::nullopt;
  return settings;
}

std::vector<std::string> listedProfiles(sd_bus* bus) {
  std::vector<std::string> paths;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* raw = nullptr;
  const int r =
      sd_bus_call_method(bus, nmService, nmSettingsPath, nmSettingsInterface, "ListConnections", &error, &raw, "");
  sd_bus_error_free(&error);
  if (r < 0) return paths;
  const Message reply(raw);
  if (sd_bus_message_enter_container(reply.get(), 'a', "o") <= 0) return paths;
  const char* item = nullptr;
  while (sd_bus_message_read_basic(reply.get(), 'o', &item) > 0) paths.emplace_back(item);
  return paths;
}

struct Active {
  bool activated = false;
  std::optional<std::string> interface;
};

std::vector<std::string> profileServers(const ProfileSettings& settings) {
  std::vector<std::string> servers;
  if (settings.type == "wireguard") {
    for (const std::string& endpoint : settings.peerEndpoints) {
      if (auto host = VPNProfiles::endpointHost(endpoint)) addUnique(servers, std::move(*host));
    }
    return servers;
  }
  for (const char* key : {"remote", "gateway"}) {
    const auto found = settings.vpnData.find(key);
    if (found == settings.vpnData.end()) continue;
    for (std::string& host : VPNProfiles::serverHosts(found->second)) addUnique(servers, std::move(host));
  }
  return servers;
}

}  // namespace

std::optional<std::string> VPNProfiles::endpointHost(std::string_view endpoint) {
  endpoint = trimmed(endpoint);
  if (endpoint.empty()) return std::nullopt;
  if (endpoint.front() == '[') {
    const auto close = endpoint.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    return std::string(endpoint.substr(1, close - 1));
  }
  if (isIPv6(endpoint)) return std::string(endpoint);
  const std::string_view host = endpoint.substr(0, endpoint.find(':'));
  if (host.empty()) return std::nullopt;
  return std::string(host);
}

std::vector<std::string> VPNProfiles::serverHosts(std::string_view value) {
  std::vector<std::string> hosts;
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view item = trimmed(value.substr(0, comma));
    value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    item = item.substr(0, item.find_first_of(" \t"));
    if (const auto scheme = item.find("://"); scheme != std::string_view::npos) {
      item = item.substr(scheme + 3);
      item = item.substr(0, item.find_first_of("/?#"));
      if (const auto at = item.rfind('@'); at != std::string_view::npos) item = item.substr(at + 1);
    }
    if (auto host = endpointHost(item)) addUnique(hosts, std::move(*host));
  }
  return hosts;
}

std::optional<VPNProfiles> VPNProfiles::read(const std::string& busAddress) {
  const Bus bus = openBus(busAddress);
  if (!bus) return std::nullopt;
  const std::optional<std::uint32_t> state = unsignedProperty(bus.get(), nmPath, nmInterface, "State");
  if (!state) return std::nullopt;
  VPNProfiles reading;
  reading.state = *state;

  // Active connections by profile UUID; a profile may be activating or deactivating, which is
  // not connected.
  std::map<std::string, Active> active;
  for (const std::string& path : pathsProperty(bus.get(), nmPath, nmInterface, "ActiveConnections")) {
    const std::optional<std::string> uuid = textProperty(bus.get(), path.c_str(), nmActiveInterface, "Uuid");
    if (!uuid) continue;
    Active& kept = active[*uuid];
    if (kept.activated) continue;
    kept.activated = unsignedProperty(bus.get(), path.c_str(), nmActiveInterface, "State") == activeConnectionActivated;
    kept.interface.reset();
    for (const std::string& device : pathsProperty(bus.get(), path.c_str(), nmActiveInterface, "Devices")) {
      kept.interface = textProperty(bus.get(), device.c_str(), nmDeviceInterface, "Interface");
      if (kept.interface) break;
    }
  }

  for (const std::string& path : listedProfiles(bus.get())) {
    const std::optional<ProfileSettings> settings = profileSettings(bus.get(), path);
    if (!settings || (settings->type != "vpn" && settings->type != "wireguard")) continue;
    VPNProfile profile;
    profile.uuid = settings->uuid;
    if (profile.uuid.empty()) continue;
    profile.name = settings->id.empty() ? profile.uuid : settings->id;
    profile.service = settings->type == "wireguard" ? settings->type : settings->serviceType;
    // A VPN profile without its plugin's name cannot be brought up: not one NetworkManager runs.
    if (profile.service.empty()) continue;
    profile.servers = profileServers(*settings);
    if (const auto found = active.find(profile.uuid); found != active.end() && found->second.activated) {
      profile.connected = true;
      profile.interface = found->second.interface;
    }
    reading.profiles.push_back(std::move(profile));
  }
  return reading;
}

}  // namespace corvane
