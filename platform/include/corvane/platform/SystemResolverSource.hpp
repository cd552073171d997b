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

}  // namespace corvane
