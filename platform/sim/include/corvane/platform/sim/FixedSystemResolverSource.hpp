#pragma once
// System resolvers set by hand. In corvane_platform_sim, which no installed program links.

#include <mutex>
#include <string>
#include <vector>

#include "corvane/platform/SystemResolverSource.hpp"

namespace corvane {

// A resolver list set by hand, for tests and demo mode; counts how often it was read.
class FixedSystemResolverSource final : public SystemResolverSource {
 public:
  explicit FixedSystemResolverSource(std::vector<std::string> texts = {});

  std::vector<std::string> resolverAddressTexts() const override;

  void setTexts(std::vector<std::string> texts);
  int readCount() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  mutable int reads_ = 0;
};

}  // namespace corvane
