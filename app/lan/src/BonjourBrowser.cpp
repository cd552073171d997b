#include "corvane/app/lan/BonjourBrowser.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace corvane {

BonjourBrowser::BonjourBrowser(std::shared_ptr<BonjourPlatform> platform) : platform_(std::move(platform)) {}

void BonjourBrowser::start() {
  if (started_) return;
  started_ = true;
  if (!platform_) return;
  std::weak_ptr<bool> alive = alive_;
  for (const char* type : serviceTypes) {
    platform_->browse(type, domain, [this, alive](const BonjourFoundService& service) {
      if (alive.lock()) found(service);
    });
  }
}

void BonjourBrowser::found(const BonjourFoundService& service) {
  ++resolving_;
  std::weak_ptr<bool> alive = alive_;
  platform_->resolve(service, resolveTimeoutSeconds, [this, alive](std::optional<BonjourResolvedService> resolved) {
    if (!alive.lock()) return;
    --resolving_;
    if (resolved) record(*resolved);
  });
}

void BonjourBrowser::record(const BonjourResolvedService& service) {
  std::string type = service.type;
  std::ranges::transform(type, type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string name = service.hostName.value_or(service.name);
  if (service.hostName && name.ends_with('.')) name.pop_back();
  if (!service.addresses) return;
  for (const std::string& address : *service.addresses) {
    const std::optional<std::string> ip = numericHost(address);
    if (!ip) continue;
    if (!name.empty()) hostnames_.try_emplace(*ip, name);
    services_[*ip].insert(type);
  }
}

std::optional<std::string> BonjourBrowser::numericHost(std::string_view address) {
  // The scope of a link-local address names an interface of this computer, not the device.
  const std::string host(address.substr(0, address.find('%')));
  char text[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    if (::inet_ntop(AF_INET, &v4, text, sizeof text) == nullptr) return std::nullopt;
    return std::string(text);
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (::inet_ntop(AF_INET6, &v6, text, sizeof text) == nullptr) return std::nullopt;
    return std::string(text);
  }
  return std::nullopt;
}

}  // namespace corvane
