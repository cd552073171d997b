#include <arpa/inet.h>
#include <systemd/sd-bus.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "corvane/dnshelper/NetworkDNS.hpp"

namespace corvane {
namespace {

constexpr const char* nmName = "org.freedesktop.NetworkManager";
constexpr const char* nmPath = "/org/freedesktop/NetworkManager";
constexpr const char* settingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* settingsInterface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* connectionInterface = "org.freedesktop.NetworkManager.Settings.Connection";

// Frees what one call took, whichever way it ends.
struct Call {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  ~Call() {
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
  }
  std::string why(int r) const { return error.message ? error.message : std::strerror(r < 0 ? -r : r); }
};

std::string sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// Reads the "dns" entries of the ipv4 and ipv6 settings of a GetSettings reply.
int readServers(sd_bus_message* reply, std::vector<std::string>& servers, std::string* uuid) {
  int r = sd_bus_message_enter_container(reply, 'a', "{sa{sv}}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(reply, 'e', "sa{sv}")) > 0) {
    const char* setting = nullptr;
    if ((r = sd_bus_message_read(reply, "s", &setting)) < 0) return r;
    const std::string name = setting;
    if ((r = sd_bus_message_enter_container(reply, 'a', "{sv}")) < 0) return r;
    while ((r = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
      const char* key = nullptr;
      if ((r = sd_bus_message_read(reply, "s", &key)) < 0) return r;
      const std::string property = key;
      if (name == "connection" && property == "uuid" && uuid) {
        const char* value = nullptr;
        if ((r = sd_bus_message_read(reply, "v", "s", &value)) < 0) return r;
        *uuid = value;
      } else if (name == "ipv4" && property == "dns") {
        if ((r = sd_bus_message_enter_container(reply, 'v', "au")) < 0) return r;
        if ((r = sd_bus_message_enter_container(reply, 'a', "u")) < 0) return r;
        std::uint32_t raw = 0;
        while ((r = sd_bus_message_read(reply, "u", &raw)) > 0) {
          char text[INET_ADDRSTRLEN];
          if (::inet_ntop(AF_INET, &raw, text, sizeof text)) servers.emplace_back(text);
        }
        if (r < 0) return r;
        if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
        if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
      } else if (name == "ipv6" && property == "dns") {
        if ((r = sd_bus_message_enter_container(reply, 'v', "aay")) < 0) return r;
        if ((r = sd_bus_message_enter_container(reply, 'a', "ay")) < 0) return r;
        const void* bytes = nullptr;
        std::size_t size = 0;
        while ((r = sd_bus_message_at_end(reply, 0)) == 0) {
          if ((r = sd_bus_message_read_array(reply, 'y', &bytes, &size)) < 0) return r;
          char text[INET6_ADDRSTRLEN];
          if (size == 16 && ::inet_ntop(AF_INET6, bytes, text, sizeof text)) servers.emplace_back(text);
        }
        if (r < 0) return r;
        if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
        if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
      } else if ((r = sd_bus_message_skip(reply, "v")) < 0) {
        return r;
      }
      if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
    if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(reply);
}

// The settings of `reply` with the ipv4 and ipv6 "dns" and "ignore-auto-dns" in place of theirs.
int appendUpdated(sd_bus_message* call, sd_bus_message* reply, const std::vector<std::string>& servers) {
  std::vector<std::uint32_t> v4;
  std::vector<std::array<unsigned char, 16>> v6;
  for (const std::string& server : servers) {
    std::uint32_t raw = 0;
    std::array<unsigned char, 16> bytes{};
    if (::inet_pton(AF_INET, server.c_str(), &raw) == 1) {
      v4.push_back(raw);
    } else if (::inet_pton(AF_INET6, server.c_str(), bytes.data()) == 1) {
      v6.push_back(bytes);
    } else {
      return -EINVAL;
    }
  }
  int r = sd_bus_message_rewind(reply, 1);
  if (r >= 0) r = sd_bus_message_enter_container(reply, 'a', "{sa{sv}}");
  if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{sa{sv}}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(reply, 'e', "sa{sv}")) > 0) {
    const char* setting = nullptr;
    if ((r = sd_bus_message_read(reply, "s", &setting)) < 0) return r;
    const std::string name = setting;
    if ((r = sd_bus_message_open_container(call, 'e', "sa{sv}")) < 0) return r;
    if ((r = sd_bus_message_append(call, "s", setting)) < 0) return r;
    if (name != "ipv4" && name != "ipv6") {
      if ((r = sd_bus_message_copy(call, reply, 0)) < 0) return r;
    } else {
      if ((r = sd_bus_message_enter_container(reply, 'a', "{sv}")) < 0) return r;
      if ((r = sd_bus_message_open_container(call, 'a', "{sv}")) < 0) return r;
      while ((r = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(reply, "s", &key)) < 0) return r;
        if (std::strcmp(key, "dns") == 0 || std::strcmp(key, "ignore-auto-dns") == 0) {
          if ((r = sd_bus_message_skip(reply, "v")) < 0) return r;
        } else {
          if ((r = sd_bus_message_open_container(call, 'e', "sv")) < 0) return r;
          if ((r = sd_bus_message_append(call, "s", key)) < 0) return r;
          if ((r = sd_bus_message_copy(call, reply, 0)) < 0) return r;
          if ((r = sd_bus_message_close_container(call)) < 0) return r;
        }
        if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
      }
      if (r < 0) return r;
      if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
      const bool own = name == "ipv4" ? !v4.empty() : !v6.empty();
      if ((r = sd_bus_message_append(call, "{sv}", "ignore-auto-dns", "b", own ? 1 : 0)) < 0) return r;
      if ((r = sd_bus_message_open_container(call, 'e', "sv")) < 0) return r;
      if ((r = sd_bus_message_append(call, "s", "dns")) < 0) return r;
      if (name == "ipv4") {
        if ((r = sd_bus_message_open_container(call, 'v', "au")) < 0) return r;
        if ((r = sd_bus_message_append_array(call, 'u', v4.data(), v4.size() * sizeof(std::uint32_t))) < 0) return r;
      } else {
        if ((r = sd_bus_message_open_container(call, 'v', "aay")) < 0) return r;
        if ((r = sd_bus_message_open_container(call, 'a', "ay")) < 0) return r;
        for (const auto& bytes : v6) {
          if ((r = sd_bus_message_append_array(call, 'y', bytes.data(), bytes.size())) < 0) return r;
        }
        if ((r = sd_bus_message_close_container(call)) < 0) return r;
      }
      if ((r = sd_bus_message_close_container(call)) < 0) return r;
      if ((r = sd_bus_message_close_container(call)) < 0) return r;
      if ((r = sd_bus_message_close_container(call)) < 0) return r;
    }
    if ((r = sd_bus_message_close_container(call)) < 0) return r;
    if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(call);
}

}  // namespace

NetworkManagerDNS::NetworkManagerDNS(std::string busAddress) : bus_({.address = std::move(busAddress)}) {}

NetworkManagerDNS::~NetworkManagerDNS() = default;

std::expected<sd_bus*, std::string> NetworkManagerDNS::bus() {
  const std::expected<sd_bus*, int> connected = bus_.bus();
  if (connected) return *connected;
  const int r = connected.error();
  return std::unexpected(std::string("The system bus could not be reached (") + std::strerror(-r) + ").");
}

bool NetworkManagerDNS::available() {
  auto connected = bus();
  if (!connected) return false;
  Call call;
  int owned = 0;
  const int r = sd_bus_call_method(*connected, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", &call.error, &call.reply, "s", nmName);
  return r >= 0 && sd_bus_message_read(call.reply, "b", &owned) >= 0 && owned != 0;
}

std::optional<std::string> NetworkManagerDNS::connectionPath(std::string_view uuid) {
  auto connected = bus();
  if (!connected) return std::nullopt;
  // Each connection's own uuid, read from its settings, so any settings service answers the same.
  Call list;
  if (sd_bus_call_method(*connected, nmName, settingsPath, settingsInterface, "ListConnections", &list.error,
                         &list.reply, "") < 0 ||
      sd_bus_message_enter_container(list.reply, 'a', "o") < 0) {
    return std::nullopt;
  }
  const char* path = nullptr;
  while (sd_bus_message_read(list.reply, "o", &path) > 0) {
    Call settings;
    if (sd_bus_call_method(*connected, nmName, path, connectionInterface, "GetSettings", &settings.error,
                           &settings.reply, "") < 0) {
      continue;
    }
    std::vector<std::string> ignored;
    std::string found;
    if (readServers(settings.reply, ignored, &found) >= 0 && found == uuid) return std::string(path);
  }
  return std::nullopt;
}

std::vector<std::string> NetworkManagerDNS::currentServers(std::string_view uuid) {
  auto path = connectionPath(uuid);
  if (!path) return {};
  Call settings;
  if (sd_bus_call_method(bus_.current(), nmName, path->c_str(), connectionInterface, "GetSettings", &settings.error,
                         &settings.reply, "") < 0) {
    return {};
  }
  std::vector<std::string> servers;
  if (readServers(settings.reply, servers, nullptr) < 0) return {};
  return servers;
}

std::expected<void, NetworkDNSError> NetworkManagerDNS::setServers(std::string_view uuid,
                                                                   const std::vector<std::string>& servers) {
  auto path = connectionPath(uuid);
  if (!path) {
    return std::unexpected(NetworkDNSError{NetworkDNSError::Kind::unknownService,
                                           "There is no network connection " + std::string(uuid) + "."});
  }
  auto failed = [&](const std::string& why) {
    return std::unexpected(NetworkDNSError{
        NetworkDNSError::Kind::failed,
        "NetworkManager would not take the DNS servers of connection " + std::string(uuid) + ": " + sentence(why)});
  };
  Call settings;
  int r = sd_bus_call_method(bus_.current(), nmName, path->c_str(), connectionInterface, "GetSettings", &settings.error,
                             &settings.reply, "");
  if (r < 0) return failed(settings.why(r));
  sd_bus_message* update = nullptr;
  r = sd_bus_message_new_method_call(bus_.current(), &update, nmName, path->c_str(), connectionInterface, "Update");
  if (r >= 0) r = appendUpdated(update, settings.reply, servers);
  if (r < 0) {
    sd_bus_message_unref(update);
    return failed(r == -EINVAL ? "a server is not an IP address" : "its settings could not be read");
  }
  Call updated;
  r = sd_bus_call(bus_.current(), update, 0, &updated.error, &updated.reply);
  sd_bus_message_unref(update);
  if (r < 0) return failed(updated.why(r));
  reapply(*path);
  return {};
}

void NetworkManagerDNS::reapply(const std::string& connection) {
  // Saved settings reach an active connection only when its devices apply them again; an inactive
  // one takes them when it next comes up, and is not brought up here.
  sd_bus_error error = SD_BUS_ERROR_NULL;
  char** actives = nullptr;
  if (sd_bus_get_property_strv(bus_.current(), nmName, nmPath, "org.freedesktop.NetworkManager", "ActiveConnections",
                               &error, &actives) < 0) {
    sd_bus_error_free(&error);
    return;
  }
  for (char** active = actives; active && *active; ++active) {
    sd_bus_message* value = nullptr;
    const char* of = nullptr;
    bool match =
        sd_bus_get_property(bus_.current(), nmName, *active, "org.freedesktop.NetworkManager.Connection.Active",
                            "Connection", &error, &value, "o") >= 0 &&
        sd_bus_message_read(value, "o", &of) > 0 && connection == of;
    sd_bus_message_unref(value);
    sd_bus_error_free(&error);
    char** devices = nullptr;
    if (match &&
        sd_bus_get_property_strv(bus_.current(), nmName, *active, "org.freedesktop.NetworkManager.Connection.Active",
                                 "Devices", &error, &devices) >= 0) {
      for (char** device = devices; device && *device; ++device) {
        (void)sd_bus_call_method(bus_.current(), nmName, *device, "org.freedesktop.NetworkManager.Device", "Reapply",
                                 &error, nullptr, "a{sa{sv}}tu", 0, std::uint64_t{0}, 0u);
        sd_bus_error_free(&error);
      }
    }
    sd_bus_error_free(&error);
    for (char** device = devices; device && *device; ++device) std::free(*device);
    std::free(devices);
  }
  for (char** active = actives; active && *active; ++active) std::free(*active);
  std::free(actives);
}

}  // namespace corvane
