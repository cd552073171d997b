#pragma once
// The Inspector's record of the flows it relays, as the flow-event builder asks it: which program
// a connection that the filter itself opens upstream is really for.

#include <cstdint>
#include <memory>
#include <optional>

#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"

namespace corvane {

struct ProxiedFlowOrigin {
  std::int32_t pid = 0;
  AppIdentity app;

  bool operator==(const ProxiedFlowOrigin&) const = default;
};

class ProxiedFlowLookup {
 public:
  virtual ~ProxiedFlowLookup() = default;
  // The program whose relayed flow goes to `remote` (address, port and host name), if any.
  // Called from the content filter's threads, several at once: guards itself.
  virtual std::optional<ProxiedFlowOrigin> registryEntry(const RemoteEndpoint& remote) = 0;
};

using ProxiedFlowLookupPtr = std::shared_ptr<ProxiedFlowLookup>;

}  // namespace corvane
