#include "corvane/shared/dns/SystemResolvers.hpp"

#include <string_view>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {

SystemResolvers::SystemResolvers(SystemResolverSourcePtr source) : source_(std::move(source)) {}

std::set<std::string> SystemResolvers::addresses(Date now) {
  {
    std::lock_guard lock(mutex_);
    const double age = now - readAt_;
    if (age >= 0 && age < reuseSeconds) return addresses_;
  }
  auto fresh = read();
  std::lock_guard lock(mutex_);
  addresses_ = fresh;
  readAt_ = now;
  return fresh;
}

std::set<std::string> SystemResolvers::read() const {
  return normalizedResolverAddresses(source_->resolverAddressTexts());
}

std::set<std::string> normalizedResolverAddresses(const std::vector<std::string>& texts) {
  std::set<std::string> addresses;
  for (const auto& entry : texts) {
    std::string_view text = entry;
    text = text.substr(0, text.find('%'));
    if (auto canonical = IPAddress::canonicalText(trimmingSpacesAndTabs(text))) {
      addresses.insert(std::move(*canonical));
    }
  }
  return addresses;
}

}  // namespace corvane
