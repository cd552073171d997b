#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/SystemResolverSource.hpp"

namespace corvane {

FixedSystemResolverSource::FixedSystemResolverSource(std::vector<std::string> texts) : texts_(std::move(texts)) {}

std::vector<std::string> FixedSystemResolverSource::resolverAddressTexts() const {
  std::lock_guard lock(mutex_);
  ++reads_;
  return texts_;
}

void FixedSystemResolverSource::setTexts(std::vector<std::string> texts) {
  std::lock_guard lock(mutex_);
  texts_ = std::move(texts);
}

int FixedSystemResolverSource::readCount() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace corvane
