#include <arpa/inet.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "corvane/dnshelper/NetworkDNS.hpp"

namespace corvane {
namespace {

constexpr const char* resolvedName = "org.freedesktop.resolve1";
constexpr const char* resolvedPath = "/org/freedesktop/resolve1";
constexpr const char* managerInterface = "org.freedesktop.resolve1.Manager";

std::optional<int> interfaceIndex(std::string_view service) {
  if (service.empty() || service.size() > 9) return std::nullopt;
  if (!std::all_of(service.begin(), service.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  const int index = std::stoi(std::string(service));
  return index > 0 ? std::optional<int>(index) : std::nullopt;
}

std::string busText(int r) { return std::strerror(r < 0 ? -r : r); }

}  // namespace

ResolvedDNS::ResolvedDNS(std::string busAddress) : bus_({.address = std::move(busAddress)}) {}

ResolvedDNS::~ResolvedDNS() = default;

std::expected<sd_bus*, std::string> ResolvedDNS::bus() {
  const std::expected<sd_bus*, int> connected = bus_.bus();
  if (connected) return *connected;
  const int r = connected.error();
  return std::unexpected("The system bus could not be reached (" + busText(r) + ").");
}

bool ResolvedDNS::available() {
  auto connected = bus();
  if (!connected) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int owned = 0;
  const int r = sd_bus_call_method(*connected, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "NameHasOwner", &error, &reply, "s", resolvedName);
  if (r >= 0 && sd_bus_message_read(reply, "b", &owned) < 0) owned = 0;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return r >= 0 && owned != 0;
}

std::vector<std::string> ResolvedDNS::currentServers(std::string_view) { return {}; }

std::expected<void, NetworkDNSError> ResolvedDNS::setServers(std::string_view service,
                                                             const std::vector<std::string>& servers) {
  const auto index = interfaceIndex(service);
  if (!index) {
    return std::unexpected(NetworkDNSError{NetworkDNSError::Kind::unknownService,
                                           "There is no network interface " + std::string(service) + "."});
  }
  auto connected = bus();
  if (!connected) return std::unexpected(NetworkDNSError{NetworkDNSError::Kind::failed, connected.error()});
  auto failed = [&](std::string why) {
    return std::unexpected(NetworkDNSError{NetworkDNSError::Kind::failed,
                                           "systemd-resolved would not take the DNS "
                                           "servers of interface " +
                                               std::string(service) + ": " + why});
  };

  sd_bus_message* call = nullptr;
  int r = sd_bus_message_new_method_call(*connected, &call, resolvedName, resolvedPath, managerInterface,
                                         servers.empty() ? "RevertLink" : "SetLinkDNS");
  if (r >= 0) r = sd_bus_message_append(call, "i", *index);
  if (r >= 0 && !servers.empty()) {
    r = sd_bus_message_open_container(call, 'a', "(iay)");
    for (const std::string& server : servers) {
      unsigned char bytes[16];
      int family = AF_INET;
      std::size_t size = 4;
      if (::inet_pton(AF_INET, server.c_str(), bytes) != 1) {
        family = AF_INET6;
        size = 16;
        if (::inet_pton(AF_INET6, server.c_str(), bytes) != 1) {
          sd_bus_message_unref(call);
          return failed("\"" + server + "\" is not an IP address.");
        }
      }
      if (r >= 0) r = sd_bus_message_open_container(call, 'r', "iay");
      if (r >= 0) r = sd_bus_message_append(call, "i", family);
      if (r >= 0) r = sd_bus_message_append_array(call, 'y', bytes, size);
      if (r >= 0) r = sd_bus_message_close_container(call);
    }
    if (r >= 0) r = sd_bus_message_close_container(call);
  }
  if (r < 0) {
    sd_bus_message_unref(call);
    return failed("the request could not be built (" + busText(r) + ").");
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  r = sd_bus_call(*connected, call, 0, &error, nullptr);
  sd_bus_message_unref(call);
  if (r >= 0) return {};
  const bool noLink = sd_bus_error_has_name(&error, "org.freedesktop.resolve1.NoSuchLink") > 0;
  std::string why = error.message ? error.message : busText(r);
  sd_bus_error_free(&error);
  if (noLink) {
    return std::unexpected(NetworkDNSError{NetworkDNSError::Kind::unknownService,
                                           "There is no network interface " + std::string(service) + "."});
  }
  if (!why.empty() && why.back() != '.') why += '.';
  return failed(why);
}

void ResolvedDNS::flushCaches() {
  auto connected = bus();
  if (!connected) return;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  (void)sd_bus_call_method(*connected, resolvedName, resolvedPath, managerInterface, "FlushCaches", &error, nullptr,
                           "");
  sd_bus_error_free(&error);
}

}  // namespace corvane
