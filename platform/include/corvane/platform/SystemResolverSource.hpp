#pragma once
// Where the DNS resolver addresses the system is configured with come from.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class SystemResolverSource {
 public:
  virtual ~SystemResolverSource() = default;
  // The resolver addresses as the configuration writes them, in its order, unchecked (a zone
  // suffix or a host name may be among them). Empty when the configuration cannot be read.
  // Slow (reads files); callers must not hold a lock across it.
  virtual std::vector<std::string> resolverAddressTexts() const = 0;
};

using SystemResolverSourcePtr = std::shared_ptr<SystemResolverSource>;

// A resolver list set by hand, for tests and demo mode; counts how often it was read. Defined in
// corvane_platform_sim (platform/sim/), which no installed program links.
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
